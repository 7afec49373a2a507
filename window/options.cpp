/*
 * Reads the program's options from a table, answers help and version requests, and checks
 * arguments against a list of Qt's options. Both checking functions return a status when the
 * program should end and nullopt when it may go on. The Qt check knows none of the program's own
 * options, so it suits a command line from which those are gone.
 */
#include "window/options.h"

#include <string>
#include <string_view>

#include "doririvi_version.h"
#include "window/port_facts.h"

namespace {

const char PROGRAM[] = "doririvi-manager";

const char HELP_HEAD[] = R"(Usage: doririvi-manager [OPTION]...
Watches and sets up a vehicle battery booster over a serial port.

)";

const char HELP_TAIL[] = R"(
Qt's own options, such as -platform and -style, are accepted as well.

)";

void Print_Help(std::FILE *out, std::span<const Option> table)
{
    std::fputs(HELP_HEAD, out);
    Print_Options(out, table);
    std::fputs(HELP_TAIL, out);
    std::fputs(Port_Facts_Text(76).c_str(), out);
}

} // namespace

std::span<const Option> Program_Option_Table() { return Window_Option_Table(); }

// A status from the table parser comes back before help or version is looked at. If both are asked
// for, help wins and the version is not printed.
std::optional<int> Take_Options(int &argc, char **argv, std::span<const Option> table,
                                Program_Options &options, std::FILE *out, std::FILE *err)
{
    if (std::optional<int> status = Take_Table_Options(PROGRAM, argc, argv, table, options, err))
        return status;

    if (options.show_help) {
        Print_Help(out, table);
        return 0;
    }
    if (options.show_version) {
        std::fprintf(out, "%s %s\n", PROGRAM, DORIRIVI_VERSION);
        return 0;
    }
    return std::nullopt;
}

namespace {

// Qt's documented command-line options, with a dash or two.
struct Qt_Option {
    const char *name;
    bool takes_value;
};
constexpr Qt_Option QT_OPTIONS[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},   {"qwindowtitle", true},  {"session", true},
    {"display", true},    {"geometry", true},          {"name", true},          {"title", true},
    {"style", true},      {"stylesheet", true},        {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false}, {"nograb", false},         {"dograb", false},       {"sync", false},
};

} // namespace

// Starts at 1 to pass over the program's name. "-platform xcb" uses two words, "--style=fusion"
// one, and "-reverse=1" is refused because that option takes no value. A word without a dash is
// refused unless it was skipped as a value.
std::optional<int> Refuse_Non_Qt_Arguments(int argc, char **argv, std::FILE *err)
{
    for (int k = 1; k < argc; ++k) {
        std::string_view word = argv[k];
        // Keeps the dashes, so that a refusal shows the word as it was typed.
        const std::string_view as_given = word;
        if (word.starts_with("--"))
            word.remove_prefix(2);
        else if (word.starts_with("-"))
            word.remove_prefix(1);
        else
            return Reject_Argument(argv[k], err);
        // Without an equals sign this is npos, and substr then takes the whole word as the name.
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const Qt_Option *known = nullptr;
        for (const Qt_Option &option : QT_OPTIONS)
            if (name == option.name)
                known = &option;
        if (!known || (!known->takes_value && equals != std::string_view::npos))
            return Reject_Argument(std::string(as_given).c_str(), err);
        if (known->takes_value && equals == std::string_view::npos)
            ++k; // its value; Qt says so itself when it is missing
    }
    return std::nullopt;
}

int Reject_Argument(const char *argument, std::FILE *err)
{
    return Option_Reject_Argument(err, PROGRAM, argument);
}
