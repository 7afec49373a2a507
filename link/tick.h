// The connection state machine: the body of every Tick, and the Connect
// button's request flags.
#pragma once

#include <cstdint>

#include "link/facts.h"

// Ticks between polls, after 'X' before the close, after 'R'; watchdog load.
constexpr uint32_t PACE_POLL_TICKS = 10;
constexpr uint32_t PACE_EXIT_TICKS = 20;
constexpr uint32_t PACE_READ_SETTINGS_TICKS = 10;
constexpr uint32_t WATCHDOG_TICKS = 100;


// One Tick: countdown, receive, state step, watchdog, open.
void Link_Tick();

// Between two Ticks: takes the bytes that have come and acts on each whole
// frame as the next Tick would, with the same counts, shown values and
// timers, only sooner. Nothing is sent. While the link is not idle (a
// settings request or a close under way) a whole frame waits for the Tick.
void Link_Take_Arrived();

// True when no Tick can change anything until the operator clicks Connect:
// the link is closed with nothing pending, the pacing timer has stopped, no frame is being
// assembled or waits, and the last Tick found no byte on the line. The
// window may then stop its Ticks and start them again on the click.
bool Link_Can_Sleep();

// How many of the coming Ticks can only count the timers down, if nothing
// comes from the line, the port does not hang up and nobody clicks: a
// front end may sleep through them and pass them later. 0 when the next
// Tick may act.
uint32_t Link_Quiet_Ticks();

// What that many quiet Ticks would have done: the timers counted down, the
// line found empty. No more than Link_Quiet_Ticks() answered before them.
void Link_Pass_Quiet_Ticks(uint32_t ticks);

// What a click on BitBtn1 does: sets request flags only.
void Link_Connect_Click();

