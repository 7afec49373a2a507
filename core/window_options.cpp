/*
 * Lists the command-line options as rows: short and long name, the value's placeholder or null,
 * the help text and a function that stores the option in a Window_Options. Each function returns
 * null on success or a text saying what is wrong with the value.
 */
#include "core/window_options.h"

namespace {

const Window_Option WINDOW_OPTIONS[] = {
    {"-h", "--help", nullptr, "show this help and exit",
     [](Window_Options &options, const char *) -> const char * {
         options.show_help = true;
         return nullptr;
     }},
    {nullptr, "--version", nullptr, "show the version and exit",
     [](Window_Options &options, const char *) -> const char * {
         options.show_version = true;
         return nullptr;
     }},
    {nullptr, "--port", "PORT", "choose PORT at start: COM1..COM9, another port's name, or a path",
     [](Window_Options &options, const char *value) -> const char * {
         if (value[0] == '\0')
             return "needs a port name or path";
         // Only the pointer is kept, so the argument's text must outlive options.
         options.port = value;
         return nullptr;
     }},
    {nullptr, "--record", "FILE", "append the readings to the CSV file FILE",
     [](Window_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         options.record_file = value;
         return nullptr;
     }},
    {nullptr, "--connect", nullptr, "connect to the chosen port at start",
     [](Window_Options &options, const char *) -> const char * {
         options.connect = true;
         return nullptr;
     }},
    {nullptr, "--reconnect", nullptr, "after a lost link, try the port again (at most 5 s apart) until Disconnect",
     [](Window_Options &options, const char *) -> const char * {
         options.reconnect = true;
         return nullptr;
     }},
};

} // namespace

// The span views the static array and takes its length from it, so a new row needs no change here.
std::span<const Window_Option> Window_Option_Table() { return WINDOW_OPTIONS; }
