// The operator's window on Windows: plain Win32 controls built from the
// layout table, the view the device link writes through, and handlers that
// are one call each into the session.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/device_view.h"
#include "core/session.h"

class Trend_Window;

// Messages the window posts to itself: boxes must not open inside a Tick.
constexpr UINT WM_APPLY_ENDED = WM_APP + 1;
constexpr UINT WM_RECORD_FAILED = WM_APP + 2;

// Command numbers of the controls: the table's index after this; the radio
// group's choices after RADIO_ID_BASE; the menu's items after MENU_ID_BASE.
constexpr int CONTROL_ID_BASE = 100;
constexpr int RADIO_ID_BASE = 900;
enum Menu_Command : int {
    MENU_ID_BASE = 1000,
    MENU_SAVE_SETTINGS,
    MENU_LOAD_SETTINGS,
    MENU_RECORD,
    MENU_RECONNECT,
    MENU_QUIT,
    MENU_TREND,
    MENU_SERIAL_PORTS,
    MENU_ABOUT,
    MENU_RECORDING_MARK,
};

class Main_Window : public Device_View, public Session_Events {
public:
    // Creates the window and its controls, hidden; Show() shows it.
    explicit Main_Window(HINSTANCE instance);
    ~Main_Window() override;
    Main_Window(const Main_Window &) = delete;
    Main_Window &operator=(const Main_Window &) = delete;

    void Show(int how);
    HWND Handle() const { return hwnd_; }
    // The control of that table name (a radio group's box for the group).
    HWND Control(const char *name) const;
    // A radio group's choice.
    HWND Radio_Button(int index) const { return radios_[index]; }
    HACCEL Accelerators() const { return accelerators_; }
    Session &Program() { return session_; }
    const Session &Program() const { return session_; }
    bool Ticking() const { return ticking_; }
    // The lamp's colour as drawn, by its row of Lamps_Table.
    COLORREF Lamp_Colour_Shown(int lamp) const;
    std::wstring Label21_Tooltip() const { return status_tooltip_; }
    Trend_Window *Trend() const { return trend_.get(); }
    HWND Tooltips() const { return tooltip_; }

    // Device_View.
    void Enable_Ticks() override;
    void Show_Status_Line(const char *text) override;
    void Show_Received(const char *count) override;
    void Show_Sent(const char *count) override;
    void Show_Revision(const char *text) override;
    void Show_Reading(int reading, const char *text) override;
    void Show_Lamp(int lamp, Lamp_Colour colour) override;
    void Show_Setting(int setting, int index) override;
    void Display_Reset() override;
    void Show_Connect_Caption() override;
    void Show_Disconnect_Caption() override;
    int Port_Item() override;
    const char *Port_Name(int item_index) override;

    // Session_Events.
    void Start_Ticks() override;
    void Stop_Ticks() override;
    void Close_Now() override;
    void Open_Failed(const Port_Error &error) override;
    void Link_Lost(const std::string &line) override;
    void Apply_Ended() override;
    void Record_Changed() override;
    void Record_Failed(const std::string &text) override;
    void Readings_Added() override;
    void Menu_Changed() override;

    // Every message box goes through this: tests answer it themselves.
    std::function<int(HWND owner, const std::wstring &text, const wchar_t *title, UINT style)> Message_Box =
        [](HWND owner, const std::wstring &text, const wchar_t *title, UINT style) {
            return MessageBoxW(owner, text.c_str(), title, style);
        };

    // --port: COM1 to COM9 or NONE choose their item; another name, a
    // "\\.\COMn" path or a port's friendly name chooses the found port it
    // names, or is listed as an item of its own.
    void Choose_Port(const std::string &named);

    // The menu's actions, also for tests (a dialog's answer given).
    void Load_Settings_From(const std::wstring &path, bool ask);
    void Toggle_Reconnect();

private:
    struct Built {
        const Control_Layout *layout;
        HWND hwnd;
    };
    template <class Window> friend LRESULT CALLBACK Object_Window_Proc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK Control_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR data);
    LRESULT On_Message(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT On_Control_Message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id);
    void On_Command(int id, int code, HWND from);
    void On_Combo_Typed(HWND combo, int setting);
    void On_Draw_Item(const DRAWITEMSTRUCT &item);
    void On_Close();

    void Build_Controls();
    // ComboBox1 from its eleventh item: the system's ports by their friendly
    // names; the chosen one stays chosen, and listed while it is gone.
    // False when the chosen port is gone.
    bool Refresh_Ports();
    void Place_Controls();
    void Set_Keyboard_Order();
    void Build_Menu();
    void Add_Tooltip(HWND control, const std::wstring &text);
    void Set_Status_Tooltip(const std::wstring &text);
    void Fit_Label(HWND label);
    int Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }
    HFONT Font(int size);

    const Built *Find(HWND hwnd) const;
    HWND Numbered(Control_Kind kind, int number) const;
    HWND Of_Layout(const Control_Layout *c) const { return c ? built_[size_t(c - Form_Layout)].hwnd : nullptr; }
    void Set_Label(int number, const char *text);
    void Set_List_Index(int setting, int index);
    int Radio_Index() const;

    void Save_Settings_As();
    void Load_Settings();
    void Record_Readings();
    void Show_About();
    void Show_Serial_Ports();
    void Show_Trend();
    void Update_Menu();
    void Show_Settings_Known(bool known);

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HMENU menu_ = nullptr;
    HMENU file_menu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    int dpi_ = 96;
    std::vector<Built> built_;
    std::array<HWND, 2> radios_{};
    std::vector<std::pair<int, HFONT>> fonts_;
    std::vector<HICON> icons_;
    std::array<COLORREF, LAMP_COUNT> lamp_colours_{};
    // The entry each setting's list holds for the device, restored when the
    // operator leaves it with a text that begins none.
    Device_Settings held_ = No_Settings();
    // The operator's last key in a list's text deleted: no completion.
    bool key_deletes_ = false;
    // A text set by the program, not typed.
    bool setting_text_ = false;
    bool pressed_ = false;
    bool ticking_ = false;
    // The setting controls are enabled: no settings frame is awaited.
    bool settings_known_shown_ = true;
    std::wstring status_tooltip_;
    // The device of each of ComboBox1's items from the eleventh.
    std::vector<std::string> port_devices_;
    std::wstring settings_folder_, readings_folder_;
    std::unique_ptr<Trend_Window> trend_;
    Session session_;
};

// Latin-1 (the link's and the table's texts) and UTF-8 (the core's
// messages and file names) to and from the system's wide characters.
std::wstring Wide_From_Latin1(const char *text);
std::wstring Wide_From_Utf8(const std::string &text);
std::string Utf8_From_Wide(const std::wstring &text);
std::wstring Window_Text(HWND hwnd);

// Runs the message loop until the window is gone; its exit code.
int Run_Message_Loop(Main_Window &window);
