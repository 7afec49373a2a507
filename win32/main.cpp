// doririvi-manager.exe: the window on Windows, with the Linux window's
// command line.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/window_options.h"
#include "doririvi_version.h"
#include "win32/console.h"
#include "win32/main_window.h"

namespace {

const char PROGRAM[] = "doririvi-manager";

const char HELP_HEAD[] = "Usage: doririvi-manager [OPTION]...\n"
                         "Watches and sets up a vehicle battery booster over a serial port.\n\n";
const char HELP_TAIL[] = "\nPORT is COM1 to COM9, any other COMn, or a path such as \\\\.\\COM12.\n";

// Said to the caller, else in a box.
void Tell(const std::string &text, bool error)
{
    if (!Tell_Caller(text, error))
        MessageBoxW(nullptr, Wide_From_Utf8(text).c_str(), L"Doririvi Manager",
                    MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
}

// What a FILE took, as text: the option table writes to FILEs.
std::string Taken(std::FILE *file)
{
    std::string text;
    // The text was just written, so the position stands at its end; without going back, the first
    // fgetc would give EOF and the result would be empty.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // The arguments as UTF-8, as the option table reads them.
    int count = 0;
    // Splits the whole command line, so entry 0 is the program itself, as in a C argv. The array
    // and its strings are one block, which a single LocalFree releases.
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int k = 0; k < count; ++k)
        arguments.push_back(Utf8_From_Wide(wide[k]));
    LocalFree(wide);
    // These pointers lead into the strings of arguments, so they are taken only once that vector
    // is complete: a later push_back could move the strings and leave them dangling.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    // The closing null is not counted: argc stays at count.
    argv.push_back(nullptr);
    int argc = count;

    Window_Options options;
    std::FILE *err = std::tmpfile();
    std::optional<int> status =
        err ? Take_Table_Options(PROGRAM, argc, argv.data(), Window_Option_Table(), options, err) : std::nullopt;
    // No status yet and more than the program name left in argc: argv[1] is the argument to
    // reject.
    if (!status && argc > 1)
        status = Option_Reject_Argument(err, PROGRAM, argv[1]);
    // A status ends the program before any window exists, and becomes its exit code.
    if (status) {
        Tell(Taken(err), true);
        return *status;
    }
    if (options.show_help || options.show_version) {
        std::FILE *out = std::tmpfile();
        if (options.show_help) {
            std::fputs(HELP_HEAD, out);
            Print_Options(out, Window_Option_Table());
            std::fputs(HELP_TAIL, out);
        } else {
            std::fprintf(out, "%s %s\n", PROGRAM, DORIRIVI_VERSION);
        }
        Tell(Taken(out), false);
        return 0;
    }

    Bind_Link_To_Channel();
    Main_Window window(instance);
    // The order of the options on the command line does not matter: port, recording and
    // reconnecting are set here in a fixed order, and the connect click comes after them and after
    // the window is shown.
    if (options.port)
        window.Choose_Port(options.port);
    if (options.record_file)
        window.Program().Start_Recording(options.record_file, Readings_File::Open_Mode::APPEND);
    if (options.reconnect) {
        window.Program().Set_Reconnect(true);
        window.Menu_Changed();
    }
    window.Show(show);
    if (options.connect)
        window.Program().Connect_Click();
    return Run_Message_Loop(window);
}
