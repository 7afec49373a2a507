// A recording stand-in for the program: keeps what each control would show,
// by the window's control numbers, and a log of the calls, so tests can
// drive the Tick without any toolkit.
#pragma once

#include "core/device_view.h"
#include "core/port_names.h"
#include "link/view.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Only label changes made through Set_Label and the display reset reach the log; edits, lamps,
// combos, check boxes and the button change without an entry. The initial values are what a test
// sees before any frame arrives.
struct Fake_View : Link_View {
    bool ticks_enabled = false;
    std::map<int, std::string> label{{21, std::string(118, ' ')}, {22, "0"}, {23, "0"}, {33, "xxxxxxxx_x"}};
    std::map<int, std::string> edit{{1, "0.0"}, {2, "0.0"}, {3, "0.0"}, {4, "0.0"}, {5, "0.0"}};
    std::map<int, Lamp_Colour> lamp{{2, CL_BTN_FACE}, {3, CL_BTN_FACE}, {4, CL_BTN_FACE}};
    // Combo 1 is the port list, read by Port_To_Open; -1 means nothing is selected.
    std::map<int, int> combo{{1, 3}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, 2}};
    std::map<int, bool> check{{1, true}, {2, true}, {3, false}, {4, true}, {6, false}};
    int radio = 0;
    std::string button = "Connect";
    std::vector<std::string> log;
    // Edit1..5 and the lamps as each status frame found them.
    std::vector<std::pair<std::map<int, std::string>, std::map<int, Lamp_Colour>>> status_shown;
    // The name a connect opens for an item past Port_Names.
    std::string found_port;
    // Called after each status frame is shown: what the program may do then.
    std::function<void()> after_status;

    // Tenths are printed as a plain number after the point, so whole 12 and tenths 5 give "12.5".
    static std::string Text(Wire_Tenths pair)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%d.%d", pair.whole, pair.tenths);
        return text;
    }
    void Set_Label(int n, const std::string &text)
    {
        label[n] = text;
        log.push_back("Label" + std::to_string(n) + "=" + text);
    }

    void Enable_Ticks() override { ticks_enabled = true; }
    void Status_Came(const Status_Report &f, int32_t received) override
    {
        Set_Label(22, std::to_string(received));
        lamp[4] = f.enabled ? CL_LIME : CL_BTN_FACE;
        lamp[3] = f.current_high ? CL_RED : CL_BTN_FACE;
        lamp[2] = f.input_low ? CL_RED : CL_BTN_FACE;
        for (int k = 0; k < STATUS_PAIR_COUNT; ++k)
            edit[k + 1] = Text(f.pairs[k]);
        // The maps are copied once every field is updated, so later frames can't alter an earlier
        // snapshot. The callback comes last and sees the finished display.
        status_shown.push_back({edit, lamp});
        if (after_status)
            after_status();
    }
    void Settings_Came(const Settings_Report &f) override
    {
        for (int i = 0; i < SETTING_LIST_COUNT; ++i)
            combo[2 + i] = f.indexes[i];
        // Box numbers skip 5, so a lookup is needed: switch 4 sets check box 6.
        const int boxes[SWITCH_COUNT] = {1, 2, 3, 4, 6};
        for (int bit = 0; bit < SWITCH_COUNT; ++bit)
            check[boxes[bit]] = f.switches[bit];
        radio = f.fuse_slow ? 1 : 0;
        edit[4] = Text(f.peak);
        edit[5] = Text(f.average);
        Set_Label(33, f.revision);
    }
    void Poll_Sent(int32_t sent) override { Set_Label(23, std::to_string(sent)); }
    // With the initial index 3 this yields Port_Names[3]. An index at or past PORT_NAME_COUNT
    // yields found_port, and null if that is empty; a negative index also yields null. The
    // found_port pointer stays valid only while that string is unchanged.
    const char *Port_To_Open() override
    {
        const int index = combo[1];
        return index < 0                  ? nullptr
               : index < PORT_NAME_COUNT ? Port_Names[index]
               : found_port.empty()      ? nullptr
                                         : found_port.c_str();
    }
    void Open_Status(Open_Outcome outcome) override
    {
        Set_Label(21, outcome == Open_Outcome::CONNECTED ? "Connected" : "Failed to Connect");
    }
    void Open_Result(bool) override {}
    // Combos, check boxes, the radio choice and the two frame counts in labels 22 and 23 keep
    // their values.
    void Display_Reset() override
    {
        button = "Connect";
        for (auto &e : edit)
            e.second = "0.0";
        for (auto &l : lamp)
            l.second = CL_BTN_FACE;
        // Written directly, not through Set_Label, so a reset leaves a single log entry.
        label[21] = "";
        log.push_back("Display_Reset");
    }
    void Show_Connect_Caption() override { button = "Connect"; }
    void Show_Disconnect_Caption() override { button = "Disconnect"; }
};
