// A window's procedure that hands each message to the object behind the
// window: the object comes as CreateWindowEx's last argument and is kept in
// the window's user data. Window needs a member HWND hwnd_ and
// LRESULT On_Message(UINT, WPARAM, LPARAM), reachable from here.
#pragma once

#include <windows.h>

template <class Window>
LRESULT CALLBACK Object_Window_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *object = static_cast<Window *>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        object->hwnd_ = hwnd;
    }
    if (auto *object = reinterpret_cast<Window *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        return object->On_Message(message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Registers a window class of this program: its icon, the arrow, the
// button face behind. A class already registered stays as it is.
inline void Register_Window_Class(HINSTANCE instance, const wchar_t *name, WNDPROC procedure, bool icon = true)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hIcon = icon ? LoadIconW(instance, MAKEINTRESOURCEW(1)) : nullptr;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = name;
    RegisterClassExW(&window_class);
}
