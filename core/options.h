// Command lines as a table: each option is one row with its names, the name
// of its value, its help line and what it stores. The window, the simulator
// and doririvi-cli read their options with it; arguments no row knows stay
// in argv, in order, for the program to take or refuse.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a row says about itself, whatever it stores into.
struct Option_Names {
    const char *short_name; // "-h", or nullptr
    const char *long_name;  // "--help"
    const char *value_name; // "PATH" when the option takes a value, else nullptr
    const char *help;
};

template <class Values>
struct Option_Row {
    const char *short_name;
    const char *long_name;
    const char *value_name;
    const char *help;
    // Stores the option; returns why the value is bad, or nullptr.
    const char *(*apply)(Values &values, const char *value);

    Option_Names Names() const { return {short_name, long_name, value_name, help}; }
};

// Text from the command line as a message shows it, on one line: control
// bytes as \n, \t, \r or \xNN.
std::string Shown_Text(const std::string &text);

// "--name" alone, or "--name=value" with value pointing behind the '='.
bool Option_Matches(const Option_Names &option, const char *argument, const char *&value);
// "PROGRAM: OPTION PROBLEM" and "Try 'PROGRAM --help'." on err; returns 2.
int Option_Usage_Error(std::FILE *err, const char *program, const char *option, const char *problem);
// For an argument that no table took: an unknown option or an unexpected
// argument; returns 2.
int Option_Reject_Argument(std::FILE *err, const char *program, const char *argument);
// The row's help line: "  -h, --help     show this help and exit".
void Print_Option(std::FILE *out, const Option_Names &option, int names_width = 22);

template <class Values>
void Print_Options(std::FILE *out, std::span<const Option_Row<Values>> table, int names_width = 22)
{
    for (const Option_Row<Values> &row : table)
        Print_Option(out, row.Names(), names_width);
}

// Takes the table's options out of argv and stores them; what no row knows
// stays behind argv[0], in order, and argc counts it. Returns 2, having said
// why on err, for an option without its value, with a value it does not
// take, with one its row refuses, or given a second time (which of the two
// was meant cannot be told); nullopt otherwise.
template <class Values>
std::optional<int> Take_Table_Options(const char *program, int &argc, char **argv,
                                      std::span<const Option_Row<Values>> table, Values &values, std::FILE *err)
{
    int kept = 1;
    std::vector<bool> seen(table.size(), false);
    for (int k = 1; k < argc; ++k) {
        const char *argument = argv[k];
        const char *value = nullptr;
        const Option_Row<Values> *found = nullptr;
        for (const Option_Row<Values> &row : table) {
            if (Option_Matches(row.Names(), argument, value)) {
                found = &row;
                break;
            }
        }
        if (!found) {
            argv[kept++] = argv[k];
            continue;
        }
        const size_t row = static_cast<size_t>(found - table.data());
        if (seen[row])
            return Option_Usage_Error(err, program, found->long_name, "is given more than once");
        seen[row] = true;
        if (found->value_name && !value) {
            if (k + 1 >= argc)
                return Option_Usage_Error(err, program, found->long_name,
                                          (std::string("needs ") + found->value_name).c_str());
            value = argv[++k];
        } else if (!found->value_name && value) {
            return Option_Usage_Error(err, program, found->long_name, "takes no value");
        }
        if (const char *problem = found->apply(values, value))
            return Option_Usage_Error(err, program, found->long_name, problem);
    }
    argc = kept;
    argv[kept] = nullptr;
    return std::nullopt;
}
