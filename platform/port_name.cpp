// Ordering of port names, shared by every platform's port list.
#include "platform/port_list.h"

#include <cctype>
#include <cstdlib>

// Runs of digits compare as numbers and the rest byte by byte, so COM2 sorts before COM10. Equal
// names give false, as a sort's ordering must.
bool Port_Name_Less(const std::string &a, const std::string &b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digit_a = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool digit_b = std::isdigit(static_cast<unsigned char>(b[j]));
        if (digit_a && digit_b) {
            size_t end_a = i, end_b = j;
            while (end_a < a.size() && std::isdigit(static_cast<unsigned char>(a[end_a])))
                ++end_a;
            while (end_b < b.size() && std::isdigit(static_cast<unsigned char>(b[end_b])))
                ++end_b;
            const unsigned long number_a = std::strtoul(a.substr(i, end_a - i).c_str(), nullptr, 10);
            const unsigned long number_b = std::strtoul(b.substr(j, end_b - j).c_str(), nullptr, 10);
            if (number_a != number_b)
                return number_a < number_b;
            // Each index skips its own run, since equal numbers can differ in length: 01 and 1
            // both count as 1.
            i = end_a;
            j = end_b;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // At least one name is used up here; it comes first if the other has more, as COM before COM1.
    return a.size() - i < b.size() - j;
}
