// doririvi-manager.exe: the window on Windows.
#include <windows.h>

#include "core/session.h"
#include "win32/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    Bind_Link_To_Channel();
    Main_Window window(instance);
    window.Show(show);
    return Run_Message_Loop(window);
}
