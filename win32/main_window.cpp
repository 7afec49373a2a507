/*
 * Builds the main window from the Form_Layout table and carries events between its Win32 controls
 * and the session. Each table entry becomes one child window, and built_ keeps the table's order,
 * so an index, a control ID and a layout entry lead to one another. What the operator does arrives
 * through On_Message, On_Command or the subclass procedures and goes on to session_; the session
 * answers through the view methods, which write to the controls. While the program itself changes
 * a list's text, setting_text_ keeps that from passing as typing. Message boxes for ended loads
 * and failed recordings are posted, so that they open outside the session's call.
 */
#include "win32/main_window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "core/outcome_text.h"
#include "core/open_failure.h"
#include "core/picture_art.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "win32/console.h"
#include "win32/trend_window.h"
#include "win32/window_object.h"

namespace {

const wchar_t WINDOW_CLASS[] = L"Doririvi_Manager";

// The setting the radio group's choices show.
int Radio_Setting()
{
    for (const Control_Layout &c : Form_Layout)
        if (c.kind == Control_Kind::RADIO_GROUP)
            return c.row;
    return -1;
}
const wchar_t PANEL_CLASS[] = L"Doririvi_Panel";
constexpr UINT_PTR TICK_TIMER = 1;
// Heights here are in the table's units; Scaled turns them into pixels where they are used.
constexpr int LABEL_HEIGHT = 16;
constexpr int LIST_ROW_HEIGHT = 16;
constexpr int LIST_VISIBLE_ROWS = 8;

// The face colour is asked of the system at each call, so it follows the current scheme; a value
// outside the switch gets it too.
COLORREF Colour_Of(Lamp_Colour colour)
{
    switch (colour) {
    case CL_LIME: return RGB(0, 255, 0);
    case CL_RED: return RGB(255, 0, 0);
    case CL_BTN_FACE: break;
    }
    return GetSysColor(COLOR_BTNFACE);
}

// The buffer holds seven letters and the terminator. A longer class name comes back cut,
// "ComboBox" as "ComboBo", and so cannot compare equal to "Edit".
bool Is_Read_Only_Edit(HWND hwnd)
{
    wchar_t name[8];
    return GetClassNameW(hwnd, name, 8) > 0 && lstrcmpiW(name, L"Edit") == 0 &&
           (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY);
}

// A panel holds controls: what they tell their parent goes on to the window.
LRESULT CALLBACK Panel_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_NOTIFY:
        // Sent to the root, not the parent, so a panel inside another still reaches the main
        // window in one step. SendMessageW hands the answer back to the control that asked.
        return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wparam, lparam);
    case WM_CTLCOLORSTATIC:
        // The readings are boxes of text, white as the lists' fields are,
        // though the operator cannot change them.
        if (Is_Read_Only_Edit(reinterpret_cast<HWND>(lparam))) {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            // A system colour brush belongs to the system and must not be deleted, so it can be
            // returned without anyone keeping track of it.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it Windows would send WM_PAINT again
        // and again.
        HDC dc = BeginPaint(hwnd, &paint);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd, &paint);
        return 0;
    }
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// The height of a line of text in the window's font.
int Text_Height(HWND hwnd)
{
    // A fresh DC has the system font selected, so measuring without the window's own font would
    // give the wrong height. When WM_GETFONT answers null the selection fails and the system font
    // stays, which is then the one the window uses.
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return metrics.tmHeight;
}

// A one-line edit writes its text at the top of its client area: the client
// area is made one line high, in the middle, and the bands above and below
// are drawn in the edit's background, so the text stands in the middle of
// the box.
LRESULT CALLBACK Middle_Text_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_NCCALCSIZE: {
        // The default goes first: it takes the frame off, and the steps below divide the client
        // area that remains.
        const LRESULT r = DefSubclassProc(hwnd, message, wparam, lparam);
        // With wparam set, lparam points to a structure whose first rectangle is the one to
        // change; otherwise it points to a bare rectangle.
        RECT &client = wparam ? reinterpret_cast<NCCALCSIZE_PARAMS *>(lparam)->rgrc[0] : *reinterpret_cast<RECT *>(lparam);
        const int spare = (client.bottom - client.top) - Text_Height(hwnd);
        if (spare > 1) {
            // A client area 21 high with a line of 16 has 5 to spare: the top moves down by 2 and
            // the bottom up by 3, which leaves exactly 16. Taking the remainder for the bottom
            // keeps the odd pixel from being lost.
            client.top += spare / 2;
            client.bottom -= spare - spare / 2;
        }
        return r;
    }
    case WM_NCPAINT: {
        DefSubclassProc(hwnd, message, wparam, lparam);
        RECT window, client;
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        // A window DC has its origin at the window's outer corner, frame included. The client
        // rectangle therefore goes to screen coordinates first and is then shifted by the window's
        // own position.
        MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
        OffsetRect(&client, -window.left, -window.top);
        HDC dc = GetWindowDC(hwnd);
        // The parent is asked for the background just as the edit asks for it, so the bands match
        // the text between them. Windows uses the static message for read-only and disabled edits,
        // and for those in a panel Panel_Proc answers it.
        const bool plain = (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) || !IsWindowEnabled(hwnd);
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                           reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
        if (!brush)
            brush = GetSysColorBrush(COLOR_WINDOW);
        // Between the frame and the text, above and below it.
        const int edge = GetSystemMetrics(SM_CYEDGE) * ((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? 1 : 0);
        // In a window 26 high with an edge of 2 and a client area from 5 to 21, the bands run from
        // 2 to 5 and from 21 to 24; the frame itself is left alone.
        const RECT top{client.left, edge, client.right, client.top};
        const RECT bottom{client.left, client.bottom, client.right, (window.bottom - window.top) - edge};
        FillRect(dc, &top, brush);
        FillRect(dc, &bottom, brush);
        ReleaseDC(hwnd, dc);
        return 0;
    }
    case WM_NCHITTEST: {
        // A click on a band is a click in the box.
        const LRESULT r = DefSubclassProc(hwnd, message, wparam, lparam);
        // The bands lie outside the reduced client area, so the default does not count them as
        // part of it; without this they would take no clicks.
        return r == HTNOWHERE || r == HTBORDER ? HTCLIENT : r;
    }
    case WM_SETFONT: {
        const LRESULT r = DefSubclassProc(hwnd, message, wparam, lparam);
        // The client height was worked out from the old font. SWP_FRAMECHANGED forces a new
        // WM_NCCALCSIZE although neither size nor place changes.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return r;
    }
    // A subclass has to be removed before its window is gone; the message then still goes down the
    // chain below.
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, Middle_Text_Proc, 0); break;
    default: break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

// A radio group's title stands above its frame, as a caption of its own,
// rather than in a gap of the frame's top line.
LRESULT CALLBACK Group_Title_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT r;
        GetClientRect(hwnd, &r);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
        // The parent may also set the text colour on this DC while it answers, which is why the
        // font and the DC are prepared first.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // Text 16 high gives a title strip from 0 to 19, and in a box 60 high the frame then runs
        // from 19 to 60. The minimum keeps the strip inside a box lower than its title.
        RECT title{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + metrics.tmHeight + 3)};
        FillRect(dc, &title, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        // The button's own painting never runs, so the grey look of a disabled group has to be
        // made here.
        if (!IsWindowEnabled(hwnd))
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = Window_Text(hwnd);
        RECT text_box = title;
        text_box.left += 1;
        DrawTextW(dc, text.c_str(), -1, &text_box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        RECT frame{r.left, title.bottom, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        SelectObject(dc, old);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ENABLE:
        // The button would draw its own title in the frame's gap at once.
        InvalidateRect(hwnd, nullptr, TRUE);
        // The message stops here and does not reach the button. The repaint finds the new state
        // through IsWindowEnabled.
        return 0;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, Group_Title_Proc, 0); break;
    default: break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

// A 16 x 16 picture from the table's pixel art, with its alpha.
HIMAGELIST Picture_List(Control_Picture picture)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = PICTURE_SIZE;
    // A negative height stores the top row first, so row y of the picture is row y in memory; a
    // positive one would turn the picture upside down.
    info.bmiHeader.biHeight = -PICTURE_SIZE;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    auto *pixels = static_cast<uint32_t *>(bits);
    for (int y = 0; y < PICTURE_SIZE; ++y)
        for (int x = 0; x < PICTURE_SIZE; ++x) {
            const Picture_Pixel p = Picture_At(picture, x, y);
            // A pixel is 0xAARRGGBB: an opaque one with red 255, green 128 and blue 0 becomes
            // 0xFFFF8000. One that is not opaque becomes 0, fully transparent. At four bytes a
            // pixel the rows need no padding, so y * PICTURE_SIZE + x is the exact place.
            pixels[y * PICTURE_SIZE + x] =
                p.opaque ? 0xFF000000u | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue : 0;
        }
    HIMAGELIST list = ImageList_Create(PICTURE_SIZE, PICTURE_SIZE, ILC_COLOR32, 1, 0);
    ImageList_Add(list, bitmap, nullptr);
    // The image list has its own copy of the pixels, so the bitmap can go. The list itself passes
    // to the caller, who has to destroy it.
    DeleteObject(bitmap);
    return list;
}

} // namespace

// Latin-1 codes are the first 256 of Unicode, so each byte widens to one character. The step
// through unsigned char matters where char is signed: byte 0xB0 would otherwise become 0xFFB0 and
// not 0x00B0.
std::wstring Wide_From_Latin1(const char *text)
{
    std::wstring wide;
    for (const char *c = text; *c; ++c)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return wide;
}

// The first call asks for the length, the second converts. With the length passed in, no
// terminator is counted and a zero byte inside the text survives. Empty text returns early because
// the API treats a length of zero as an error.
std::wstring Wide_From_Utf8(const std::string &text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// The reverse of Wide_From_Utf8, by the same two calls. The last two arguments must be null for
// UTF-8, or the call fails.
std::string Utf8_From_Wide(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// The length Windows reports may be larger than the text, so the buffer takes it plus one for the
// terminator and is then cut to the number of characters really copied.
std::wstring Window_Text(HWND hwnd)
{
    std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
    text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
    return text;
}

// The steps build on one another: the DPI can be asked only of an existing window, placing and
// ordering need the controls, and Refresh_Ports needs the port's list. The session starts after
// all of these, when the controls that its view calls write to are there.
Main_Window::Main_Window(HINSTANCE instance) : instance_(instance), session_(this, *this)
{
    INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&common);
    Register_Window_Class(instance, WINDOW_CLASS, Object_Window_Proc<Main_Window>);
    Register_Window_Class(instance, PANEL_CLASS, Panel_Proc, false);
    // The same colour that CL_BTN_FACE gives, so a lamp painted before its first Show_Lamp looks
    // unlit.
    lamp_colours_.fill(GetSysColor(COLOR_BTNFACE));

    char title[TITLE_BUFFER_SIZE];
    Build_Title(title);
    // The size is passed unscaled because the DPI is not known until the window exists;
    // Place_Controls sets the scaled one.
    hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, WINDOW_CLASS, Wide_From_Latin1(title).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FORM_LEFT, FORM_TOP, FORM_WIDTH, FORM_HEIGHT,
                            nullptr, nullptr, instance, this);
    dpi_ = static_cast<int>(GetDpiForWindow(hwnd_));
    // GetDpiForWindow gives 0 on failure; 96 is the value at which Windows scales nothing.
    if (dpi_ <= 0)
        dpi_ = 96;
    Build_Menu();
    Build_Controls();
    Place_Controls();
    Set_Keyboard_Order();
    Refresh_Ports();
    session_.Start();
    Update_Menu();
    SetFocus(Control("ComboBox1"));
}

Main_Window::~Main_Window()
{
    KillTimer(hwnd_, TICK_TIMER);
    trend_.reset();
    // After On_Close the window is already destroyed. This branch is for an object that ends while
    // its window still stands.
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    // Fonts and icons go after the window, when no control is left that could still draw with
    // them.
    for (auto &[size, font] : fonts_)
        DeleteObject(font);
    for (HICON icon : icons_)
        DestroyIcon(icon);
    if (accelerators_)
        DestroyAcceleratorTable(accelerators_);
}

void Main_Window::Show(int how)
{
    ShowWindow(hwnd_, how);
    UpdateWindow(hwnd_);
}

// Keeps one font for each table size, made at the current dpi_ when first asked for. The key is
// the unscaled size, so the list must be emptied when the DPI changes, as WM_DPICHANGED does. The
// fonts stay the window's own; callers must not delete them.
HFONT Main_Window::Font(int size)
{
    for (auto &[s, font] : fonts_)
        if (s == size)
            return font;
    // The negative height asks for the height of the characters; a positive one would mean the
    // whole cell with its leading, and give smaller letters.
    HFONT font = CreateFontW(-Scaled(size), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                             L"MS Sans Serif");
    fonts_.emplace_back(size, font);
    return font;
}

// ---- building the controls from the table

void Main_Window::Build_Controls()
{
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                               0, 0, 0, hwnd_, nullptr, instance_, nullptr);
    // Setting a width also lets a tip run over several lines; without it a long text would stay on
    // one.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    // Parents by name. An entry looks its parent up here, so the table must list a panel before
    // the controls inside it; at() throws when the name is not there yet.
    std::map<std::string_view, HWND> containers{{CLIENT_AREA, hwnd_}};
    for (int i = 0; i < FORM_CONTROL_COUNT; ++i) {
        const Control_Layout &c = Form_Layout[i];
        HWND parent = containers.at(c.parent);
        // On_Command subtracts the same base to get the table index back.
        const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(CONTROL_ID_BASE + i));
        const std::wstring caption = Wide_From_Latin1(c.caption);
        DWORD style = WS_CHILD | (c.hidden ? 0 : WS_VISIBLE) | (c.tab_order != NO_TAB_STOP ? WS_TABSTOP : 0);
        DWORD ex_style = 0;
        const wchar_t *window_class = L"STATIC";
        switch (c.kind) {
        case Control_Kind::PANEL:
            window_class = PANEL_CLASS;
            style |= WS_CLIPSIBLINGS;
            // Lets Tab go into the panel's children, which the dialog manager would otherwise pass
            // over.
            ex_style = WS_EX_CONTROLPARENT;
            break;
        case Control_Kind::BEVEL: style |= SS_ETCHEDFRAME; break;
        // Without SS_NOTIFY a static lets the mouse through to its parent, and a tooltip on the
        // label would not show. SS_NOPREFIX shows an ampersand as it is.
        case Control_Kind::LABEL: style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY; break;
        case Control_Kind::EDIT_READONLY:
            window_class = L"EDIT";
            style |= ES_READONLY | ES_AUTOHSCROLL;
            ex_style = WS_EX_CLIENTEDGE;
            break;
        case Control_Kind::COMBO_DROPDOWN:
            window_class = L"COMBOBOX";
            style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
            break;
        case Control_Kind::BUTTON_PICTURE: window_class = L"BUTTON"; style |= BS_PUSHBUTTON; break;
        case Control_Kind::CHECKBOX: window_class = L"BUTTON"; style |= BS_AUTOCHECKBOX; break;
        // The box itself takes no focus: the tab stop goes to the first radio button made below.
        case Control_Kind::RADIO_GROUP: window_class = L"BUTTON"; style = (style & ~WS_TABSTOP) | BS_GROUPBOX; break;
        case Control_Kind::LAMP: style |= SS_OWNERDRAW; break;
        }
        HWND hwnd = CreateWindowExW(ex_style, window_class, caption.c_str(), style, 0, 0, 0, 0, parent, id,
                                    instance_, nullptr);
        // One entry for each row of the table, in its order and without gaps. On_Command, Numbered
        // and DM_GETDEFID count on built_[i] belonging to Form_Layout[i].
        built_.push_back({&c, hwnd});
        if (c.kind == Control_Kind::PANEL)
            containers[c.name] = hwnd;
        switch (c.kind) {
        case Control_Kind::COMBO_DROPDOWN: {
            for (int e = 0; e < c.entry_count; ++e)
                SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide_From_Latin1(c.entries[e]).c_str()));
            // An initial of -1 leaves nothing selected. CB_SETCURSEL sends no notification, so the
            // session does not hear of it.
            SendMessageW(hwnd, CB_SETCURSEL, c.initial, 0);
            // A negative row marks a list that is no setting and has no place in held_. For the
            // others held_ keeps the entry to go back to when typed text matches nothing.
            if (c.row >= 0)
                held_[size_t(c.row)] = c.initial;
            if (c.initial < 0 && c.placeholder[0] != '\0')
                SetWindowTextW(hwnd, Wide_From_Latin1(c.placeholder).c_str());
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            // Keys and double clicks go to the edit inside the combo box, not to the box, so that
            // inner window is the one to subclass. The two procedures on it are independent of
            // each other.
            if (GetComboBoxInfo(hwnd, &info) && info.hwndItem) {
                SetWindowSubclass(info.hwndItem, Control_Proc, CONTROL_ID_BASE + i, reinterpret_cast<DWORD_PTR>(this));
                SetWindowSubclass(info.hwndItem, Middle_Text_Proc, 0, 0);
            }
            break;
        }
        case Control_Kind::EDIT_READONLY: SetWindowSubclass(hwnd, Middle_Text_Proc, 0, 0); break;
        case Control_Kind::BUTTON_PICTURE: {
            // An image set on a button that also has a caption stands just
            // left of it, the two centred together.
            if (HIMAGELIST list = Picture_List(c.picture)) {
                // The icon is a copy that outlives the list, which can be destroyed at once. The
                // button does not take it over, so icons_ holds it until the destructor.
                if (HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL)) {
                    icons_.push_back(icon);
                    SendMessageW(hwnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
                }
                ImageList_Destroy(list);
            }
            break;
        }
        case Control_Kind::CHECKBOX:
            SendMessageW(hwnd, BM_SETCHECK, c.initial == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
            SetWindowSubclass(hwnd, Control_Proc, CONTROL_ID_BASE + i, reinterpret_cast<DWORD_PTR>(this));
            break;
        case Control_Kind::RADIO_GROUP:
            SetWindowSubclass(hwnd, Group_Title_Proc, 0, 0);
            // At most two, because the other loops over radios_ count to two as well.
            for (int e = 0; e < c.entry_count && e < 2; ++e) {
                // The buttons are children of the box's parent, not of the box, so they use the
                // same coordinates and their clicks take the same way to On_Command. WS_GROUP on
                // the first one starts the group within which the arrow keys move and one choice
                // clears the other.
                radios_[e] = CreateWindowExW(
                    0, L"BUTTON", Wide_From_Latin1(c.entries[e]).c_str(),
                    WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (e == 0 ? WS_GROUP | WS_TABSTOP : 0), 0, 0, 0, 0,
                    parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(RADIO_ID_BASE + e)), instance_, nullptr);
                SetWindowSubclass(radios_[e], Control_Proc, RADIO_ID_BASE + e, reinterpret_cast<DWORD_PTR>(this));
            }
            Show_Setting(c.row, c.initial);
            break;
        default: break;
        }
        if (c.tooltip[0] != '\0')
            Add_Tooltip(hwnd, Wide_From_Latin1(c.tooltip));
    }
    // Entered with empty text, which shows no tip, because Set_Status_Tooltip can change only a
    // tool that is already there.
    Add_Tooltip(Numbered(Control_Kind::LABEL, LABEL_SERIAL_STATUS), L"");
}

// Rectangles, fonts and label widths at the window's dots per inch.
void Main_Window::Place_Controls()
{
    for (const Built &b : built_) {
        const Control_Layout &c = *b.layout;
        SendMessageW(b.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font(c.font_size)), FALSE);
        int height = c.rect.height;
        if (c.kind == Control_Kind::COMBO_DROPDOWN) {
            // The field keeps the table's height; the open list hangs below.
            SendMessageW(b.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scaled(c.rect.height - 6));
            // Item 0 stands for the rows of the list, where -1 above stands for the field.
            SendMessageW(b.hwnd, CB_SETITEMHEIGHT, 0, Scaled(LIST_ROW_HEIGHT));
            // The height given to a drop-down box includes its open list: a field of 24 becomes 24
            // + 16 * 8 + 2 = 154. Without the addition there would be no room for the list to open
            // into.
            height += LIST_ROW_HEIGHT * LIST_VISIBLE_ROWS + 2;
        }
        if (c.kind == Control_Kind::LABEL) {
            // The width of 0 is only for the moment: Fit_Label measures the text in the font set
            // above.
            SetWindowPos(b.hwnd, nullptr, Scaled(c.rect.x), Scaled(c.rect.y), 0, Scaled(LABEL_HEIGHT),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Fit_Label(b.hwnd);
            continue;
        }
        SetWindowPos(b.hwnd, nullptr, Scaled(c.rect.x), Scaled(c.rect.y), Scaled(c.rect.width), Scaled(height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (c.kind == Control_Kind::RADIO_GROUP) {
            // Side by side in the box, below its title.
            const int columns = std::max(1, c.entry_count);
            // A box 170 wide with two entries gives columns of (170 - 10) / 2 = 80, which start 8
            // and 88 from its left side.
            const int column_width = (c.rect.width - 10) / columns;
            for (int e = 0; e < 2; ++e)
                if (radios_[e]) {
                    // The buttons are not in built_, so the loop over it does not reach them; they
                    // get their font and place along with their box.
                    SendMessageW(radios_[e], WM_SETFONT, reinterpret_cast<WPARAM>(Font(c.font_size)), FALSE);
                    SetWindowPos(radios_[e], HWND_TOP, Scaled(c.rect.x + 8 + e * column_width), Scaled(c.rect.y + 18),
                                 Scaled(column_width), Scaled(c.rect.height - 22), SWP_NOACTIVATE);
                }
        }
    }
    // The window's outer size is the table's, with the menu bar added; the
    // first place is the table's, pulled back onto the screen.
    RECT work{};
    // The work area leaves out the taskbar.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = Scaled(FORM_WIDTH);
    const int height = Scaled(FORM_HEIGHT) + GetSystemMetricsForDpi(SM_CYMENU, dpi_);
    // The right limit is applied first and the left one last, so the left wins when the window is
    // too wide: in a work area from 0 to 1024 a width of 1100 gives -76, which is raised to 0, and
    // the window's upper left corner stays on the screen.
    const int x = std::max<int>(work.left, std::min<int>(Scaled(FORM_LEFT), work.right - width));
    const int y = std::max<int>(work.top, std::min<int>(Scaled(FORM_TOP), work.bottom - height));
    SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the label exactly as wide as its text in its own font. The measured width is already in
// pixels and is not scaled again, unlike the height. Open_Failed relies on this when it takes the
// label's width as the width of the text.
void Main_Window::Fit_Label(HWND label)
{
    const std::wstring text = Window_Text(label);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, size.cx, Scaled(LABEL_HEIGHT), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(label, nullptr, TRUE);
}

// Tab follows the z-order of each container's children: the controls go in
// the table's keyboard order, a panel where its first control falls.
void Main_Window::Set_Keyboard_Order()
{
    // INT_MAX means that Tab has nothing to stop at. A panel takes the lowest number among its
    // direct children: with children at 5 and 3 it stands at 3, between neighbours at 2 and 4.
    auto first_place = [this](const Built &b) {
        int place = b.layout->tab_order == NO_TAB_STOP ? INT_MAX : b.layout->tab_order;
        if (b.layout->kind == Control_Kind::PANEL)
            for (const Built &inner : built_)
                if (std::string_view(inner.layout->parent) == b.layout->name && inner.layout->tab_order != NO_TAB_STOP)
                    place = std::min(place, inner.layout->tab_order);
        return place;
    };
    std::vector<const Built *> order;
    for (const Built &b : built_)
        if (first_place(b) != INT_MAX)
            order.push_back(&b);
    // Stable, so entries with the same place keep the table's order.
    std::stable_sort(order.begin(), order.end(),
                     [&](const Built *a, const Built *b) { return first_place(*a) < first_place(*b); });
    // The window placed last in each container. The next one goes right behind it, and the first
    // goes to the top.
    std::map<HWND, HWND> last; // per container
    for (const Built *b : order) {
        HWND parent = GetParent(b->hwnd);
        auto found = last.find(parent);
        HWND after = found == last.end() ? HWND_TOP : found->second;
        if (b->layout->kind == Control_Kind::RADIO_GROUP) {
            // The radio buttons stand in for their box, which takes no focus. Placing one right
            // behind the other keeps the group together for the arrow keys.
            for (HWND radio : radios_) {
                SetWindowPos(radio, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = radio;
            }
            last[parent] = after;
            continue;
        }
        SetWindowPos(b->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        last[parent] = b->hwnd;
    }
}

// TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tooltip watch that
// window's mouse messages by itself, so the message loop need not relay them.
void Main_Window::Add_Tooltip(HWND control, const std::wstring &text)
{
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t *>(text.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Main_Window::Set_Status_Tooltip(const std::wstring &text)
{
    status_tooltip_ = text;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tooltip finds a tool by its hwnd and uId together, so both must be the values that
    // Add_Tooltip registered.
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(Numbered(Control_Kind::LABEL, LABEL_SERIAL_STATUS));
    tool.lpszText = const_cast<wchar_t *>(status_tooltip_.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---- finding controls

HWND Main_Window::Control(const char *name) const
{
    for (const Built &b : built_)
        if (std::string_view(b.layout->name) == name)
            return b.hwnd;
    return nullptr;
}

// Knows the table's controls only. The radio buttons and the edit inside a combo box are not in
// built_ and give nullptr.
const Main_Window::Built *Main_Window::Find(HWND hwnd) const
{
    for (const Built &b : built_)
        if (b.hwnd == hwnd)
            return &b;
    return nullptr;
}

// The distance from the start of Form_Layout is the table index, and so the index in built_;
// nullptr when the table has no such control.
HWND Main_Window::Numbered(Control_Kind kind, int number) const
{
    const Control_Layout *c = Numbered_Control(kind, number);
    return c ? built_[c - Form_Layout].hwnd : nullptr;
}

// Gives -1 while neither button is checked.
int Main_Window::Radio_Index() const
{
    for (int e = 0; e < 2; ++e)
        if (SendMessageW(radios_[e], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return e;
    return -1;
}

// A lamp number out of range gives CLR_INVALID, which is no real colour.
COLORREF Main_Window::Lamp_Colour_Shown(int lamp) const
{
    return lamp >= 0 && lamp < LAMP_COUNT ? lamp_colours_[size_t(lamp)] : CLR_INVALID;
}

// ---- messages

LRESULT Main_Window::On_Message(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_TIMER:
        if (wparam == TICK_TIMER)
            session_.Tick();
        return 0;
    case WM_COMMAND:
        On_Command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
        return 0;
    case WM_DRAWITEM: On_Draw_Item(*reinterpret_cast<const DRAWITEMSTRUCT *>(lparam)); return TRUE;
    // Kept from DefWindowProcW, which would destroy the window at once; On_Close may decide to
    // leave it open.
    case WM_CLOSE: On_Close(); return 0;
    case WM_DESTROY:
        // Repeats what On_Close does, for a window destroyed by another way. Killing a timer that
        // is already gone does no harm.
        KillTimer(hwnd_, TICK_TIMER);
        ticking_ = false;
        // Ends Run_Message_Loop, with 0 as the exit code.
        PostQuitMessage(0);
        return 0;
    case DM_GETDEFID: {
        // Enter clicks the focused push button, as in a dialog.
        const Built *focused = Find(GetFocus());
        // The dialog manager asks this when Enter is pressed. The focused entry's distance from
        // the start of built_ gives its ID: the third entry has index 2 and answers
        // CONTROL_ID_BASE + 2.
        if (focused && focused->layout->kind == Control_Kind::BUTTON_PICTURE)
            return MAKELRESULT(CONTROL_ID_BASE + (focused - built_.data()), DC_HASDEFID);
        return 0;
    }
    case WM_DEVICECHANGE:
        // A cable came or went: a waiting try comes at the next Tick.
        if (wparam == 0x0007 || wparam == 0x8000 || wparam == 0x8004) // DBT_DEVNODES_CHANGED, arrival, removal
            session_.Ports_Changed(Refresh_Ports());
        return TRUE;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wparam);
        // The controls let go of the old fonts before they are deleted.
        std::vector<std::pair<int, HFONT>> old_fonts;
        // Emptying fonts_ makes Font create new ones at the new dpi_ while Place_Controls runs.
        old_fonts.swap(fonts_);
        Place_Controls();
        for (auto &[size, font] : old_fonts)
            DeleteObject(font);
        // Place_Controls has just moved the window to the table's place. The rectangle Windows
        // suggests comes after it, so the window stays where the operator dragged it.
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_APPLY_ENDED: {
        // Read when the posted message arrives, not when it was posted, so the box tells of the
        // latest load.
        const bool applied = session_.Last_Apply().outcome == Apply_Outcome::APPLIED;
        Message_Box(hwnd_, Wide_From_Utf8(session_.Apply_Message()), L"Load Settings",
                    MB_OK | (applied ? MB_ICONINFORMATION : MB_ICONWARNING));
        return 0;
    }
    case WM_RECORD_FAILED:
        Message_Box(hwnd_, Wide_From_Utf8(session_.Record_Message()), L"Record Readings",
                    MB_OK | MB_ICONWARNING);
        return 0;
    default: return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

void Main_Window::On_Command(int id, int code, HWND from)
{
    // The ID ranges are tested from the highest down: menu, radio buttons, then table controls.
    // The bases must keep that order, or a command would land in the wrong branch.
    if (id > MENU_ID_BASE) {
        switch (id) {
        case MENU_SAVE_SETTINGS: Save_Settings_As(); break;
        case MENU_LOAD_SETTINGS: Load_Settings(); break;
        case MENU_RECORD: Record_Readings(); break;
        case MENU_RECONNECT: Toggle_Reconnect(); break;
        // Posted as WM_CLOSE, so quitting from the menu passes the same checks as closing from the
        // title bar.
        case MENU_QUIT: PostMessageW(hwnd_, WM_CLOSE, 0, 0); break;
        case MENU_TREND: Show_Trend(); break;
        case MENU_SERIAL_PORTS: Show_Serial_Ports(); break;
        case MENU_ABOUT: Show_About(); break;
        default: break;
        }
        return;
    }
    if (id >= RADIO_ID_BASE) {
        // A click reports the choice only; Setting_Changed waits until the focus leaves the group,
        // in On_Control_Message.
        if (code == BN_CLICKED)
            session_.Operator_Chose(Radio_Setting(), Radio_Index());
        return;
    }
    // By number: Enter's command from the dialog manager names no window.
    const int index = id - CONTROL_ID_BASE;
    if (index < 0 || index >= static_cast<int>(built_.size()))
        return;
    from = built_[index].hwnd;
    const Control_Layout &c = *built_[index].layout;
    switch (c.kind) {
    case Control_Kind::BUTTON_PICTURE: {
        if (code != BN_CLICKED)
            return;
        const int number = Button_Number(c.name);
        if (number == CONNECT_BUTTON)
            session_.Connect_Click();
        else if (number == STORE_BUTTON)
            session_.Store_Click();
        else
            session_.Button_Click(number);
        return;
    }
    case Control_Kind::CHECKBOX:
        // The command goes at the mouse or key release (Control_Proc).
        if (code == BN_CLICKED)
            session_.Operator_Chose(c.row, SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return;
    case Control_Kind::COMBO_DROPDOWN: {
        const int index = static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0));
        const bool dropped = SendMessageW(from, CB_GETDROPPEDSTATE, 0, 0) != 0;
        // A pick from the open list counts when the list closes on it.
        const bool picked = code == CBN_SELENDOK || (code == CBN_SELCHANGE && !dropped);
        if (code == CBN_EDITCHANGE && !setting_text_) {
            On_Combo_Typed(from, c.row);
            return;
        }
        // The port's list is no setting.
        if (c.row < 0)
            return;
        const size_t setting = size_t(c.row);
        // A CBN_SELENDOK counts only while the list is open. A CBN_SELCHANGE gets here only with
        // the list closed, as when the arrow keys change the entry in the field; moving through
        // the open list changes nothing yet.
        if (picked && (code == CBN_SELCHANGE || dropped)) {
            held_[setting] = index;
            session_.Operator_Chose(c.row, index);
            session_.Setting_Changed(c.row, index);
        }
        // The field is left with text that matches no entry, so the last valid one is shown again.
        // With nothing held the text stays.
        if (code == CBN_KILLFOCUS && index < 0 && held_[setting] >= 0)
            SendMessageW(from, CB_SETCURSEL, held_[setting], 0);
        return;
    }
    default: return;
    }
}

// Typing completes the text to the first entry that begins with it (case
// ignored) and selects that entry; a text that begins none selects none.
// After a deleting key the text stays as typed.
void Main_Window::On_Combo_Typed(HWND combo, int setting)
{
    const std::wstring typed = Window_Text(combo);
    // Empty text counts as no match without a search. The -1 starts the search at the top of the
    // list.
    const int found = typed.empty() ? -1
                                    : static_cast<int>(SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                                    reinterpret_cast<LPARAM>(typed.c_str())));
    const int index = found == CB_ERR ? -1 : found;
    // Changing the text below can raise CBN_EDITCHANGE, which On_Command would take for typing and
    // call this method again.
    setting_text_ = true;
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    // CB_SETCURSEL has replaced the field's text with the whole entry, or cleared it. The typed
    // text is put back, with the caret behind its last character.
    if (index < 0 || key_deletes_) {
        SetWindowTextW(combo, typed.c_str());
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), typed.size()));
    } else {
        // Selects from the end of the typed part to the end of the entry. If "9" were completed to
        // "9600", the selection would cover "600", and the next key would replace it.
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), -1));
    }
    setting_text_ = false;
    if (setting < 0)
        return;
    // Without a match held_ keeps the earlier entry, for the field to return to when it loses the
    // focus, while the session is told -1.
    if (index >= 0)
        held_[size_t(setting)] = index;
    session_.Operator_Chose(setting, index);
    session_.Setting_Changed(setting, index);
}

// Windows needs a plain function here; data is the object's pointer, handed over when the control
// was subclassed.
LRESULT CALLBACK Main_Window::Control_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                           DWORD_PTR data)
{
    return reinterpret_cast<Main_Window *>(data)->On_Control_Message(hwnd, message, wparam, lparam, id);
}

// Check boxes send at the release of any mouse button pressed on them or of
// any key, after they toggle; a radio choice sends when the focus leaves the
// group; a list's text knows its deleting keys; ComboBox2's double click stores.
LRESULT Main_Window::On_Control_Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id)
{
    if (id >= RADIO_ID_BASE) {
        if (message == WM_KILLFOCUS) {
            HWND to = reinterpret_cast<HWND>(wparam);
            // wparam names the window that gets the focus. A move between the two buttons, or to
            // another program or top-level window, does not count as leaving the group.
            const bool inside = to == radios_[0] || to == radios_[1];
            if (to && !inside && GetAncestor(to, GA_ROOT) == hwnd_)
                session_.Setting_Changed(Radio_Setting(), Radio_Index());
        }
        return DefSubclassProc(hwnd, message, wparam, lparam);
    }
    // The subclass was set with the control's ID, so this gives the table index back.
    const Control_Layout &c = Form_Layout[id - CONTROL_ID_BASE];
    if (c.kind == Control_Kind::COMBO_DROPDOWN) {
        // The key arrives before the text changes, so the flag is ready when On_Combo_Typed reads
        // it. Without it, deleting a completed ending would bring the ending straight back.
        if (message == WM_KEYDOWN)
            key_deletes_ = wparam == VK_BACK || wparam == VK_DELETE;
        // Backspace also arrives as a character and must not clear the flag its own key press has
        // just set.
        if (message == WM_CHAR && wparam != VK_BACK)
            key_deletes_ = false;
        if (message == WM_LBUTTONDBLCLK && std::string_view(c.name) == "ComboBox2") {
            // The edit handles the double click before the store, and its result is kept to be
            // returned afterwards.
            const LRESULT r = DefSubclassProc(hwnd, message, wparam, lparam);
            session_.Store_Click();
            return r;
        }
        return DefSubclassProc(hwnd, message, wparam, lparam);
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: pressed_ = true; break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_KEYUP: {
        // A mouse release counts only if the press began on a check box, so a button let go here
        // after a press elsewhere sends nothing. A key release needs no such memory.
        const bool was_pressed = pressed_ || message == WM_KEYUP;
        pressed_ = false;
        // The button toggles while it handles the release, so the state has to be read after this
        // call; before it, the old value would be sent.
        const LRESULT r = DefSubclassProc(hwnd, message, wparam, lparam);
        if (was_pressed)
            session_.Setting_Changed(c.row, SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return r;
    }
    default: break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

// The lamps: a raised panel in their colour with the caption centred.
void Main_Window::On_Draw_Item(const DRAWITEMSTRUCT &item)
{
    const Built *b = Find(item.hwndItem);
    if (!b || b->layout->kind != Control_Kind::LAMP)
        return;
    RECT r = item.rcItem;
    // For a lamp the table's row is its number, the index that Show_Lamp uses too.
    HBRUSH brush = CreateSolidBrush(lamp_colours_[size_t(b->layout->row)]);
    FillRect(item.hDC, &r, brush);
    DeleteObject(brush);
    DrawEdge(item.hDC, &r, BDR_RAISEDINNER, BF_RECT);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(item.hDC, Font(b->layout->font_size));
    const std::wstring caption = Wide_From_Latin1(b->layout->caption);
    DrawTextW(item.hDC, caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, old);
}

void Main_Window::On_Close()
{
    // A close in the middle of a load waits for its changes (Close_Now).
    if (!session_.Close_Requested())
        return;
    if (trend_)
        trend_.reset();
    // The ticks stop before the session closes, so that no Tick reaches a closed session.
    // DestroyWindow comes last, as its WM_DESTROY ends the message loop.
    KillTimer(hwnd_, TICK_TIMER);
    ticking_ = false;
    session_.Close();
    DestroyWindow(hwnd_);
}

// ---- the view: values set by the program raise no operator event

void Main_Window::Enable_Ticks() { Start_Ticks(); }

void Main_Window::Set_Label(int number, const char *text)
{
    if (HWND target = Numbered(Control_Kind::LABEL, number)) {
        SetWindowTextW(target, Wide_From_Latin1(text).c_str());
        // The label is as wide as its old text, so a longer one would be cut without a new
        // measurement.
        Fit_Label(target);
    }
}

void Main_Window::Show_Status_Line(const char *text)
{
    Set_Label(LABEL_SERIAL_STATUS, text);
    // A reason's remedy belongs to the failure it explains.
    Set_Status_Tooltip(L"");
}

void Main_Window::Show_Received(const char *count) { Set_Label(LABEL_RXD, count); }

void Main_Window::Show_Sent(const char *count) { Set_Label(LABEL_TXD, count); }

void Main_Window::Show_Revision(const char *text) { Set_Label(LABEL_REVISION, text); }

void Main_Window::Show_Reading(int reading, const char *text)
{
    HWND target = Of_Layout(Reading_Control(reading));
    const std::wstring wide = Wide_From_Latin1(text);
    // The same text again would repaint and drop the operator's selection.
    if (target && Window_Text(target) != wide)
        SetWindowTextW(target, wide.c_str());
}

void Main_Window::Show_Lamp(int lamp, Lamp_Colour colour)
{
    HWND target = Of_Layout(Lamp_Control(lamp));
    if (!target)
        return;
    const COLORREF shown = Colour_Of(colour);
    // Repaints only on a change, so repeated calls with one colour do not flicker. The painting
    // itself happens later, in On_Draw_Item, from the stored colour; it fills the whole area, so
    // no erasing is asked for.
    if (lamp_colours_[size_t(lamp)] != shown) {
        lamp_colours_[size_t(lamp)] = shown;
        InvalidateRect(target, nullptr, FALSE);
    }
}

void Main_Window::Set_List_Index(int setting, int index)
{
    HWND target = Of_Layout(Setting_Control(setting));
    if (!target)
        return;
    const int count = static_cast<int>(SendMessageW(target, CB_GETCOUNT, 0, 0));
    // With five entries 0 to 4 are taken as they are, while 5 or -3 becomes -1, nothing selected.
    if (index < 0 || index >= count)
        index = -1;
    held_[size_t(setting)] = index;
    // Leaves the field alone when it already shows this, so the caret and selection stay. For -1
    // the field must be empty as well, because typed text can stand there with no entry selected.
    if (SendMessageW(target, CB_GETCURSEL, 0, 0) == index && (index >= 0 || GetWindowTextLengthW(target) == 0))
        return;
    setting_text_ = true;
    SendMessageW(target, CB_SETCURSEL, index, 0);
    if (index < 0)
        SetWindowTextW(target, L"");
    setting_text_ = false;
}

void Main_Window::Show_Setting(int setting, int index)
{
    const Control_Layout *c = Setting_Control(setting);
    if (!c)
        return;
    switch (c->kind) {
    case Control_Kind::COMBO_DROPDOWN: Set_List_Index(setting, index); break;
    case Control_Kind::CHECKBOX:
        SendMessageW(Of_Layout(c), BM_SETCHECK, index == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case Control_Kind::RADIO_GROUP:
        // A value above 1 checks the second button; -1 or less clears both.
        index = std::clamp(index, -1, 1);
        for (int e = 0; e < 2; ++e)
            if (radios_[size_t(e)])
                SendMessageW(radios_[size_t(e)], BM_SETCHECK, e == index ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    default: break;
    }
}

int Main_Window::Port_Item()
{
    return static_cast<int>(SendMessageW(Numbered(Control_Kind::COMBO_DROPDOWN, COMBO_PORT), CB_GETCURSEL, 0, 0));
}

// Puts the display back to its state without a connection: the readings get the text for an empty
// value and the lamps go dark. The empty status line also clears the tooltip of an earlier
// failure.
void Main_Window::Display_Reset()
{
    Show_Connect_Caption();
    for (int r = 0; r < READING_COUNT; ++r)
        Show_Reading(r, Tenths_Text({}).c_str());
    for (int k = 0; k < LAMP_COUNT; ++k)
        Show_Lamp(k, CL_BTN_FACE);
    Show_Status_Line("");
}

void Main_Window::Show_Connect_Caption() { SetWindowTextW(Control("BitBtn1"), L"Connect"); }

void Main_Window::Show_Disconnect_Caption() { SetWindowTextW(Control("BitBtn1"), L"Disconnect"); }

// The first PORT_NAME_COUNT items of the list are fixed names and give nullptr; item
// PORT_NAME_COUNT + 2 gives port_devices_[2]. The pointer leads into port_devices_ and lasts only
// until that list changes.
const char *Main_Window::Port_Name(int item_index)
{
    const int k = item_index - PORT_NAME_COUNT;
    return k >= 0 && k < static_cast<int>(port_devices_.size()) ? port_devices_[k].c_str() : nullptr;
}

void Main_Window::Choose_Port(const std::string &named)
{
    HWND box = Numbered(Control_Kind::COMBO_DROPDOWN, COMBO_PORT);
    // Three tries: a fixed name, then a listed port by its device path or its shown text, and last
    // a new item of its own. A result of 0 or more here skips the other two.
    int item = Port_Name_Index(named);
    char path[MAX_PATH];
    const std::string device = Serial_Device_Path(named.c_str(), path, sizeof path) ? path : named;
    for (int k = 0; item < 0 && k < static_cast<int>(port_devices_.size()); ++k) {
        std::wstring text(static_cast<size_t>(SendMessageW(box, CB_GETLBTEXTLEN, PORT_NAME_COUNT + k, 0)) + 1, L'\0');
        text.resize(static_cast<size_t>(
            SendMessageW(box, CB_GETLBTEXT, PORT_NAME_COUNT + k, reinterpret_cast<LPARAM>(text.data()))));
        // Device paths are compared without regard to case, the shown text exactly.
        if (_stricmp(port_devices_[k].c_str(), device.c_str()) == 0 || Utf8_From_Wide(text) == named)
            item = PORT_NAME_COUNT + k;
    }
    if (item < 0) {
        item = static_cast<int>(
            SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide_From_Utf8(named).c_str())));
        // Each item behind the fixed names needs its device at the same place here, or Port_Name
        // would answer with another port.
        port_devices_.push_back(device);
    }
    SendMessageW(box, CB_SETCURSEL, item, 0);
}

bool Main_Window::Refresh_Ports()
{
    HWND box = Numbered(Control_Kind::COMBO_DROPDOWN, COMBO_PORT);
    const int chosen = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    const char *chosen_device = chosen >= PORT_NAME_COUNT ? Port_Name(chosen) : nullptr;
    // A copy, because port_devices_, which the pointer leads into, is cleared below.
    const std::string kept = chosen_device ? chosen_device : "";
    // Deletes at the same place each time, as the next item moves up into it; the fixed names in
    // front stay.
    while (SendMessageW(box, CB_GETCOUNT, 0, 0) > PORT_NAME_COUNT)
        SendMessageW(box, CB_DELETESTRING, PORT_NAME_COUNT, 0);
    port_devices_.clear();
    // With a fixed name chosen, or nothing, there is no device to miss, and the result is true.
    bool present = kept.empty();
    auto add = [&](const std::string &text, const std::string &device) {
        const auto item = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide_From_Utf8(text).c_str()));
        port_devices_.push_back(device);
        // Deleting the items dropped the selection, so it is set again when the chosen device
        // comes by, perhaps at another place in the list.
        if (device == kept && !kept.empty())
            SendMessageW(box, CB_SETCURSEL, item, 0);
    };
    for (const Port_Info &port : List_Serial_Ports()) {
        present = present || port.device == kept;
        add(port.description.empty() ? port.name : port.description, port.device);
    }
    // The chosen port stays in the list though it is gone, so the choice survives until the cable
    // is back. \\.\COM12 becomes "COM12 (absent)"; in a path without a backslash the search gives
    // npos, which plus one is 0, and the whole text is kept.
    if (!present)
        add(kept.substr(kept.find_last_of('\\') + 1) + " (absent)", kept);
    return present;
}

// ---- the session's events

void Main_Window::Start_Ticks()
{
    // A second call while the timer runs does nothing, so it does not restart the interval. A
    // session that is closing gets no new timer.
    if (ticking_ || session_.Closing())
        return;
    ticking_ = SetTimer(hwnd_, TICK_TIMER, TICK_INTERVAL_MS, nullptr) != 0;
}

void Main_Window::Stop_Ticks()
{
    KillTimer(hwnd_, TICK_TIMER);
    ticking_ = false;
}

// Posted and not called, so that On_Close, which closes the session, runs after the session's own
// call has returned.
void Main_Window::Close_Now() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Main_Window::Open_Failed(const Port_Error &error)
{
    if (error.kind == Port_Error_Kind::NONE)
        return;
    HWND label = Numbered(Control_Kind::LABEL, LABEL_SERIAL_STATUS);
    // The label's present text goes in as the head of the message, so it has to be read before the
    // label is written below.
    const Open_Failure_Texts texts = Open_Failure_Text(Utf8_From_Wide(Window_Text(label)), error);
    RECT bevel, own;
    GetWindowRect(Control("Bevel7"), &bevel);
    GetWindowRect(label, &own);
    // The pixels from the label's left side to 2 before the frame: with the label at 400 and the
    // frame at 700 there is room for 298.
    const int room = bevel.left - 2 - own.left;
    SetWindowTextW(label, Wide_From_Utf8(texts.shown).c_str());
    Fit_Label(label);
    // A holder's name and PID must show: when they do not fit after the
    // head, the reason stands alone.
    GetWindowRect(label, &own);
    if (error.kind == Port_Error_Kind::BUSY && own.right - own.left > room) {
        SetWindowTextW(label, Wide_From_Utf8(texts.alone).c_str());
        Fit_Label(label);
        GetWindowRect(label, &own);
    }
    // The line ends where the next frame begins; the tooltip has it whole.
    if (own.right - own.left > room)
        SetWindowPos(label, nullptr, 0, 0, room, own.bottom - own.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Set after the label is done, and whole even when the label shows less.
    Set_Status_Tooltip(Wide_From_Utf8(texts.tooltip));
}

void Main_Window::Link_Lost(const std::string &line)
{
    // The display stays reset; the tooltip keeps why, and whoever started
    // the program from a console, or reads its log, is told too.
    Set_Status_Tooltip(Wide_From_Utf8(line));
    Tell_Caller(line + "\n", true);
}

void Main_Window::Apply_Ended()
{
    Update_Menu();
    // Inside a Tick: the box opens once the Tick is over.
    if (!session_.Close_Waits_For_Load() && !session_.Closing())
        PostMessageW(hwnd_, WM_APPLY_ENDED, 0, 0);
}

void Main_Window::Record_Changed() { Update_Menu(); }

void Main_Window::Record_Failed(const std::string &text)
{
    // One line, as the Qt window writes it.
    Tell_Caller(Log_Line(text) + "\n", true);
    Update_Menu();
    // A message box runs its own message loop, in which further ticks could arrive; posting lets
    // the session finish this call first.
    PostMessageW(hwnd_, WM_RECORD_FAILED, 0, 0);
}

void Main_Window::Readings_Added()
{
    if (trend_)
        trend_->Readings_Added();
}

void Main_Window::Menu_Changed() { Update_Menu(); }

// Runs until WM_QUIT and returns its exit code. Each message is offered to the menu's shortcuts
// first, then to the dialog manager, and only what neither takes is dispatched here.
int Run_Message_Loop(Main_Window &window)
{
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.Accelerators() && TranslateAcceleratorW(window.Handle(), window.Accelerators(), &message))
            continue;
        // Gives this ordinary window a dialog's Tab, arrow and Enter keys. A message it takes has
        // already been dispatched, so going on to the lines below would handle it twice.
        if (IsDialogMessageW(window.Handle(), &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
