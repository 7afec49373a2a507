#include "window/options.h"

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

int Reject_Argument(const char *argument, std::FILE *err)
{
    return Option_Reject_Argument(err, PROGRAM, argument);
}
