// A recording stand-in for the window: keeps what each control shows and a
// log of the calls, so tests can drive the Tick without any toolkit.
#pragma once

#include "link/view.h"

#include <map>
#include <string>
#include <vector>

struct Fake_View : Link_View {
    bool ticks_enabled = false;
    std::map<int, std::string> label{{21, std::string(118, ' ')}, {22, "0"}, {23, "0"}, {33, "xxxxxxxx_x"}};
    std::map<int, std::string> edit{{1, "0.0"}, {2, "0.0"}, {3, "0.0"}, {4, "0.0"}, {5, "0.0"}};
    std::map<int, Lamp_Colour> lamp{{2, CL_BTN_FACE}, {3, CL_BTN_FACE}, {4, CL_BTN_FACE}};
    std::map<int, int> combo{{1, 3}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, 2}};
    std::map<int, bool> check{{1, true}, {2, true}, {3, false}, {4, true}, {6, false}};
    int radio = 0;
    std::string button = "Connect";
    std::vector<std::string> log;
    // Edit1..5 and the lamps as each Status_Shown found them.
    std::vector<std::pair<std::map<int, std::string>, std::map<int, Lamp_Colour>>> status_shown;

    void Enable_Ticks() override { ticks_enabled = true; }
    void Set_Label_Caption(int n, const char *text) override
    {
        label[n] = text;
        log.push_back("Label" + std::to_string(n) + "=" + text);
    }
    void Set_Edit_Text(int n, const char *text) override { edit[n] = text; }
    void Set_Lamp_Colour(int n, Lamp_Colour c) override { lamp[n] = c; }
    int Combo_Item_Index(int n) override { return combo[n]; }
    void Set_Combo_Item_Index(int n, int index) override { combo[n] = index; }
    void Set_Check(int n, bool checked) override { check[n] = checked; }
    void Set_Radio_Item_Index(int index) override { radio = index < -1 ? -1 : index > 1 ? 1 : index; }
    void Status_Shown() override { status_shown.push_back({edit, lamp}); }
    void Display_Reset() override
    {
        button = "Connect";
        for (auto &e : edit)
            e.second = "0.0";
        for (auto &l : lamp)
            l.second = CL_BTN_FACE;
        label[21] = "";
        log.push_back("Display_Reset");
    }
    void Show_Connect_Caption() override { button = "Connect"; }
    void Show_Disconnect_Caption() override { button = "Disconnect"; }
};
