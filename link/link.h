// The device-link record, its tick timers and the globals beside it.
// Everything here belongs to the window's thread alone.
#pragma once

#include <cstdint>

constexpr int TIMER_SLOTS = 6;
constexpr int TIMER_FRAME = 1;
constexpr int TIMER_PACE = 2;
constexpr int TIMER_WATCHDOG = 3;

constexpr uint8_t LINK_IDLE = 0;
constexpr uint8_t LINK_SEND_EXIT = 1;
constexpr uint8_t LINK_CLOSE_WAIT = 2;
constexpr uint8_t LINK_READ_SETTINGS = 3;

constexpr int FRAME_BUFFER_SIZE = 64;

struct Link_Record {
    uint32_t timer_count[TIMER_SLOTS];
    uint8_t timer_active[TIMER_SLOTS];
    uint8_t conn_state;
    uint8_t rx_frame[FRAME_BUFFER_SIZE];
    uint8_t tx_frame[FRAME_BUFFER_SIZE];
    uint8_t rx_len;
    uint8_t rx_complete;
    uint8_t connect_pending;
    uint8_t connected;
    uint8_t disconnect_pending;
    // 1 between a successful open and the next close: frames handled while
    // no port is open are leftovers and must not mark the link up.
    uint8_t port_open;
    // 1 when the last receive step took a byte off the line.
    uint8_t rx_taken;
    // 1 when the status frame being shown is whole: its length, FRAME_END
    // in place and every tenths byte a digit. Two frames joined by a ring
    // that overflowed mid-frame are shown as ever, but are no reading.
    uint8_t status_well_formed;
    // 1 while the link acts on bytes between two Ticks (Link_Take_Arrived):
    // a timer started then is loaded one more, for the coming Tick's
    // countdown comes before the Tick that would have started it.
    uint8_t between_ticks;
    // 1 when Link_Take_Arrived took a byte since the last Tick: that Tick's
    // rx_taken counts it, as if the Tick had taken it.
    uint8_t rx_taken_between;
    // 1 when a disconnect was asked for while Link_Take_Arrived acted on a
    // frame: the next idle step leaves it for the Tick after, as it would
    // had that Tick acted on the frame.
    uint8_t disconnect_held;
    // 1 when the last receive step stopped before the port ran dry (a frame
    // whole or the buffer full): bytes may still wait for the next.
    uint8_t rx_left;
};

// What the link dropped without a word to the operator, for diagnosis.
// Like rxd_count, never reset during the run.
struct Link_Drop_Counters {
    uint32_t frame_timeouts;  // partial frames whose rest never came
    uint32_t frame_overflows; // 64 bytes without FRAME_END
    uint32_t short_frames;    // too short for their letter's fields
    uint32_t stale_status;    // status frames handled with no port open
    uint32_t unknown_frames;  // neither 'B' nor 'U'
    uint32_t malformed_status; // shown, but kept out of every reading
};

extern Link_Record Link;
extern Link_Drop_Counters Link_Drops;
extern uint8_t read_settings_pending;
extern int32_t rxd_count;
extern int32_t txd_count;

void Timer_Start(int slot, uint32_t ticks);
uint8_t Timer_Running(int slot);
void Timer_Countdown();
void Link_Reset();
