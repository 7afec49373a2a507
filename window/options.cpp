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

const Option PROGRAM_OPTIONS[] = {
    {"-h", "--help", nullptr, "show this help and exit",
     [](Program_Options &options, const char *) -> const char * {
         options.show_help = true;
         return nullptr;
     }},
    {nullptr, "--version", nullptr, "show the version and exit",
     [](Program_Options &options, const char *) -> const char * {
         options.show_version = true;
         return nullptr;
     }},
    {nullptr, "--port", "PORT", "choose PORT at start: COM1..COM9, a name such as ttyUSB0, or a path",
     [](Program_Options &options, const char *value) -> const char * {
         if (value[0] == '\0')
             return "needs a port name or path";
         options.port = value;
         return nullptr;
     }},
    {nullptr, "--record", "FILE", "append the readings to the CSV file FILE",
     [](Program_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         options.record_file = value;
         return nullptr;
     }},
    {nullptr, "--connect", nullptr, "connect to the chosen port at start",
     [](Program_Options &options, const char *) -> const char * {
         options.connect = true;
         return nullptr;
     }},
    {nullptr, "--reconnect", nullptr, "after a lost link, try the port again every 5 s until Disconnect",
     [](Program_Options &options, const char *) -> const char * {
         options.reconnect = true;
         return nullptr;
     }},
};

void Print_Help(std::FILE *out, std::span<const Option> table)
{
    std::fputs(HELP_HEAD, out);
    Print_Options(out, table);
    std::fputs(HELP_TAIL, out);
    std::fputs(Port_Facts_Text(76).c_str(), out);
}

} // namespace

std::span<const Option> Program_Option_Table()
{
    return PROGRAM_OPTIONS;
}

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
