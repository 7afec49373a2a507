/*
 * Holds the link's shared state and the tick timers that pace it. Timer_Start loads a slot,
 * Timer_Countdown runs first in each Tick, and later steps of that Tick ask Timer_Running what has
 * run out.
 */
#include "link/link.h"

#include "link/port.h"
#include "link/view.h"

#include <cstring>

Link_Record Link;
uint8_t read_settings_pending;
int32_t rxd_count;
int32_t txd_count;
Link_View *View;
Link_Drop_Counters Link_Drops;

namespace {
int32_t No_Open(const char *) { return 0; }
void No_Close() {}
int32_t No_Drain(int) { return 0; }
int32_t No_Send(const uint8_t *, uint32_t) { return 0; }
int32_t No_Receive(uint8_t &) { return 0; }
Link_Port_Progress No_Progress() { return {0, 0, false}; }
} // namespace

Link_Port_Ops Link_Port = {No_Open, No_Close, No_Drain, No_Send, No_Receive, No_Progress};

static bool Valid_Slot(int slot) { return slot >= 0 && slot < TIMER_SLOTS; }

// PACE_POLL_TICKS (10) loaded between Ticks is stored as 11; the coming countdown leaves 10, just
// what that Tick would have loaded itself.
void Timer_Start(int slot, uint32_t ticks)
{
    if (!Valid_Slot(slot))
        return;
    // 0 runs until loaded again, between Ticks as at one.
    Link.timer_count[slot] = ticks != 0 && Link.between_ticks ? ticks + 1 : ticks;
    Link.timer_active[slot] = 1;
}

uint8_t Timer_Running(int slot)
{
    return Valid_Slot(slot) ? Link.timer_active[slot] : 0;
}

void Timer_Countdown()
{
    for (int slot = 0; slot < TIMER_SLOTS; ++slot) {
        // A slot loaded with 0 is never counted: it runs until loaded again.
        if (Link.timer_active[slot] && Link.timer_count[slot] != 0) {
            // A load of 10 stops at the tenth countdown, so that same Tick already sees the slot
            // stopped.
            if (--Link.timer_count[slot] == 0)
                Link.timer_active[slot] = 0;
        }
    }
}

void Link_Reset()
{
    std::memset(Link.timer_count, 0, sizeof Link.timer_count);
    std::memset(Link.timer_active, 0, sizeof Link.timer_active);
    Link.conn_state = LINK_IDLE;
    std::memset(Link.rx_frame, 0, sizeof Link.rx_frame);
    std::memset(Link.tx_frame, 0, sizeof Link.tx_frame);
    Link.rx_len = 0;
    Link.rx_complete = 0;
    if (View)
        View->Enable_Ticks();
    read_settings_pending = 0;
    Link.connect_pending = 0;
    Link.connected = 0;
    Link.disconnect_pending = 0;
    // Clears the flag without calling Link_Port.close; status frames handled before the next open
    // count as stale.
    Link.port_open = 0;
    Link.rx_taken = 0;
    Link.status_well_formed = 0;
    Link.between_ticks = 0;
    Link.rx_taken_between = 0;
    Link.disconnect_held = 0;
    Link.rx_left = 0;
}
