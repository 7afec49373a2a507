// What the device link tells the program, as values: each frame it takes
// in, the counts, the open's outcome and the button's caption. The core's
// Device_State is the one view; tests hand in a recording fake, so the
// Tick runs without any toolkit.
#pragma once

#include <cstdint>

#include "link/facts.h"
#include "link/protocol.h"

// A number as the booster sends it: whole units and a tenths byte.
struct Wire_Tenths {
    uint8_t whole = 0;
    uint8_t tenths = 0;
};

// A 'B' frame: its five tenths pairs in frame order (input voltage, output
// voltage, output current, peak current, average current), the status
// byte's lamps, and whether the frame is whole.
constexpr int STATUS_PAIR_COUNT = 5;
struct Status_Report {
    Wire_Tenths pairs[STATUS_PAIR_COUNT];
    bool input_low;
    bool current_high;
    bool enabled;
    // Its length, FRAME_END in place and every tenths byte 0 to 9.
    bool well_formed;
};

// A 'U' frame: the list indexes (setting 1 first), the switches (bit k of
// the settings byte), the fuse type, peak and average current and the
// revision up to its first zero byte or FRAME_END.
struct Settings_Report {
    uint8_t indexes[SETTING_LIST_COUNT];
    bool switches[SWITCH_COUNT];
    bool fuse_slow;
    Wire_Tenths peak;
    Wire_Tenths average;
    char revision[REVISION_LENGTH + 1];
};

enum class Open_Outcome : uint8_t { CONNECTED, FAILED };

class Link_View {
public:
    virtual ~Link_View() = default;

    // Timer1.Enabled = true: the Ticks begin.
    virtual void Enable_Ticks() = 0;

    // A frame handled; received is the count shown beside RXd with it (the
    // frames before this one).
    virtual void Status_Came(const Status_Report &frame, int32_t received) = 0;
    virtual void Settings_Came(const Settings_Report &frame) = 0;
    // A poll went out; sent is the count shown beside TXd (the polls before).
    virtual void Poll_Sent(int32_t sent) = 0;

    // At a connect: the port to open, nullptr for none.
    virtual const char *Port_To_Open() = 0;
    // The status line after an open: "Connected" or "Failed to Connect".
    virtual void Open_Status(Open_Outcome outcome) = 0;
    // After every Comm_Open of a connect, once the status line says how it
    // went: the front end may add why it failed, or remember the port.
    virtual void Open_Result(bool opened) = 0;

    virtual void Display_Reset() = 0;
    virtual void Show_Connect_Caption() = 0;
    virtual void Show_Disconnect_Caption() = 0;
};

// The one view of the program; null until the session (or a test) sets it.
extern Link_View *View;
