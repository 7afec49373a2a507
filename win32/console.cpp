#include "win32/console.h"

#include <windows.h>

#include "win32/main_window.h"

namespace {

// The console of the process that started this one, opened once; nullptr
// when it was not started from one.
HANDLE Caller_Console()
{
    static HANDLE console = [] {
        // A second attach fails with "access denied": the first one holds.
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
            return HANDLE(nullptr);
        HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        return out == INVALID_HANDLE_VALUE ? HANDLE(nullptr) : out;
    }();
    return console;
}

} // namespace

bool Tell_Caller(const std::string &text, bool error)
{
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        out = Caller_Console();
    if (out == nullptr)
        return false;
    DWORD mode = 0, written = 0;
    // A console shows characters, whatever its code page; a file or a pipe
    // takes the bytes.
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = Wide_From_Utf8(text);
        return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}
