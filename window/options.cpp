#include "window/options.h"

#include <cstring>
#include <string>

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

int Usage_Error(std::FILE *err, const char *option, const char *problem)
{
    std::fprintf(err, "%s: %s %s\nTry '%s --help'.\n", PROGRAM, option, problem, PROGRAM);
    return 2;
}

// "--name" alone, or "--name=value" with value pointing behind the '='.
bool Matches(const Option &option, const char *argument, const char *&value)
{
    if (option.short_name && std::strcmp(argument, option.short_name) == 0)
        return true;
    const size_t n = std::strlen(option.long_name);
    if (std::strncmp(argument, option.long_name, n) != 0)
        return false;
    if (argument[n] == '=')
        value = argument + n + 1;
    return argument[n] == '\0' || argument[n] == '=';
}

void Print_Help(std::FILE *out, std::span<const Option> table)
{
    std::fputs(HELP_HEAD, out);
    for (const Option &option : table) {
        std::string names = option.short_name ? std::string(option.short_name) + ", " : "    ";
        names += option.long_name;
        if (option.value_name)
            names += std::string(" ") + option.value_name;
        std::fprintf(out, "  %-22s %s\n", names.c_str(), option.help);
    }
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
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        const char *argument = argv[k];
        const char *value = nullptr;
        const Option *found = nullptr;
        for (const Option &option : table) {
            if (Matches(option, argument, value)) {
                found = &option;
                break;
            }
        }
        if (!found) {
            argv[kept++] = argv[k];
            continue;
        }
        if (found->value_name && !value) {
            if (k + 1 >= argc)
                return Usage_Error(err, found->long_name, (std::string("needs ") + found->value_name).c_str());
            value = argv[++k];
        } else if (!found->value_name && value) {
            return Usage_Error(err, found->long_name, "takes no value");
        }
        if (const char *problem = found->apply(options, value))
            return Usage_Error(err, found->long_name, problem);
    }
    argc = kept;
    argv[kept] = nullptr;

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
    if (argument[0] == '-')
        return Usage_Error(err, argument, "is not an option of this program");
    std::fprintf(err, "%s: unexpected argument '%s'\nTry '%s --help'.\n", PROGRAM, argument, PROGRAM);
    return 2;
}
