// The Win32 window in this process, against the fake port, its Tick driven
// by hand: the controls are where the layout table puts them, each operator
// action puts exactly its frame on the line, and the program's own changes
// put none.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/menu_texts.h"
#include "core/open_failure.h"
#include "core/settings_file.h"
#include "core/trend_axes.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "tests/link/fake_port.h"
#include "tests/window/frames.h"
#include "win32/main_window.h"
#include "win32/trend_window.h"

namespace {

// What is queued for the window, but not the Tick's timer: the tests tick.
void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           PeekMessageW(&message, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A booster's answer to the connect's read: the table's first values, the
// first entry where the table shows none.
Device_Settings Table_Settings()
{
    Device_Settings held{};
    for (const Control_Layout &c : Form_Layout)
        if (c.row >= 0 && (c.kind == Control_Kind::COMBO_DROPDOWN || c.kind == Control_Kind::CHECKBOX ||
                           c.kind == Control_Kind::RADIO_GROUP))
            held[size_t(c.row)] = std::max(c.initial, 0);
    return held;
}

class Win32_Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake_Port::Install();
        // Not shown: wine waits 2 s at the end for a window manager to let
        // a shown window go. The tests that look at pixels show it.
        window = std::make_unique<Main_Window>(GetModuleHandleW(nullptr));
        Pump();
        Take_Tx();
    }

    void TearDown() override
    {
        window.reset();
        Pump();
        Take_Tx();
    }

    HWND C(const char *name) const { return window->Control(name); }
    void Tick() { window->Program().Tick(); }

    // Connected, with the link's own poll and 'R' gone out, and the
    // booster's settings read unless it is to keep them back.
    void Connect(bool settings_come = true)
    {
        SendMessageW(C("BitBtn1"), BM_CLICK, 0, 0);
        for (int k = 0; k < 3; ++k)
            Tick();
        ASSERT_TRUE(Link.connected);
        if (settings_come) {
            Put_Rx(Settings_Frame(Table_Settings()));
            Tick();
            ASSERT_TRUE(window->Program().Settings_Read());
        }
        Take_Tx();
    }

    std::unique_ptr<Main_Window> window;
};

// ---- actions as the operator's hand and keyboard make them

struct Hands {
    Main_Window &window;

    HWND C(const char *name) const { return window.Control(name); }
    void Click(const char *name) const { SendMessageW(C(name), BM_CLICK, 0, 0); }
    void Click(HWND hwnd) const { SendMessageW(hwnd, BM_CLICK, 0, 0); }
    void Key(HWND hwnd, WPARAM key) const
    {
        SetFocus(hwnd);
        SendMessageW(hwnd, WM_KEYDOWN, key, 1);
        if (key == VK_SPACE || (key >= 'A' && key <= 'Z'))
            SendMessageW(hwnd, WM_CHAR, key == VK_SPACE ? L' ' : static_cast<wchar_t>(key + 32), 1);
        SendMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
    }
    void Mouse(HWND hwnd, UINT down, UINT up) const
    {
        SendMessageW(hwnd, down, 0, MAKELPARAM(4, 4));
        SendMessageW(hwnd, up, 0, MAKELPARAM(4, 4));
    }
    // As the message loop hands a key to the dialog manager: Tab, Enter.
    void Dialog_Key(WPARAM key) const
    {
        MSG message{GetFocus(), WM_KEYDOWN, key, 1, 0, {}};
        IsDialogMessageW(window.Handle(), &message);
    }
    HWND Text_Of(const char *combo) const
    {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        GetComboBoxInfo(C(combo), &info);
        return info.hwndItem;
    }
    // The list shows row chosen, and says so as it does for a pick.
    void Pick(const char *combo, int row) const
    {
        HWND box = C(combo);
        SendMessageW(box, CB_SETCURSEL, row, 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
    }
    // Types into the list's text, all of it selected first.
    void Type_Over(const char *combo, const char *text) const
    {
        HWND edit = Text_Of(combo);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (const char *c = text; *c; ++c) {
            SendMessageW(edit, WM_KEYDOWN, static_cast<WPARAM>(toupper(*c)), 1);
            SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(*c), 1);
        }
    }
    void Backspace(const char *combo) const
    {
        HWND edit = Text_Of(combo);
        SendMessageW(edit, WM_KEYDOWN, VK_BACK, 1);
        SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    }
};

struct Action {
    const char *name;
    std::function<void(const Hands &)> act;
    Bytes expected;
};

const Action Actions[] = {
    {"BitBtn2_click", [](const Hands &h) { h.Click("BitBtn2"); }, Store()},
    {"BitBtn3_click", [](const Hands &h) { h.Click("BitBtn3"); }, Down(ITEM_RESET_STATS)},
    {"BitBtn10_click", [](const Hands &h) { h.Click("BitBtn10"); }, Up(ITEM_OUTPUT_VOLTAGE)},
    {"BitBtn11_click", [](const Hands &h) { h.Click("BitBtn11"); }, Down(ITEM_OUTPUT_VOLTAGE)},
    // The calibration buttons sit on the hidden panel; their commands still work.
    {"BitBtn4_click", [](const Hands &h) { h.Click("BitBtn4"); }, Up(ITEM_CAL_V_IN)},
    {"BitBtn5_click", [](const Hands &h) { h.Click("BitBtn5"); }, Down(ITEM_CAL_V_IN)},
    {"BitBtn6_click", [](const Hands &h) { h.Click("BitBtn6"); }, Up(ITEM_CAL_V_OUT)},
    {"BitBtn8_click", [](const Hands &h) { h.Click("BitBtn8"); }, Down(ITEM_CAL_V_OUT)},
    {"BitBtn7_click", [](const Hands &h) { h.Click("BitBtn7"); }, Up(ITEM_CAL_I_OUT)},
    {"BitBtn9_click", [](const Hands &h) { h.Click("BitBtn9"); }, Down(ITEM_CAL_I_OUT)},
    {"BitBtn3_space", [](const Hands &h) { h.Key(h.C("BitBtn3"), VK_SPACE); }, Down(ITEM_RESET_STATS)},
    {"BitBtn2_return",
     [](const Hands &h) {
         SetFocus(h.C("BitBtn2"));
         h.Dialog_Key(VK_RETURN);
     },
     Store()},

    // Check boxes: the state shown after the action.
    {"CheckBox1_left", [](const Hands &h) { h.Click("CheckBox1"); }, Down(ITEM_ENABLE_AT_LOW)},
    {"CheckBox1_space", [](const Hands &h) { h.Key(h.C("CheckBox1"), VK_SPACE); }, Down(ITEM_ENABLE_AT_LOW)},
    {"CheckBox1_right", [](const Hands &h) { h.Mouse(h.C("CheckBox1"), WM_RBUTTONDOWN, WM_RBUTTONUP); },
     Up(ITEM_ENABLE_AT_LOW)},
    {"CheckBox2_left", [](const Hands &h) { h.Click("CheckBox2"); }, Down(ITEM_IGNITION_POWER)},
    {"CheckBox3_left", [](const Hands &h) { h.Click("CheckBox3"); }, Up(ITEM_IGNITION_TIMER)},
    {"CheckBox3_right", [](const Hands &h) { h.Mouse(h.C("CheckBox3"), WM_RBUTTONDOWN, WM_RBUTTONUP); },
     Down(ITEM_IGNITION_TIMER)},
    {"CheckBox3_middle", [](const Hands &h) { h.Mouse(h.C("CheckBox3"), WM_MBUTTONDOWN, WM_MBUTTONUP); },
     Down(ITEM_IGNITION_TIMER)},
    {"CheckBox4_left", [](const Hands &h) { h.Click("CheckBox4"); }, Down(ITEM_SOFT_START)},
    {"CheckBox4_other_key", [](const Hands &h) { h.Key(h.C("CheckBox4"), 'A'); }, Up(ITEM_SOFT_START)},
    {"CheckBox6_left", [](const Hands &h) { h.Click("CheckBox6"); }, Up(ITEM_LOW_ALARM)},
    {"CheckBox6_space", [](const Hands &h) { h.Key(h.C("CheckBox6"), VK_SPACE); }, Up(ITEM_LOW_ALARM)},
    {"CheckBox1_space_then_left",
     [](const Hands &h) {
         h.Key(h.C("CheckBox1"), VK_SPACE);
         h.Click("CheckBox1");
     },
     Then(Down(ITEM_ENABLE_AT_LOW), Up(ITEM_ENABLE_AT_LOW))},
    {"Tab_from_ComboBox6_to_CheckBox1",
     [](const Hands &h) {
         SetFocus(h.Text_Of("ComboBox6"));
         h.Dialog_Key(VK_TAB);
         ASSERT_EQ(GetFocus(), h.C("CheckBox1"));
         SendMessageW(GetFocus(), WM_KEYUP, VK_TAB, 0xC0000001);
     },
     Up(ITEM_ENABLE_AT_LOW)},

    // The radio group sends only when the focus leaves it.
    {"Slow_Blow_then_Write_Data",
     [](const Hands &h) {
         h.Click(h.window.Radio_Button(1));
         h.Click("BitBtn2");
     },
     Then(Up(ITEM_FUSE_TYPE), Store())},
    {"Fast_Blow_tabbed_out",
     [](const Hands &h) {
         SetFocus(h.window.Radio_Button(0));
         h.Dialog_Key(VK_TAB);
     },
     Down(ITEM_FUSE_TYPE)},
    {"Slow_Blow_without_leaving", [](const Hands &h) { h.Click(h.window.Radio_Button(1)); }, {}},

    // Drop-down lists: a pick from the list.
    {"ComboBox2_pick", [](const Hands &h) { h.Pick("ComboBox2", 25); }, Select(SETTING_CURRENT_LIMIT, 25)},
    {"ComboBox3_pick", [](const Hands &h) { h.Pick("ComboBox3", 1); }, Select(SETTING_INPUT_LOW_LIMIT, 1)},
    {"ComboBox4_pick", [](const Hands &h) { h.Pick("ComboBox4", 5); }, Select(SETTING_ENABLE_LOW_LIMIT, 5)},
    {"ComboBox5_pick_12_5", [](const Hands &h) { h.Pick("ComboBox5", 1); }, Select(SETTING_ENABLE_HIGH_LIMIT, 1)},
    {"ComboBox6_pick", [](const Hands &h) { h.Pick("ComboBox6", 7); }, Select(SETTING_IGNITION_HOLD, 7)},
    {"ComboBox7_pick", [](const Hands &h) { h.Pick("ComboBox7", 9); }, Select(SETTING_SLOW_BLOW_TIME, 9)},
    {"ComboBox7_pick_same_entry", [](const Hands &h) { h.Pick("ComboBox7", 2); }, Select(SETTING_SLOW_BLOW_TIME, 2)},
    {"ComboBox7_arrow_down",
     [](const Hands &h) {
         SetFocus(h.Text_Of("ComboBox7"));
         SendMessageW(h.Text_Of("ComboBox7"), WM_KEYDOWN, VK_DOWN, 1);
     },
     Select(SETTING_SLOW_BLOW_TIME, 3)},
    {"ComboBox1_pick_sends_nothing", [](const Hands &h) { h.Pick("ComboBox1", 5); }, {}},

    // Typing: one change per key, completed to the first entry it begins.
    {"ComboBox3_type_1", [](const Hands &h) { h.Type_Over("ComboBox3", "1"); }, Select(SETTING_INPUT_LOW_LIMIT, 1)},
    {"ComboBox3_type_11", [](const Hands &h) { h.Type_Over("ComboBox3", "11"); },
     Then(Select(SETTING_INPUT_LOW_LIMIT, 1), Select(SETTING_INPUT_LOW_LIMIT, 3))},
    {"ComboBox7_type_1s_case_ignored", [](const Hands &h) { h.Type_Over("ComboBox7", "1s"); },
     Then(Select(SETTING_SLOW_BLOW_TIME, 0), Select(SETTING_SLOW_BLOW_TIME, 9))},
    {"ComboBox2_type_no_entry", [](const Hands &h) { h.Type_Over("ComboBox2", "x"); },
     Select(SETTING_CURRENT_LIMIT, 0xFF)},
    {"ComboBox3_type_then_backspace_twice",
     [](const Hands &h) {
         h.Type_Over("ComboBox3", "1");
         h.Backspace("ComboBox3"); // the completed tail
         h.Backspace("ComboBox3"); // the "1"
     },
     Then(Then(Select(SETTING_INPUT_LOW_LIMIT, 1), Select(SETTING_INPUT_LOW_LIMIT, 1)),
          Select(SETTING_INPUT_LOW_LIMIT, 0xFF))},

    {"ComboBox2_double_click",
     [](const Hands &h) { SendMessageW(h.Text_Of("ComboBox2"), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4)); },
     Store()},
};

void PrintTo(const Action &action, std::ostream *out) { *out << action.name; }

// One window for the whole table, connected once and put back to the
// table's first values before each row: a window takes a quarter of a
// second to make under wine.
class Operator_Action : public ::testing::TestWithParam<Action> {
protected:
    static void SetUpTestSuite()
    {
        Fake_Port::Install();
        shared = new Main_Window(GetModuleHandleW(nullptr));
        SendMessageW(shared->Control("BitBtn1"), BM_CLICK, 0, 0);
        for (int k = 0; k < 3; ++k)
            shared->Program().Tick();
        // Until the booster's settings come the setting controls take no hand.
        Put_Rx(Settings_Frame(Table_Settings()));
        shared->Program().Tick();
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
        Pump();
        Take_Tx();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Link.connected);
        ASSERT_TRUE(shared->Program().Settings_Read());
        for (const Control_Layout &c : Form_Layout) {
            if (c.kind == Control_Kind::CHECKBOX)
                shared->Show_Setting(c.row, c.initial);
            if (c.kind == Control_Kind::COMBO_DROPDOWN && c.row >= 0) {
                shared->Show_Setting(c.row, c.initial);
                if (c.initial < 0)
                    SetWindowTextW(shared->Control(c.name), Wide_From_Latin1(c.placeholder).c_str());
            }
        }
        SendMessageW(shared->Control("ComboBox1"), CB_SETCURSEL, INITIAL_PORT_INDEX, 0);
        shared->Show_Setting(Find_Control("RadioGroup1")->row, Find_Control("RadioGroup1")->initial);
        // Leaving a radio choice sends; that is no row's doing.
        SetFocus(shared->Control("ComboBox1"));
        Pump();
        Take_Tx();
    }
    static Main_Window *shared;
};

Main_Window *Operator_Action::shared = nullptr;

TEST_P(Operator_Action, PutsExactlyItsFrameOnTheLine)
{
    GetParam().act(Hands{*shared});
    EXPECT_EQ(Take_Tx(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Win32, Operator_Action, ::testing::ValuesIn(Actions),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the program's own changes

TEST_F(Win32_Window, ValuesSetByTheProgramSendNothing)
{
    Connect();
    for (int s = 0; s < SETTING_COUNT; ++s)
        window->Show_Setting(s, Setting_Control(s)->kind == Control_Kind::CHECKBOX ? 0 : 1);
    Pump();
    EXPECT_EQ(Take_Tx(), Bytes{});
    EXPECT_EQ(SendMessageW(C("ComboBox4"), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(C("CheckBox2"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(window->Radio_Button(1), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// The tooltip a pointer resting there (on the screen) brings up, from the
// window the system hands the mouse to: a disabled control's goes to its
// container, a group box's to what lies below it. The window must be shown.
std::wstring Tip_At(HWND tooltips, POINT at)
{
    TTHITTESTINFOW hit{};
    hit.hwnd = WindowFromPoint(at);
    hit.ti.cbSize = sizeof hit.ti;
    ScreenToClient(hit.hwnd, &at);
    hit.pt = at;
    if (!SendMessageW(tooltips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)))
        return L"";
    wchar_t text[1024] = {};
    hit.ti.lpszText = text;
    SendMessageW(tooltips, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&hit.ti));
    return text;
}

// Connected but not yet read, the setting controls would show values the
// booster may not hold: they are disabled and say why until the settings
// frame comes, and then have their own tooltips back. The keys go on from
// a control that takes them, and leaving the radio choice so sends nothing.
TEST_F(Win32_Window, SettingControlsWaitForTheBoostersSettings)
{
    window->Show(SW_SHOW);
    struct Spot {
        HWND control;
        POINT at; // on the screen
    };
    std::vector<Spot> spots;
    auto add = [&](HWND control, bool title) {
        RECT r;
        GetWindowRect(control, &r);
        spots.push_back({control, title ? POINT{r.left + 8, r.top + 4} : POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}});
    };
    for (int s = 0; s < SETTING_COUNT; ++s)
        add(C(Setting_Control(s)->name), Setting_Control(s)->kind == Control_Kind::RADIO_GROUP);
    add(window->Radio_Button(0), false);
    add(window->Radio_Button(1), false);
    auto name = [this](HWND hwnd) {
        for (const Control_Layout &c : Form_Layout)
            if (C(c.name) == hwnd)
                return std::string(c.name);
        return Utf8_From_Wide(Window_Text(hwnd));
    };
    std::vector<std::wstring> own;
    for (const Spot &spot : spots)
        own.push_back(Tip_At(window->Tooltips(), spot.at));

    SendMessageW(C("BitBtn1"), BM_CLICK, 0, 0);
    // The operator's keys on a choice when the link comes up.
    SetFocus(window->Radio_Button(1));
    ASSERT_EQ(GetFocus(), window->Radio_Button(1));
    for (int k = 0; k < 4; ++k)
        Tick();
    ASSERT_TRUE(window->Program().Settings_Unknown());
    const Bytes sent = Take_Tx();
    const Bytes fuse = Down(ITEM_FUSE_TYPE);
    EXPECT_EQ(std::search(sent.begin(), sent.end(), fuse.begin(), fuse.end()), sent.end());
    // On a control that takes keys: Tab goes on from there.
    EXPECT_TRUE(IsChild(window->Handle(), GetFocus()));
    EXPECT_TRUE(IsWindowEnabled(GetFocus()));
    const std::wstring waiting = L"Waiting for the booster to send its settings.";
    for (const Spot &spot : spots) {
        SCOPED_TRACE(name(spot.control));
        EXPECT_FALSE(IsWindowEnabled(spot.control));
        EXPECT_EQ(Tip_At(window->Tooltips(), spot.at), waiting);
    }

    Device_Settings device;
    device.fill(1);
    Put_Rx(Settings_Frame(device));
    Tick();
    for (size_t k = 0; k < spots.size(); ++k) {
        SCOPED_TRACE(name(spots[k].control));
        EXPECT_TRUE(IsWindowEnabled(spots[k].control));
        EXPECT_EQ(Tip_At(window->Tooltips(), spots[k].at), own[k]);
    }
    EXPECT_EQ(Window_Text(C("ComboBox2")), L"6.0");
}

TEST_F(Win32_Window, AListLeftWithATextThatBeginsNoEntryShowsTheEntryTheDeviceHolds)
{
    Connect();
    window->Show_Setting(Find_Control("ComboBox3")->row, 2);
    Hands{*window}.Type_Over("ComboBox3", "x");
    SetFocus(C("BitBtn2"));
    Pump();
    EXPECT_EQ(SendMessageW(C("ComboBox3"), CB_GETCURSEL, 0, 0), 2);
}

TEST_F(Win32_Window, ALoadShowsEachChangeBeforeItSendsIt)
{
    Connect();
    const Device_Settings held{1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1};
    Put_Rx(Settings_Frame(held));
    Tick();
    ASSERT_TRUE(window->Program().Settings_Read());
    Settings_File file;
    file.settings = held;
    file.settings[0] = 7;
    file.saved = std::chrono::system_clock::now();
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"doririvi-win32-preview.json";
    std::string error;
    ASSERT_TRUE(Write_Settings_File(Utf8_From_Wide(path), file, error)) << error;
    std::vector<std::wstring> asked;
    window->Message_Box = [&](HWND, const std::wstring &text, const wchar_t *, UINT) {
        asked.push_back(text);
        return IDOK;
    };
    Take_Tx();
    window->Load_Settings_From(path, true);
    DeleteFileW(path.c_str());
    ASSERT_EQ(asked.size(), 1u);
    const std::wstring intro = Wide_From_Utf8(Load_Preview_Intro("doririvi-win32-preview.json", true));
    EXPECT_EQ(asked[0].rfind(intro, 0), 0u) << Utf8_From_Wide(asked[0]);
    const std::wstring row = Wide_From_Utf8(std::string(Settings_Table[0].title) + ": " + Setting_Text(0, 1) +
                                            " \u2192 " + Setting_Text(0, 7));
    EXPECT_NE(asked[0].find(row), std::wstring::npos) << Utf8_From_Wide(asked[0]);
    Tick();
    EXPECT_EQ(Take_Tx(), Select(SETTING_CURRENT_LIMIT, 7));
}

TEST_F(Win32_Window, TheTrendDrawsTheStoreAtItsSpansPaceAndHoldsStillWhenPaused)
{
    SendMessageW(window->Handle(), WM_COMMAND, MENU_TREND, 0);
    Trend_Window *trend = window->Trend();
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(IsWindowVisible(trend->Handle()));
    Pump();
    const int first = trend->Drawings();
    EXPECT_GE(first, 1);
    Trend_Store &store = window->Program().Trend();
    const int64_t now = Steady_Ms();
    auto add_minute = [&](int64_t from, float volts) {
        for (int k = 0; k < 600; ++k) {
            store.Add({from + k * 100, 12.5f, volts, 4.2f});
            window->Readings_Added();
        }
    };
    add_minute(now, 13.8f);
    Pump();
    EXPECT_EQ(trend->Drawings(), first) << "new readings wait for the span's redraw timer";
    SendMessageW(trend->Handle(), WM_TIMER, 1, 0);
    Pump();
    EXPECT_EQ(trend->Drawings(), first + 1);
    const std::wstring values = trend->Values_At(now + 30000);
    EXPECT_NE(values.find(L"   Input 12.5 V   Output 13.8 V   Current 4.2 A"), std::wstring::npos)
        << Utf8_From_Wide(values);

    SendMessageW(trend->Pause_Button(), BM_CLICK, 0, 0);
    ASSERT_TRUE(trend->Paused());
    add_minute(now + 60000, 14.0f);
    SendMessageW(trend->Handle(), WM_TIMER, 1, 0);
    Pump();
    EXPECT_EQ(trend->Drawings(), first + 1);
    // The view stays where it was: its newest reading is still the first minute's.
    EXPECT_NE(trend->Values_At(now + 90000).find(L"Output 13.8 V"), std::wstring::npos);
    SendMessageW(trend->Pause_Button(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(trend->Drawings(), first + 2) << "back to the newest readings at once";
    EXPECT_NE(trend->Values_At(now + 90000).find(L"Output 14.0 V"), std::wstring::npos);
}

// While no pointer reads it, the trend says when its latest reading came;
// its time axis ends at "0"; none of its texts touches another.
TEST_F(Win32_Window, TheTrendsTextsSayTheLatestReadingAndKeepClearOfEachOther)
{
    SendMessageW(window->Handle(), WM_COMMAND, MENU_TREND, 0);
    Trend_Window *trend = window->Trend();
    ASSERT_NE(trend, nullptr);
    auto draw = [&] {
        InvalidateRect(trend->Handle(), nullptr, FALSE);
        UpdateWindow(trend->Handle());
        Pump();
    };
    draw();
    EXPECT_EQ(Window_Text(trend->Pointer_Label()), Wide_From_Utf8(Trend_Hint_Text(nullptr)));
    Trend_Store &store = window->Program().Trend();
    const int64_t now = Steady_Ms();
    for (int k = 0; k < 600; ++k)
        store.Add({now + k * 100, 12.5f, 13.8f, 4.2f});
    const char *earliest[] = {"-60", "-10", "-60"};
    for (int span = 0; span < 3; ++span) {
        SCOPED_TRACE(span);
        SendMessageW(trend->Span_Box(), CB_SETCURSEL, span, 0);
        SendMessageW(trend->Handle(), WM_COMMAND, MAKEWPARAM(1, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(trend->Span_Box()));
        draw();
        ASSERT_EQ(trend->Span(), span);
        const std::wstring hint = Window_Text(trend->Pointer_Label());
        const std::wstring tail = L". " + Wide_From_Latin1(TREND_POINTER_HINT);
        EXPECT_EQ(hint.rfind(L"Latest reading ", 0), 0u) << Utf8_From_Wide(hint);
        EXPECT_EQ(hint.size(), std::wstring(L"Latest reading 09:00:29").size() + tail.size()) << Utf8_From_Wide(hint);
        EXPECT_EQ(hint.substr(hint.size() - tail.size()), tail);
        std::vector<std::wstring> texts;
        for (const Trend_Window::Drawn_Text &t : trend->Drawn_Texts())
            texts.push_back(t.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), Wide_From_Latin1(earliest[span])), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), L"0"), texts.end());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), L"-0"), texts.end());
        const auto &drawn = trend->Drawn_Texts();
        for (size_t a = 0; a < drawn.size(); ++a)
            for (size_t b = a + 1; b < drawn.size(); ++b) {
                RECT around = drawn[a].box, common;
                InflateRect(&around, 1, 1);
                EXPECT_FALSE(IntersectRect(&common, &around, &drawn[b].box))
                    << Utf8_From_Wide(drawn[a].text) << " touches " << Utf8_From_Wide(drawn[b].text);
            }
    }
}

TEST_F(Win32_Window, ThePortOptionChoosesItsItemOrListsThePortNamed)
{
    HWND box = C("ComboBox1");
    window->Choose_Port("com2");
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 2);
    window->Choose_Port("\\\\.\\COM12");
    const int item = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    ASSERT_GE(item, PORT_NAME_COUNT);
    EXPECT_STREQ(window->Port_Name(item), "\\\\.\\COM12");
    EXPECT_EQ(Window_Text(box), L"\\\\.\\COM12");
    // The same port by its short name is the same item.
    window->Choose_Port("COM12");
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), item);
}

// The status line names the kind, or a busy port's holder, and ends before
// the next frame; the tooltip has the whole line and what to do.
TEST_F(Win32_Window, AFailedConnectSaysWhyInLabel21AndItsTooltip)
{
    struct Case {
        Port_Error_Kind kind;
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        // The kind on the line, the system's own words in the tooltip.
        {Port_Error_Kind::NO_PORT, "the system cannot find the file specified", "Failed to Connect: no such port"},
        {Port_Error_Kind::BUSY, "held by a program with a name far too long to fit on the status line (pid 4242)",
         "Held by a program with a name far too long to fit on the status line (pid 4242)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        window->Show_Status_Line("Failed to Connect");
        Port_Error error;
        error.kind = c.kind;
        std::snprintf(error.text, sizeof error.text, "%s", c.text);
        window->Open_Failed(error);
        HWND label = C("Label21");
        EXPECT_EQ(Window_Text(label), Wide_From_Utf8(c.shown));
        EXPECT_EQ(window->Label21_Tooltip(), Wide_From_Utf8(Open_Failure_Text("Failed to Connect", error).tooltip));
        RECT own, next;
        GetWindowRect(label, &own);
        GetWindowRect(C("Bevel7"), &next);
        EXPECT_LE(own.right, next.left - 2);
    }
}

// ---- the look the Linux window has, in what can be read from the controls

// Read-only, yet white as the lists' fields: the parent's colour answer.
TEST_F(Win32_Window, TheReadingBoxesAreWhite)
{
    for (const Control_Layout &c : Form_Layout) {
        if (c.kind != Control_Kind::EDIT_READONLY)
            continue;
        SCOPED_TRACE(c.name);
        HWND edit = C(c.name);
        HDC dc = GetDC(edit);
        const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
            GetParent(edit), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)));
        LOGBRUSH look{};
        ASSERT_NE(brush, nullptr);
        ASSERT_EQ(GetObjectW(brush, sizeof look, &look), static_cast<int>(sizeof look));
        EXPECT_EQ(look.lbColor, GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
        ReleaseDC(edit, dc);
    }
}

// An edit writes its line at the top of its client area: that area must
// stand in the middle of the box the table places, one line high.
TEST_F(Win32_Window, TextStandsInTheMiddleOfTheBoxesAndLists)
{
    for (const Control_Layout &c : Form_Layout) {
        if (c.kind != Control_Kind::EDIT_READONLY && c.kind != Control_Kind::COMBO_DROPDOWN)
            continue;
        SCOPED_TRACE(c.name);
        HWND box = C(c.name);
        HWND text = box;
        if (c.kind == Control_Kind::COMBO_DROPDOWN) {
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            ASSERT_TRUE(GetComboBoxInfo(box, &info));
            text = info.hwndItem;
        }
        RECT outer, inner;
        GetWindowRect(box, &outer);
        GetClientRect(text, &inner);
        MapWindowPoints(text, HWND_DESKTOP, reinterpret_cast<POINT *>(&inner), 2);
        HDC dc = GetDC(text);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(text, dc);
        EXPECT_EQ(inner.bottom - inner.top, metrics.tmHeight);
        EXPECT_LE(std::abs((inner.top - outer.top) - (outer.bottom - inner.bottom)), 1)
            << "above " << inner.top - outer.top << ", below " << outer.bottom - inner.bottom;
    }
}

// About names the chosen port once when no other device stands behind it.
TEST_F(Win32_Window, AboutNamesThePortOnce)
{
    struct Case {
        const char *chosen;
        const char *line;
    };
    const Case cases[] = {
        {"COM3", "\nPort: COM3\n"},
        {"COM12", "\nPort: COM12\n"},
        {"\\\\.\\COM14", "\nPort: \\\\.\\COM14\n"},
    };
    std::vector<std::wstring> boxes;
    window->Message_Box = [&](HWND, const std::wstring &text, const wchar_t *, UINT) {
        boxes.push_back(text);
        return IDOK;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        window->Choose_Port(c.chosen);
        SendMessageW(window->Handle(), WM_COMMAND, MENU_ABOUT, 0);
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().find(Wide_From_Utf8(c.line)), std::wstring::npos) << Utf8_From_Wide(boxes.back());
    }
}

// The standard error as a file of its own while alive: what the window
// writes to whoever started it.
class Caught_Stderr {
public:
    Caught_Stderr()
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path_ = std::wstring(folder) + L"doririvi-stderr-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        file_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        old_ = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~Caught_Stderr()
    {
        SetStdHandle(STD_ERROR_HANDLE, old_);
        CloseHandle(file_);
        DeleteFileW(path_.c_str());
    }
    Caught_Stderr(const Caught_Stderr &) = delete;
    Caught_Stderr &operator=(const Caught_Stderr &) = delete;

    std::string Text() const
    {
        std::string text(GetFileSize(file_, nullptr), '\0');
        DWORD read = 0;
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        ReadFile(file_, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
        text.resize(read);
        return text;
    }

private:
    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE, old_ = nullptr;
};

// A lost link is told on the standard error too, in the tooltip's words; a
// disconnect the operator asked for is no loss.
TEST_F(Win32_Window, ALostLinkIsToldToWhoeverStartedTheWindow)
{
    for (const bool operator_disconnects : {false, true}) {
        SCOPED_TRACE(operator_disconnects ? "disconnect pressed" : "silent booster");
        Connect();
        Caught_Stderr caught;
        if (operator_disconnects)
            SendMessageW(C("BitBtn1"), BM_CLICK, 0, 0);
        for (int k = 0; k <= static_cast<int>(WATCHDOG_TICKS) && Link.connected; ++k)
            Tick();
        ASSERT_FALSE(Link.connected);
        if (operator_disconnects) {
            EXPECT_EQ(caught.Text(), "");
            continue;
        }
        const std::string line = Utf8_From_Wide(window->Label21_Tooltip());
        EXPECT_EQ(line.rfind("Link lost at ", 0), 0u) << line;
        EXPECT_EQ(caught.Text(), line + "\n");
    }
}

// ---- the window as the table lays it out

RECT In_Parent(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The title is fixed, so the menu bar says that a recording runs, at its
// right end, from the start of the recording to its stop.
TEST_F(Win32_Window, TheMenuBarMarksARecording)
{
    HMENU bar = GetMenu(window->Handle());
    ASSERT_NE(bar, nullptr);
    const int items = GetMenuItemCount(bar);
    auto mark = [&]() -> std::wstring {
        wchar_t text[64] = {};
        if (GetMenuStringW(bar, MENU_RECORDING_MARK, text, 64, MF_BYCOMMAND) <= 0)
            return L"";
        return text;
    };
    EXPECT_EQ(mark(), L"");
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::string path = Utf8_From_Wide(folder) + "mark-test-" + std::to_string(GetCurrentProcessId()) + ".csv";
    ASSERT_TRUE(window->Program().Start_Recording(path, Readings_File::Open_Mode::REPLACE));
    EXPECT_EQ(mark(), Wide_From_Utf8(RECORDING_MARK_TEXT));
    EXPECT_EQ(GetMenuItemCount(bar), items + 1);
    Tick();
    EXPECT_EQ(GetMenuItemCount(bar), items + 1) << "one mark, however often the menu is brought up to date";
    window->Program().Stop_Recording();
    EXPECT_EQ(mark(), L"");
    EXPECT_EQ(GetMenuItemCount(bar), items);
    DeleteFileW(Wide_From_Utf8(path).c_str());
}

// A recording that stops (here one that cannot start) is told on standard
// error too, in one line, as the Linux window tells it.
TEST_F(Win32_Window, ARecordingThatStopsIsToldOnStandardError)
{
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, write_end);
    window->Message_Box = [](HWND, const std::wstring &, const wchar_t *, UINT) { return IDOK; };
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::string path =
        Utf8_From_Wide(folder) + "no-such-folder-" + std::to_string(GetCurrentProcessId()) + "\\run.csv";
    EXPECT_FALSE(window->Program().Start_Recording(path, Readings_File::Open_Mode::REPLACE));
    Pump();
    SetStdHandle(STD_ERROR_HANDLE, saved);
    CloseHandle(write_end);
    std::string told;
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0)
        told.append(chunk, got);
    CloseHandle(read_end);
    std::string line = window->Program().Record_Message();
    ASSERT_FALSE(line.empty());
    std::replace(line.begin(), line.end(), '\n', ' ');
    EXPECT_EQ(told, line + "\n");
}

TEST_F(Win32_Window, EveryControlStandsWhereTheTableSays)
{
    for (const Control_Layout &c : Form_Layout) {
        SCOPED_TRACE(c.name);
        const RECT r = In_Parent(C(c.name));
        EXPECT_EQ(r.left, c.rect.x);
        EXPECT_EQ(r.top, c.rect.y);
        if (c.kind == Control_Kind::LABEL) {
            EXPECT_GT(r.right, r.left);
            continue;
        }
        EXPECT_EQ(r.right - r.left, c.rect.width);
        // A list's open part is a window of its own: this is the closed field.
        EXPECT_EQ(r.bottom - r.top, c.rect.height);
        // Shown with the window: it and each container below the window.
        bool shown = true;
        for (HWND w = C(c.name); w && w != window->Handle(); w = GetParent(w))
            shown = shown && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE);
        EXPECT_EQ(shown, !c.hidden && std::string(c.parent) != "Panel5");
    }
}

TEST_F(Win32_Window, HasTheTableTitleSizeAndFirstPlace)
{
    char title[TITLE_BUFFER_SIZE];
    Build_Title(title);
    EXPECT_EQ(Window_Text(window->Handle()), Wide_From_Latin1(title));
    RECT r;
    GetWindowRect(window->Handle(), &r);
    EXPECT_EQ(r.right - r.left, FORM_WIDTH);
    EXPECT_EQ(r.bottom - r.top, FORM_HEIGHT + GetSystemMetrics(SM_CYMENU));
}

TEST_F(Win32_Window, TabVisitsTheControlsInTheTableOrder)
{
    // The hidden calibration panel's buttons are passed by.
    std::vector<std::string> expected;
    for (const Control_Layout *at : Keyboard_Order())
        if (std::string(at->parent) != "Panel5")
            expected.push_back(at->name);
    auto name_of = [this](HWND hwnd) -> std::string {
        if (hwnd == window->Radio_Button(0) || hwnd == window->Radio_Button(1))
            return "RadioGroup1";
        for (const Control_Layout &c : Form_Layout)
            if (C(c.name) == hwnd)
                return c.name;
        return "?";
    };
    std::vector<std::string> visited;
    HWND at = C("ComboBox1");
    for (size_t k = 0; k < expected.size(); ++k) {
        visited.push_back(name_of(at));
        at = GetNextDlgTabItem(window->Handle(), at, FALSE);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(Win32_Window, LampsAreOwnerDrawnInTheirColour)
{
    window->Show(SW_SHOW);
    window->Show_Lamp(Find_Control("Panel4")->row, CL_LIME);
    window->Show_Lamp(Find_Control("Panel3")->row, CL_RED);
    UpdateWindow(window->Handle());
    RedrawWindow(window->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    auto pixel = [this](const char *name) {
        HDC dc = GetDC(C(name));
        const COLORREF colour = GetPixel(dc, 4, 4);
        ReleaseDC(C(name), dc);
        return colour;
    };
    EXPECT_EQ(pixel("Panel4"), RGB(0, 255, 0));
    EXPECT_EQ(pixel("Panel3"), RGB(255, 0, 0));
    EXPECT_EQ(pixel("Panel2"), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Window_Text(C("Panel4")), L"ENABLED");
}

} // namespace
