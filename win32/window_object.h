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
