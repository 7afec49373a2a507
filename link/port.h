// What the link needs of a serial port, as a table the program entry fills:
// the link itself links nothing but the standard library, so tests and
// fuzzers drive it with fakes.
#pragma once

#include <cstdint>

// What became of the bytes sent since the open: queued, those send accepted;
// taken, of those the ones the port has written, up to the first it had to
// drop (a frame is on the line once taken reaches its end); hung_up, the far
// end has gone.
struct Link_Port_Progress {
    uint64_t queued;
    uint64_t taken;
    bool hung_up;
};

struct Link_Port_Ops {
    // 1 when the port is open (the rings emptied first), 0 when not.
    int32_t (*open)(const char *port_name);
    // Releases nothing when the port is already closed.
    void (*close)();
    // 1 when everything queued has left the port within timeout_ms; 0 when
    // the time ran out; -1 at once when the port's device is gone.
    int32_t (*drain)(int timeout_ms);
    // Queues one whole frame for the line; 0 when it was refused.
    int32_t (*send)(const uint8_t *bytes, uint32_t count);
    // The bytes from the line come in here, oldest first: 1 with a byte,
    // 0 when none is waiting.
    int32_t (*receive)(uint8_t &byte);
    Link_Port_Progress (*progress)();
};

// Until bound, a port that never opens, receives nothing and drops what is
// sent.
extern Link_Port_Ops Link_Port;
