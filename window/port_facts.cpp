/*
 * Holds the help paragraphs on serial ports and lays them out as plain text. Port_Facts gives the
 * raw table to callers that do their own layout; Port_Facts_Text passes each paragraph through
 * Wrap, which appends to one growing string, and sets the examples beneath.
 */
#include "window/port_facts.h"

namespace {

// The order here is the order of the output. Paragraphs are split at single blanks, so the pieces
// of a literal must keep the blank where they join.
const Port_Fact FACTS[] = {
    {"The port list offers NONE and COM1 to COM9, then every serial port the system has, each listed by "
     "itself: USB-serial adapters (ttyUSB0, ...), USB ACM devices (ttyACM0, ...), Bluetooth ports (rfcomm0, "
     "...) and UARTs that are really there. The list follows cables as they come and go.",
     nullptr},
    {"NONE names no device: connecting to it fails. COMn is the device file named by the environment "
     "variable DORIRIVI_COMn when that is set and not empty, otherwise /dev/ttyS(n-1): COM1 is /dev/ttyS0, "
     "COM9 is /dev/ttyS8.",
     nullptr},
    {"At start the port of the last connection is chosen when it is there, otherwise COM3. --port chooses "
     "another for this start, and is the way to a port that is not listed, such as a pseudo-terminal or a "
     "symlink:",
     "doririvi-manager --port /dev/pts/3"},
    {"Serial devices usually belong to the dialout group. When connecting fails with \"permission denied\", "
     "the status line's tooltip names the group that may open the device, or says that none may; join that "
     "group, then log out and in again:",
     "sudo adduser \"$USER\" dialout"},
    {"The line runs at 19200 baud, 8 data bits, no parity, one stop bit.", nullptr},
};

void Wrap(std::string &out, const std::string &paragraph, int width)
{
    // out may already hold earlier paragraphs, so line lengths are measured from here and not from
    // its beginning.
    size_t line_start = out.size();
    size_t at = 0;
    while (at < paragraph.size()) {
        size_t end = paragraph.find(' ', at);
        if (end == std::string::npos)
            end = paragraph.size();
        const std::string word = paragraph.substr(at, end - at);
        if (out.size() > line_start) {
            // The 1 is the blank before the word: at width 10, "hello" and "world" make 5 + 1 + 5
            // = 11, so "world" starts a new line. A word longer than the width stands whole on its
            // own line. Lengths count bytes.
            if (width > 0 && static_cast<int>(out.size() - line_start + 1 + word.size()) > width) {
                out += '\n';
                line_start = out.size();
            } else {
                out += ' ';
            }
        }
        out += word;
        // After the last word this lies past the end of the paragraph, which ends the loop.
        at = end + 1;
    }
    out += '\n';
}

} // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const Port_Fact> Port_Facts() { return FACTS; }

std::string Port_Facts_Text(int width)
{
    std::string out;
    for (const Port_Fact &fact : FACTS) {
        if (!out.empty())
            out += '\n';
        Wrap(out, fact.text, width);
        // Examples are not wrapped, whatever the width, so a command can be copied as one line.
        if (fact.example)
            out += std::string("    ") + fact.example + "\n";
    }
    return out;
}
