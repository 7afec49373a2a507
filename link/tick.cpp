#include "link/tick.h"

#include "link/link.h"
#include "link/protocol.h"
#include "link/receiver.h"
#include "link/response.h"
#include "link/view.h"
#include "link/port.h"

#include <algorithm>

static void Close_Port()
{
    Link_Port.close();
    Link.port_open = 0;
}

static void Send_Command(uint8_t letter)
{
    Send_Frame(&letter, 1);
}

// Acts on a whole frame, as an idle link does. True when there was one.
static bool Frame_Step()
{
    if (!Link.rx_complete)
        return false;
    Handle_Response();
    return true;
}

static void Idle_Step()
{
    // A disconnect asked for while a frame was acted on between Ticks is
    // taken up a Tick later, as if the frame had come at this Tick.
    if (Link.disconnect_pending && !Link.disconnect_held)
        Link.conn_state = LINK_SEND_EXIT;
    Link.disconnect_held = 0;
    Frame_Step();
    if ((Link.connect_pending || Link.connected) && !Timer_Running(TIMER_PACE)) {
        Timer_Start(TIMER_PACE, PACE_POLL_TICKS);
        Send_Command(CMD_POLL);
        // The caption shows the count before this poll: "0" for the first.
        View->Poll_Sent(txd_count);
        ++txd_count;
        if (read_settings_pending) {
            // Overrides a LINK_SEND_EXIT of this Tick; disconnect_pending
            // stays set and is taken up in the next idle Tick.
            Link.conn_state = LINK_READ_SETTINGS;
            read_settings_pending = 0;
        }
    }
}

static void State_Step()
{
    switch (Link.conn_state) {
    case LINK_IDLE:
        Idle_Step();
        break;
    case LINK_SEND_EXIT:
        Send_Command(CMD_EXIT);
        Timer_Start(TIMER_PACE, PACE_EXIT_TICKS);
        Link.conn_state = LINK_CLOSE_WAIT;
        break;
    case LINK_CLOSE_WAIT:
        if (Timer_Running(TIMER_PACE))
            break;
        Close_Port();
        View->Display_Reset();
        View->Show_Connect_Caption();
        Link.connect_pending = 0;
        Link.connected = 0;
        Link.disconnect_pending = 0;
        Link.conn_state = LINK_IDLE;
        break;
    case LINK_READ_SETTINGS:
        Timer_Start(TIMER_PACE, PACE_READ_SETTINGS_TICKS);
        Send_Command(CMD_READ_SETTINGS);
        Link.conn_state = LINK_IDLE;
        break;
    default:
        break;
    }
}

static void Watchdog_Step()
{
    // A port whose far end hung up never brings another status: no use
    // waiting out the watchdog for it.
    if (!Link.connected || (Timer_Running(TIMER_WATCHDOG) && !Link_Port.progress().hung_up))
        return;
    Link.connected = 0;
    Link.connect_pending = 0;
    Close_Port();
    View->Display_Reset();
    // A disconnect under way is over with this close; left running, its
    // close wait would shut a connection the operator opens meanwhile.
    if (Link.conn_state == LINK_SEND_EXIT || Link.conn_state == LINK_CLOSE_WAIT)
        Link.conn_state = LINK_IDLE;
    Link.disconnect_pending = 0;
}

static void Open_Step()
{
    if (!Link.connect_pending || Link.connected)
        return;
    const char *name = View->Port_To_Open();
    const bool opened = name != nullptr && Link_Port.open(name);
    if (opened) {
        Timer_Start(TIMER_WATCHDOG, WATCHDOG_TICKS);
        View->Open_Status(Open_Outcome::CONNECTED);
        View->Show_Disconnect_Caption();
        Link.connected = 1;
        Link.port_open = 1;
        View->Open_Result(true);
    } else {
        View->Open_Status(Open_Outcome::FAILED);
        // Without a name nothing was opened, so there is no reason to add.
        if (name != nullptr)
            View->Open_Result(false);
        View->Show_Connect_Caption();
    }
    Link.connect_pending = 0;
}

void Link_Tick()
{
    Timer_Countdown();
    Frame_Receive();
    Link.rx_taken |= Link.rx_taken_between;
    Link.rx_taken_between = 0;
    State_Step();
    Watchdog_Step();
    Open_Step();
}

void Link_Take_Arrived()
{
    // A pass per whole frame; it ends with the first that finds none.
    // rx_taken keeps saying what the last Tick found; the next says this.
    const uint8_t taken_at_tick = Link.rx_taken;
    const uint8_t disconnect_before = Link.disconnect_pending;
    Link.between_ticks = 1;
    bool handled;
    do {
        Frame_Receive();
        Link.rx_taken_between |= Link.rx_taken;
        handled = Link.conn_state == LINK_IDLE && Frame_Step();
    } while (handled);
    Link.between_ticks = 0;
    Link.rx_taken = taken_at_tick;
    if (Link.disconnect_pending && !disconnect_before)
        Link.disconnect_held = 1;
}

bool Link_Can_Sleep()
{
    if (Link.connect_pending || Link.connected || Link.disconnect_pending || Link.port_open ||
        Link.conn_state != LINK_IDLE || Link.rx_len != 0 || Link.rx_complete || Link.rx_taken || Link.rx_left)
        return false;
    // The watchdog and the frame time-out matter only while connected or
    // collecting, and both are loaded afresh before they are next looked at.
    return !Timer_Running(TIMER_PACE);
}

uint32_t Link_Quiet_Ticks()
{
    // Only the connected stretch between two polls is foreseen: there the
    // pacing timer and the watchdog both run, and the first of them to run
    // out ends it.
    if (!Link.connected || !Link.port_open || Link.connect_pending || Link.disconnect_pending ||
        Link.disconnect_held || Link.conn_state != LINK_IDLE || Link.rx_len != 0 || Link.rx_complete ||
        Link.rx_left || !Timer_Running(TIMER_PACE) || !Timer_Running(TIMER_WATCHDOG) ||
        Link_Port.progress().hung_up)
        return 0;
    // With no frame open, the frame timer running out changes nothing. A
    // slot loaded with 0 never runs out.
    uint32_t first_out = UINT32_MAX;
    for (int slot : {TIMER_PACE, TIMER_WATCHDOG})
        if (Link.timer_count[slot] != 0)
            first_out = std::min(first_out, Link.timer_count[slot]);
    return first_out == UINT32_MAX ? 0 : first_out - 1;
}

void Link_Pass_Quiet_Ticks(uint32_t ticks)
{
    // Each as Link_Tick with nothing on the line.
    for (uint32_t t = 0; t < ticks; ++t) {
        Timer_Countdown();
        Link.rx_taken = Link.rx_taken_between;
        Link.rx_taken_between = 0;
        Link.rx_left = 0;
    }
}

void Link_Connect_Click()
{
    if (Link.connect_pending || Link.connected) {
        Link.disconnect_pending = 1;
    } else {
        Link.connect_pending = 1;
        read_settings_pending = 1;
    }
}
