// The Win32 window against the Linux simulator on a pseudo-terminal that
// with_sim.sh links into the wine prefix as COM3, driven in this process
// with the messages the controls get from a hand. Its own SetTimer runs the
// Tick; each wait is for an outcome, bounded, never a timing under test.
// What reached the booster is read from the simulator's request log.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/settings_file.h"
#include "link/link.h"
#include "link/protocol.h"
#include "tests/windows/wait.h"
#include "win32/main_window.h"

namespace {

using namespace std::chrono_literals;

// Runs the window's messages, its Tick's timer too, until done or the limit.
bool Wait_Until(const std::function<bool()> &done, std::chrono::milliseconds limit = 15s)
{
    return ::Wait_Until(
        done,
        [] {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        },
        limit);
}

// The simulator's log, a Linux path, as this Windows process reaches it.
std::string Log_Path()
{
    const char *log = std::getenv("DORIRIVI_SIM_LOG");
    std::string path = std::string("Z:") + (log ? log : "");
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The requests the simulator has read, as hex payloads ("57", "49 06 09"),
// but its polls ('A') and settings requests ('R').
std::vector<std::string> Requests()
{
    std::ifstream in(Log_Path());
    std::vector<std::string> requests;
    std::string line;
    const std::string mark = "doririvi-sim: rx ";
    while (std::getline(in, line))
        if (line.rfind(mark, 0) == 0) {
            const std::string payload = line.substr(mark.size());
            if (payload != "41" && payload != "52")
                requests.push_back(payload);
        }
    return requests;
}

class Win32_Sim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DORIRIVI_SIM_LOG"), nullptr) << "run through with_sim.sh";
        Bind_Link_To_Channel();
        window = std::make_unique<Main_Window>(GetModuleHandleW(nullptr));
        window->Message_Box = [this](HWND, const std::wstring &text, const wchar_t *, UINT) {
            boxes.push_back(text);
            return IDOK;
        };
        seen = Requests().size();
    }

    void TearDown() override
    {
        if (IsWindow(window->Handle()))
            SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
        window.reset();
    }

    HWND C(const char *name) const { return window->Control(name); }
    std::wstring Text(const char *name) const { return Window_Text(C(name)); }

    void Connect()
    {
        ASSERT_EQ(SendMessageW(C("ComboBox1"), CB_GETCURSEL, 0, 0), INITIAL_PORT_INDEX) << "COM3";
        SendMessageW(C("BitBtn1"), BM_CLICK, 0, 0);
        ASSERT_TRUE(Wait_Until([&] { return window->Program().Settings_Read() && Text("Edit2") != L"0.0"; }))
            << "Label21: " << Utf8_From_Wide(Text("Label21")) << " / " << Utf8_From_Wide(window->Label21_Tooltip());
        EXPECT_EQ(Text("Label21"), L"Connected");
        EXPECT_EQ(Text("BitBtn1"), L"Disconnect");
    }

    // The requests since the test began.
    std::vector<std::string> New_Requests() const
    {
        std::vector<std::string> all = Requests();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())),
                                        all.end());
    }

    bool Requests_Become(const std::vector<std::string> &expected)
    {
        return Wait_Until([&] { return New_Requests().size() >= expected.size(); }) && New_Requests() == expected;
    }

    std::unique_ptr<Main_Window> window;
    std::vector<std::wstring> boxes;
    size_t seen = 0;
};

TEST_F(Win32_Sim, ConnectShowsTheBoostersReadingsLampsAndSettings)
{
    // Shown for its pixels; the others need none, and wine waits 2 s at the
    // end for a window manager to let a shown window go.
    window->Show(SW_SHOW);
    Connect();
    // Output on: ENABLED lit, its pixels lime.
    ASSERT_TRUE(Wait_Until([&] { return window->Lamp_Colour_Shown(Find_Control("Panel4")->row) == RGB(0, 255, 0); }));
    RedrawWindow(window->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(C("Panel4"));
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 255, 0));
    ReleaseDC(C("Panel4"), dc);
    // The readings as the device sends them: tenths.
    for (const char *edit : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"}) {
        const std::wstring text = Text(edit);
        EXPECT_EQ(text.find(L'.'), text.size() - 2) << edit << ": " << Utf8_From_Wide(text);
    }
    const double input = _wtof(Text("Edit1").c_str());
    EXPECT_GT(input, 9.0);
    EXPECT_LT(input, 14.0);
    EXPECT_NE(Text("Label33"), L"xxxxxxxx_x");
    // The controls show the settings the device holds.
    const Device_Settings &held = window->Program().State().Settings();
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const Control_Layout *c = Setting_Control(s);
        if (c->kind == Control_Kind::COMBO_DROPDOWN) {
            EXPECT_EQ(SendMessageW(C(c->name), CB_GETCURSEL, 0, 0), held[s]) << c->name;
            EXPECT_GE(held[s], 0) << c->name;
        } else if (c->kind == Control_Kind::CHECKBOX) {
            EXPECT_EQ(SendMessageW(C(c->name), BM_GETCHECK, 0, 0) == BST_CHECKED, held[s] == 1) << c->name;
        }
    }
    // The simulator's fuse is slow-blow.
    EXPECT_EQ(SendMessageW(window->Radio_Button(1), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Win32_Sim, OperatorActionsReachTheBoosterInOrder)
{
    Connect();
    seen = Requests().size();
    SendMessageW(C("BitBtn10"), BM_CLICK, 0, 0);
    HWND box = C("ComboBox7");
    SendMessageW(box, CB_SETCURSEL, 9, 0);
    SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    SendMessageW(C("CheckBox4"), BM_CLICK, 0, 0);
    const bool soft_start = SendMessageW(C("CheckBox4"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(C("BitBtn2"), BM_CLICK, 0, 0);
    EXPECT_TRUE(Requests_Become({"5A 0B", "49 06 09", soft_start ? "5A 08" : "59 08", "57"}));
}

TEST_F(Win32_Sim, DisconnectEndsTheSessionAndTheTicks)
{
    Connect();
    seen = Requests().size();
    SendMessageW(C("BitBtn1"), BM_CLICK, 0, 0);
    ASSERT_TRUE(Wait_Until([&] { return Text("BitBtn1") == L"Connect" && !window->Ticking(); }));
    EXPECT_EQ(Text("Edit1"), L"0.0");
    EXPECT_EQ(window->Lamp_Colour_Shown(Find_Control("Panel4")->row), GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(Requests_Become({"58"}));
}

TEST_F(Win32_Sim, CloseStoresWhatTheDeviceHolds)
{
    Connect();
    seen = Requests().size();
    SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window->Handle()));
    EXPECT_TRUE(Requests_Become({"57"}));
}

TEST_F(Win32_Sim, ALoadedFileGoesOutAndIsReadBack)
{
    Connect();
    Settings_File file;
    file.settings = window->Program().State().Settings();
    file.settings[0] = file.settings[0] == 10 ? 11 : 10;           // current limit
    file.settings[LIST_SETTING_COUNT - 1] = 4;                      // slow-blow time
    file.settings[LIST_SETTING_COUNT + 2] ^= 1;                     // ignition timer
    file.device_revision = "test";
    file.saved = std::chrono::system_clock::now();
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"doririvi-win32-load.json";
    std::string error;
    ASSERT_TRUE(Write_Settings_File(Utf8_From_Wide(path), file, error)) << error;
    window->Load_Settings_From(path, false);
    ASSERT_TRUE(Wait_Until([&] { return !window->Program().Applying_Settings() && !boxes.empty(); }));
    EXPECT_EQ(window->Program().Last_Apply().outcome, Apply_Outcome::APPLIED) << Utf8_From_Wide(boxes.back());
    EXPECT_EQ(boxes.back(), Wide_From_Utf8(window->Program().Apply_Message()));
    EXPECT_EQ(SendMessageW(C("ComboBox2"), CB_GETCURSEL, 0, 0), file.settings[0]);
    EXPECT_EQ(SendMessageW(C("ComboBox7"), CB_GETCURSEL, 0, 0), 4);
    DeleteFileW(path.c_str());
}

} // namespace

namespace {

// Against a simulator that stops answering a second into each session
// (--silent-after 1, from CMake).
using Win32_Sim_Silent = Win32_Sim;

TEST_F(Win32_Sim_Silent, TheWatchdogDropsTheLinkAndSaysWhy)
{
    Connect();
    ASSERT_TRUE(Wait_Until([&] { return Text("BitBtn1") == L"Connect"; }, 20s));
    EXPECT_EQ(window->Label21_Tooltip().rfind(L"Link lost at ", 0), 0u) << Utf8_From_Wide(window->Label21_Tooltip());
    EXPECT_NE(window->Label21_Tooltip().find(L"no status from the booster for 5 s"), std::wstring::npos)
        << Utf8_From_Wide(window->Label21_Tooltip());
    EXPECT_EQ(Text("Edit1"), L"0.0");
}

} // namespace
