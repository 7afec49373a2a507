// The narrow view the device link writes to. The Qt window implements it;
// tests hand in a recording fake, so the Tick runs without any toolkit.
#pragma once

#include <cstdint>

#include "link/facts.h"

// The controls as the link names them through its view.
constexpr int COMBO_PORT = 1;
constexpr int COMBO_FIRST_SETTING = 2; // ComboBox2 holds setting 1, and on
constexpr int LABEL_SERIAL_STATUS = 21;
constexpr int LABEL_RXD = 22;
constexpr int LABEL_TXD = 23;
constexpr int LABEL_REVISION = 33;
constexpr int EDIT_INPUT_VOLTAGE = 1;
constexpr int EDIT_OUTPUT_VOLTAGE = 2;
constexpr int EDIT_OUTPUT_CURRENT = 3;
constexpr int EDIT_PEAK_CURRENT = 4;
constexpr int EDIT_AVERAGE_CURRENT = 5;
constexpr int PANEL_IN_LOW = 2;
constexpr int PANEL_HI_CURRENT = 3;
constexpr int PANEL_ENABLED = 4;
// The check box of switch bit k.
inline constexpr int Switch_Check_Boxes[SWITCH_COUNT] = {1, 2, 3, 4, 6};

enum Lamp_Colour : uint8_t { CL_BTN_FACE, CL_LIME, CL_RED };

class Link_View {
public:
    virtual ~Link_View() = default;

    // Timer1.Enabled = true: the Ticks begin.
    virtual void Enable_Ticks() = 0;

    // Controls are named by their number: Label21/22/23/33, Edit1..5,
    // Panel2..4 (lamps), ComboBox1..7, CheckBox1..4 and 6.
    virtual void Set_Label_Caption(int label, const char *text) = 0;
    virtual void Set_Edit_Text(int edit, const char *text) = 0;
    virtual void Set_Lamp_Colour(int panel, Lamp_Colour colour) = 0;
    virtual int Combo_Item_Index(int combo) = 0;
    virtual void Set_Combo_Item_Index(int combo, int index) = 0;
    virtual void Set_Check(int box, bool checked) = 0;
    virtual void Set_Radio_Item_Index(int index) = 0;

    // After a settings frame has been put into the controls. Optional: for
    // whoever waits on the device's settings; nothing in the link needs it.
    virtual void Settings_Shown() {}
    // After a status frame's readings and lamps have been put into the
    // controls, once per frame. Optional, like Settings_Shown: for whoever
    // keeps the readings (a recording, a trend).
    virtual void Status_Shown() {}

    virtual void Display_Reset() = 0;
    virtual void Show_Connect_Caption() = 0;
    virtual void Show_Disconnect_Caption() = 0;

    // ComboBox1's items after the ten of Port_Names (the ports found on the
    // system, or named at start): the name to open for item_index, valid
    // until the next call; nullptr when there is none.
    virtual const char *Port_Name(int item_index)
    {
        (void)item_index;
        return nullptr;
    }
    // After every Comm_Open of a connect, once Label21 says "Connected" or
    // "Failed to Connect": the window may add why it failed, or remember
    // the port that opened.
    virtual void Open_Result(bool opened) { (void)opened; }
};

// The one view of the program; null until the window (or a test) sets it.
extern Link_View *View;
