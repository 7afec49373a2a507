// What a front end shows of the booster, as the core tells it: by reading,
// lamp and setting, each a row of its table, never by a control's number.
// The Qt window, the Win32 window and the command line each implement it;
// tests hand in a recording fake.
#pragma once

#include <cstdint>

enum Lamp_Colour : uint8_t { CL_BTN_FACE, CL_LIME, CL_RED };

class Device_View {
public:
    virtual ~Device_View() = default;

    // Timer1.Enabled = true: the Ticks begin.
    virtual void Enable_Ticks() = 0;

    // Label21, Label22, Label23, Label33. The revision is as the device sent
    // it, one byte a character (Latin-1).
    virtual void Show_Status_Line(const char *text) = 0;
    virtual void Show_Received(const char *count) = 0;
    virtual void Show_Sent(const char *count) = 0;
    virtual void Show_Revision(const char *text) = 0;
    // Row reading of Readings_Table, as the device's tenths ("12.5").
    virtual void Show_Reading(int reading, const char *text) = 0;
    // Row lamp of Lamps_Table.
    virtual void Show_Lamp(int lamp, Lamp_Colour colour) = 0;
    // Row setting of Settings_Table: its control shows index (a list's
    // entry, a switch's 0 or 1, the fuse type's choice).
    virtual void Show_Setting(int setting, int index) = 0;

    // After a settings frame has been shown. Optional: for whoever waits on
    // the device's settings.
    virtual void Settings_Shown() {}
    // After a status frame's readings and lamps have been shown, once per
    // frame. Optional: for whoever keeps the readings.
    virtual void Status_Shown() {}

    virtual void Display_Reset() = 0;
    virtual void Show_Connect_Caption() = 0;
    virtual void Show_Disconnect_Caption() = 0;

    // The operator's port: ComboBox1's item index; items from
    // PORT_NAME_COUNT on are the ports found on the system, named by
    // Port_Name (valid until the next call; nullptr for none).
    virtual int Port_Item() = 0;
    virtual const char *Port_Name(int item_index)
    {
        (void)item_index;
        return nullptr;
    }
    // After every open of a connect, once the status line says how it went:
    // the front end may add why it failed, or remember the port.
    virtual void Open_Result(bool opened) { (void)opened; }
};

// A front end with no controls to draw (the command line, a gateway): the
// values live in Device_State, so the display calls do nothing.
class Headless_View : public Device_View {
public:
    void Show_Status_Line(const char *) override {}
    void Show_Received(const char *) override {}
    void Show_Sent(const char *) override {}
    void Show_Revision(const char *) override {}
    void Show_Reading(int, const char *) override {}
    void Show_Lamp(int, Lamp_Colour) override {}
    void Display_Reset() override {}
    void Show_Connect_Caption() override {}
    void Show_Disconnect_Caption() override {}
};
