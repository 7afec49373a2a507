/*
 * Matches single arguments against a row's names and words the messages and help lines.
 * Take_Table_Options in the header drives the matching and returns the 2 of a usage error to its
 * caller.
 */
#include "core/options.h"

#include <cstring>

std::string Shown_Text(const std::string &text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The test needs the unsigned byte: where char is signed, UTF-8 bytes from 0x80 up would
        // be negative and be escaped as control bytes.
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        switch (c) {
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '\r': shown += "\\r"; break;
        default: {
            const char digits[] = "0123456789abcdef";
            shown += "\\x";
            // High half first: byte 0x1B becomes \x1b.
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        }
        }
    }
    return shown;
}

bool Option_Matches(const Option_Names &option, const char *argument, const char *&value)
{
    if (option.short_name && std::strcmp(argument, option.short_name) == 0)
        return true;
    const size_t n = std::strlen(option.long_name);
    if (std::strncmp(argument, option.long_name, n) != 0)
        return false;
    // A matching prefix is not enough: "--helpful" starts with "--help", but the 'f' behind it
    // refuses the match. "--name=" gives an empty value, not a null one, so it counts as given.
    if (argument[n] == '=')
        value = argument + n + 1;
    return argument[n] == '\0' || argument[n] == '=';
}

int Option_Usage_Error(std::FILE *err, const char *program, const char *option, const char *problem)
{
    std::fprintf(err, "%s: %s %s\nTry '%s --help'.\n", program, Shown_Text(option).c_str(), problem, program);
    return 2;
}

int Option_Reject_Argument(std::FILE *err, const char *program, const char *argument)
{
    if (argument[0] == '-')
        return Option_Usage_Error(err, program, argument, "is not an option of this program");
    std::fprintf(err, "%s: unexpected argument '%s'\nTry '%s --help'.\n", program, Shown_Text(argument).c_str(),
                 program);
    return 2;
}

void Print_Option(std::FILE *out, const Option_Names &option, int names_width)
{
    // Four spaces stand in for "-h, " so that the long names line up.
    std::string names = option.short_name ? std::string(option.short_name) + ", " : "    ";
    names += option.long_name;
    if (option.value_name)
        names += std::string(" ") + option.value_name;
    std::fprintf(out, "  %-*s %s\n", names_width, names.c_str(), option.help);
}
