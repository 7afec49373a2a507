// The connection state machine: the body of every Tick, and the Connect
// button's request flags.
#pragma once

#include <cstdint>

// Ticks between polls, after 'X' before the close, after 'R'; watchdog load.
constexpr uint32_t PACE_POLL_TICKS = 10;
constexpr uint32_t PACE_EXIT_TICKS = 20;
constexpr uint32_t PACE_READ_SETTINGS_TICKS = 10;
constexpr uint32_t WATCHDOG_TICKS = 100;

constexpr int PORT_NAME_COUNT = 10;
extern const char *const Port_Names[PORT_NAME_COUNT];

// One Tick: countdown, receive, state step, watchdog, open.
void Link_Tick();

// What a click on BitBtn1 does: sets request flags only.
void Link_Connect_Click();

