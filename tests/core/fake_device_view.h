// A recording stand-in for a front end: keeps what each control shows, by
// the window's control numbers, and a log of the calls.
#pragma once

#include "core/device_settings.h"
#include "core/device_view.h"
#include "core/port_names.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Records in maps what a front end would be showing, so that tests can compare controls after a
// run of calls. Device_State counts readings, lamps and settings from 0, and the overrides turn
// those into control numbers. Tests also write to it: the port box and found_port decide which
// port a connect is given.
struct Fake_Device_View : Device_View {
    bool ticks_enabled = false;
    std::map<int, std::string> label{{21, std::string(118, ' ')}, {22, "0"}, {23, "0"}, {33, "xxxxxxxx_x"}};
    std::map<int, std::string> edit{{1, "0.0"}, {2, "0.0"}, {3, "0.0"}, {4, "0.0"}, {5, "0.0"}};
    std::map<int, Lamp_Colour> lamp{{2, CL_BTN_FACE}, {3, CL_BTN_FACE}, {4, CL_BTN_FACE}};
    // Box 1 is the port list; boxes 2 to 7 hold the six list settings, with -1 for no choice.
    std::map<int, int> combo{{1, 3}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, 2}};
    std::map<int, bool> check{{1, true}, {2, true}, {3, false}, {4, true}, {6, false}};
    int radio = 0;
    std::string button = "Connect";
    // Holds only label changes made through Set_Label and display resets; the other controls leave
    // no entry.
    std::vector<std::string> log;
    // Edit1..5 and the lamps as each Status_Shown found them.
    std::vector<std::pair<std::map<int, std::string>, std::map<int, Lamp_Colour>>> status_shown;
    // The name a connect opens for an item past Port_Names.
    std::string found_port;

    void Set_Label(int n, const char *text)
    {
        label[n] = text;
        log.push_back("Label" + std::to_string(n) + "=" + text);
    }

    void Enable_Ticks() override { ticks_enabled = true; }
    void Show_Status_Line(const char *text) override { Set_Label(21, text); }
    void Show_Received(const char *count) override { Set_Label(22, count); }
    void Show_Sent(const char *count) override { Set_Label(23, count); }
    void Show_Revision(const char *text) override { Set_Label(33, text); }
    void Show_Reading(int reading, const char *text) override { edit[reading + 1] = text; }
    void Show_Lamp(int lamp_row, Lamp_Colour colour) override { lamp[lamp_row + 2] = colour; }
    void Show_Setting(int setting, int index) override
    {
        // There is no box 5 among the switches, so the fifth switch lands on box 6.
        const int boxes[SWITCH_COUNT] = {1, 2, 3, 4, 6};
        // Settings run lists first, then switches, then the fuse type, and the tests must keep
        // that order. Setting 0 goes to combo 2 and setting 5 to combo 7; a switch is ticked only
        // by index 1, so -1 clears it.
        if (setting < LIST_SETTING_COUNT)
            combo[2 + setting] = index;
        else if (setting < FUSE_TYPE_SETTING)
            check[boxes[setting - FIRST_SWITCH_SETTING]] = index == 1;
        else
            radio = std::clamp(index, -1, 1);
    }
    void Status_Shown() override { status_shown.push_back({edit, lamp}); }
    void Display_Reset() override
    {
        button = "Connect";
        // Only readings, lamps, the status line and the button are reset; settings, counts and
        // revision stay.
        for (auto &e : edit)
            e.second = "0.0";
        for (auto &l : lamp)
            l.second = CL_BTN_FACE;
        label[21] = "";
        log.push_back("Display_Reset");
    }
    void Show_Connect_Caption() override { button = "Connect"; }
    void Show_Disconnect_Caption() override { button = "Disconnect"; }
    int Port_Item() override { return combo[1]; }
    // The item number is ignored. The pointer belongs to found_port and holds only until that
    // string changes.
    const char *Port_Name(int) override { return found_port.empty() ? nullptr : found_port.c_str(); }
};
