// The menu bar: settings saved to a file and loaded back with a preview and
// a read-back, the recording, reconnecting, the trend and the help texts.
#include "win32/main_window.h"

#include <commdlg.h>

#include <cwchar>

#include "core/menu_texts.h"
#include "core/settings_file.h"
#include "platform/serial_port.h"
#include "doririvi_version.h"
#include "win32/trend_window.h"

namespace {

// Each label and each pattern ends in its own null, and the literal's closing null after the last
// one makes the double null that ends the list. A new pair goes in with both of its nulls, or the
// dialog reads past the end.
const wchar_t SETTINGS_FILTER[] = L"Settings files (*.json)\0*.json\0All files (*.*)\0*.*\0";
const wchar_t READINGS_FILTER[] = L"CSV files (*.csv)\0*.csv\0All files (*.*)\0*.*\0";

// The common file dialog; empty when the operator cancels.
std::wstring Ask_File(HWND owner, const wchar_t *title, const wchar_t *filter, const wchar_t *extension,
                      std::wstring &folder, const std::wstring &suggested, bool save)
{
    wchar_t path[MAX_PATH] = {};
    // The buffer is zeroed and at most MAX_PATH - 1 characters are copied, so it stays terminated
    // even when a longer suggestion is cut off.
    wcsncpy(path, suggested.c_str(), MAX_PATH - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = extension;
    // A null folder leaves the starting place to Windows; after a first choice the dialog opens
    // where the last file was.
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR |
                   (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    // Both calls return zero for a cancel and for a failure of the dialog alike. Either way the
    // caller gets an empty path and folder keeps its old value.
    if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog)))
        return {};
    std::wstring chosen = path;
    // folder is both input and output: choosing "C:\data\a.json" leaves "C:\data" in it, so the
    // next dialog for the same kind of file starts there.
    const size_t slash = chosen.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        folder = chosen.substr(0, slash);
    return chosen;
}

// A menu item's text from the core, with its keys after a tab.
std::wstring Item(const char *text, const wchar_t *keys = L"")
{
    std::wstring item = Wide_From_Utf8(text);
    // The default is an empty string, not null, so its first character tells whether there are
    // keys to add. Windows sets the text after a tab in a column of its own; it is a label, and
    // the accelerator table is what makes the keys work.
    if (*keys)
        item += std::wstring(L"\t") + keys;
    return item;
}

} // namespace

// Builds the bar, its three popups and the accelerator table. file_menu_ is kept because
// Update_Menu changes its items later. The view and help handles can be dropped: once appended
// they belong to the bar, which goes with the window it is set on.
void Main_Window::Build_Menu()
{
    menu_ = CreateMenu();
    file_menu_ = CreatePopupMenu();
    AppendMenuW(file_menu_, MF_STRING, MENU_SAVE_SETTINGS, Item(MENU_SAVE_SETTINGS_TEXT, L"Ctrl+Shift+S").c_str());
    AppendMenuW(file_menu_, MF_STRING, MENU_LOAD_SETTINGS, Item(MENU_LOAD_SETTINGS_TEXT, L"Ctrl+O").c_str());
    AppendMenuW(file_menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file_menu_, MF_STRING, MENU_RECORD, Item(MENU_RECORD_TEXT).c_str());
    AppendMenuW(file_menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file_menu_, MF_STRING, MENU_RECONNECT, Item(MENU_RECONNECT_TEXT).c_str());
    AppendMenuW(file_menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file_menu_, MF_STRING, MENU_QUIT, Item(MENU_QUIT_TEXT, L"Ctrl+Q").c_str());
    // With MF_POPUP the id parameter carries the submenu's handle, hence the cast.
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_menu_), Item(MENU_FILE_TEXT).c_str());
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, MENU_TREND, Item(MENU_TREND_TEXT, L"Ctrl+T").c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(view), Item(MENU_VIEW_TEXT).c_str());
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, MENU_SERIAL_PORTS, Item(MENU_SERIAL_PORTS_TEXT, L"F1").c_str());
    AppendMenuW(help, MF_STRING, MENU_ABOUT, Item(MENU_ABOUT_TEXT).c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), Item(MENU_HELP_TEXT).c_str());
    SetMenu(hwnd_, menu_);

    // The keys are written twice, here and in the item texts above, and nothing ties the two
    // together: change both. An accelerator sends the same command id as its menu item, so one
    // handler serves both.
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL | FSHIFT, 'S', MENU_SAVE_SETTINGS},
        {FVIRTKEY | FCONTROL, 'O', MENU_LOAD_SETTINGS},
        {FVIRTKEY | FCONTROL, 'Q', MENU_QUIT},
        {FVIRTKEY | FCONTROL, 'T', MENU_TREND},
        {FVIRTKEY, VK_F1, MENU_SERIAL_PORTS},
    };
    accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

// Brings the menu in line with the session's present state. It keeps no state of its own for this,
// so calling it again without a change does no harm, and whatever changes the session's state
// calls it afterwards.
void Main_Window::Update_Menu()
{
    // Before Build_Menu there is nothing to update.
    if (!file_menu_)
        return;
    EnableMenuItem(file_menu_, MENU_SAVE_SETTINGS, session_.Can_Save_Settings() ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(file_menu_, MENU_LOAD_SETTINGS, session_.Can_Load_Settings() ? MF_ENABLED : MF_GRAYED);
    CheckMenuItem(file_menu_, MENU_RECONNECT, session_.Reconnect() ? MF_CHECKED : MF_UNCHECKED);
    // The item is replaced under the same id, so the text changes between starting and stopping
    // while the command stays one; Record_Readings decides by the session which of the two it
    // does.
    ModifyMenuW(file_menu_, MENU_RECORD, MF_BYCOMMAND | MF_STRING, MENU_RECORD,
                Item(session_.Recording() ? MENU_STOP_RECORDING_TEXT : MENU_RECORD_TEXT).c_str());
    // The mark at the bar's right end: shown, not chosen.
    const bool marked = GetMenuState(menu_, MENU_RECORDING_MARK, MF_BYCOMMAND) != static_cast<UINT>(-1);
    // The menu itself is asked whether the mark is there, so repeated calls while recording add no
    // second one.
    if (session_.Recording() && !marked)
        AppendMenuW(menu_, MF_STRING | MF_DISABLED | MFT_RIGHTJUSTIFY, MENU_RECORDING_MARK,
                    Item(RECORDING_MARK_TEXT).c_str());
    else if (!session_.Recording() && marked)
        DeleteMenu(menu_, MENU_RECORDING_MARK, MF_BYCOMMAND);
    // Windows does not redraw the bar by itself when its items change after the window is shown.
    DrawMenuBar(hwnd_);
    // Controls that wait for the first read follow the same refresh as the menu.
    Show_Settings_Known(!session_.Settings_Unknown());
}

// Connected but not yet read, the controls would show values the booster
// may not hold: they wait, disabled, and say why. A disabled control gets
// no mouse messages, its container does: the reason is the container's
// tooltip over the control, dropped when the control is enabled again and
// its own tooltip shows as before.
void Main_Window::Show_Settings_Known(bool known)
{
    // Known and already shown as known leaves nothing to do. The waiting state goes on even when
    // unchanged, because the tooltips' places have to be renewed.
    if (built_.empty() || (known && settings_known_shown_))
        return;
    // The first call with known false gives true here: controls are disabled and tooltips added. A
    // second one gives false and merely moves the tooltips' rectangles. The next call with known
    // true gives true again, enables the controls and removes the tooltips.
    const bool changed = known != settings_known_shown_;
    settings_known_shown_ = known;
    const std::wstring waiting = Wide_From_Utf8(session_.Load_State_Text());
    HWND focus = GetFocus();
    HWND focus_was_in = nullptr;
    // The numbers come from the order of this walk. Adding, moving and deleting must go over the
    // same windows in the same order, or a number would name another control's tooltip.
    UINT_PTR tool_id = 0;
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const Control_Layout *c = Setting_Control(s);
        std::vector<HWND> windows{Of_Layout(c)};
        // The radio buttons are windows of their own beside the one for the layout entry, so they
        // are disabled and given the reason too.
        if (c && c->kind == Control_Kind::RADIO_GROUP)
            windows.insert(windows.end(), radios_.begin(), radios_.end());
        for (HWND control : windows) {
            if (!control)
                continue;
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.hwnd = GetParent(control);
            // Small numbers: no window's handle, which the controls' own tools use.
            tool.uId = ++tool_id;
            // The tooltip wants the rectangle in the client coordinates of tool.hwnd, while
            // GetWindowRect gives screen coordinates. A RECT is converted as two points, its upper
            // left and lower right corners.
            GetWindowRect(control, &tool.rect);
            MapWindowPoints(HWND_DESKTOP, tool.hwnd, reinterpret_cast<POINT *>(&tool.rect), 2);
            if (!changed) {
                // The places follow a change of dots per inch.
                SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
                continue;
            }
            // Asked before EnableWindow, while the focus read at the start still tells where the
            // keys went. IsChild covers controls that hold the focus in an inner window, as an
            // editable combo box does.
            if (focus && (focus == control || IsChild(control, focus)))
                focus_was_in = control;
            EnableWindow(control, known);
            if (known) {
                SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
                continue;
            }
            // With TTF_SUBCLASS the tooltip watches the container's mouse messages itself, so
            // nobody has to relay them.
            tool.uFlags = TTF_SUBCLASS;
            tool.lpszText = const_cast<wchar_t *>(waiting.c_str());
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    // A disabled control loses the focus to none: the keys go on from the
    // next control that takes them.
    if (focus_was_in)
        SetFocus(GetNextDlgTabItem(hwnd_, focus_was_in, FALSE));
}

void Main_Window::Toggle_Reconnect()
{
    // The session holds the choice; the check mark is a copy that Update_Menu sets from it.
    session_.Set_Reconnect(!session_.Reconnect());
    Update_Menu();
}

void Main_Window::Save_Settings_As()
{
    const std::wstring title = Wide_From_Utf8(SAVE_SETTINGS_TITLE);
    const std::wstring path = Ask_File(hwnd_, title.c_str(), SETTINGS_FILTER, L"json", settings_folder_,
                                       Wide_From_Utf8(SUGGESTED_SETTINGS_FILE), true);
    if (path.empty())
        return;
    // The link may have gone while the dialog was open.
    const std::string error = session_.Can_Save_Settings()
                                  ? session_.Save_Settings_File(Utf8_From_Wide(path))
                                  : NOT_CONNECTED_NOTHING_WRITTEN;
    // An empty error means the file was written, and success is not announced. The failed write
    // and the lost link end in this same box.
    if (!error.empty())
        Message_Box(hwnd_, Wide_From_Utf8(error), title.c_str(), MB_OK | MB_ICONWARNING);
}

void Main_Window::Load_Settings()
{
    const std::wstring path =
        Ask_File(hwnd_, Wide_From_Utf8(LOAD_SETTINGS_TITLE).c_str(), SETTINGS_FILTER, L"json", settings_folder_, L"", false);
    if (!path.empty())
        Load_Settings_From(path, true);
}

// Reads the file, shows the preview if ask is set, checks the link and then sends. Every way out
// before Apply_Settings leaves the booster's settings untouched. With ask false the file is
// applied without a question.
void Main_Window::Load_Settings_From(const std::wstring &path, bool ask)
{
    Settings_File file;
    std::string error;
    // The file is read completely before the operator is asked, so a file that cannot be read is
    // reported with the note that nothing was sent.
    if (!Read_Settings_File(Utf8_From_Wide(path), file, error)) {
        Message_Box(hwnd_, Wide_From_Utf8(error + NOTHING_SENT), Wide_From_Utf8(LOAD_SETTINGS_TITLE).c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    if (ask) {
        // Setting, now, from the file, for each setting that differs.
        std::string rows;
        // Each row begins with its own line break, so rows stays empty exactly when the preview
        // has no change, and the intro is worded by that.
        for (const Session::Setting_Change &change : session_.Load_Preview(file.settings))
            rows += std::string("\n") + Settings_Table[change.setting].title + ": " + change.now + " \u2192 " +
                    change.wanted;
        // For a bare name without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the
        // whole name is kept.
        const std::string name = Utf8_From_Wide(path.substr(path.find_last_of(L"\\/") + 1));
        const std::string text = Load_Preview_Intro(name, !rows.empty()) + "\n" + rows;
        if (Message_Box(hwnd_, Wide_From_Utf8(text), Wide_From_Utf8(LOAD_SETTINGS_TITLE).c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
    }
    // Checked after the preview, since the link may go while the box is open; it also covers the
    // call without a question.
    if (!session_.Can_Load_Settings()) {
        Message_Box(hwnd_, Wide_From_Utf8(NOT_CONNECTED_NOTHING_SENT), Wide_From_Utf8(LOAD_SETTINGS_TITLE).c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    session_.Apply_Settings(file.settings);
    Update_Menu();
}

void Main_Window::Record_Readings()
{
    // One command does both: while a recording runs, it stops it and asks for no file.
    if (session_.Recording()) {
        session_.Stop_Recording();
        Update_Menu();
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t suggested[64];
    // The name is fine to the minute: at seven minutes past two in the afternoon it ends in
    // "-1407.csv". A second recording within that minute is offered the same name, and the dialog
    // then asks before replacing.
    swprintf(suggested, 64, L"readings-%04d-%02d-%02d-%02d%02d.csv", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute);
    const std::wstring path =
        Ask_File(hwnd_, Wide_From_Utf8(RECORD_TITLE).c_str(), READINGS_FILTER, L"csv", readings_folder_, suggested, true);
    if (path.empty())
        return;
    // The dialog has asked before replacing a file.
    session_.Start_Recording(Utf8_From_Wide(path), Readings_File::Open_Mode::REPLACE);
    Update_Menu();
}

void Main_Window::Show_About()
{
    const std::string text = session_.About(DORIRIVI_VERSION, Utf8_From_Wide(Window_Text(Control("ComboBox1"))));
    Message_Box(hwnd_, Wide_From_Utf8(text), Wide_From_Utf8(ABOUT_TITLE).c_str(), MB_OK | MB_ICONINFORMATION);
}

// What the operator needs to know about ports on Windows; Linux's words
// (device files, groups) do not apply here.
void Main_Window::Show_Serial_Ports()
{
    // The rate comes from LINE_BAUD, so the text follows the constant.
    const std::string text =
        "The port list offers NONE and COM1 to COM9, then every serial port Windows has, by its name in the "
        "Device Manager (\"USB Serial Port (COM7)\"), whatever its number. The list follows adapters as they "
        "are plugged in and out.\n\n"
        "A port can be open in one program at a time: when connecting fails with \"busy\", close the other "
        "program that uses it.\n\n"
        "The line runs at " + std::to_string(LINE_BAUD) + " baud, 8 data bits, no parity, one stop bit.";
    Message_Box(hwnd_, Wide_From_Utf8(text), Wide_From_Utf8(SERIAL_PORTS_TITLE).c_str(), MB_OK | MB_ICONINFORMATION);
}

void Main_Window::Show_Trend()
{
    // Made on first use and then kept. As closing only hides the window, a later call brings back
    // the same one with its span and pause. It holds a reference to the session's store, which
    // therefore has to outlive it.
    if (!trend_)
        trend_ = std::make_unique<Trend_Window>(instance_, hwnd_, session_.Trend());
    trend_->Show();
}
