// A serial backend for tests that plays a script instead of talking to a
// device: short writes, would-block, hang-ups and failures on call, a refused
// line setting, a wake object that cannot be made. Linked in place of
// serial_posix.cpp; the test thread writes the script, the workers play it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/serial_port.h"

struct Script_Write {
    Io_Status status;
    uint32_t most = UINT32_MAX; // for DONE: bytes the port takes at most
};

struct Script_Read {
    Io_Status status;
    std::vector<uint8_t> bytes; // for DONE
};

namespace Script {

// Back to a port that opens, takes every write whole and has nothing to read.
void Reset();

void Fail_Open(Port_Error_Kind kind, int error_number);
void Refuse_Line_Settings();
void Fail_Wake_Create();

// Played in order, one per call; once used up, writes take everything and
// reads would block.
void Writes(std::vector<Script_Write> steps);
void Reads(std::vector<Script_Read> steps);
// Waits for input that end as if a signal had interrupted them.
void Interrupted_Waits(int count);
// The far end hangs up once the port has taken count whole frames whose
// command letter is one of letters: the write that holds the last of them
// takes it and no more; from then on writes, reads and waits say GONE.
void Hang_Up_After(int count, const char *letters);
// The count-th frame whose command letter is one of letters fails: the
// port takes it but for its last byte, and the next write fails outright
// (an I/O error, no hang-up); writes after that go through.
void Fail_Write_At(int count, const char *letters);
// Waits for input end only on input or the wake, whatever their time
// limit (a hang guard of a few seconds aside), and are counted by how
// they ended.
void Hold_Waits();

// What the port took, in order.
std::vector<uint8_t> Written();
// The port has hung up (Hang_Up_After ran out).
bool Gone();
struct Calls {
    int opens, closes, reads, writes, input_waits, wake_creates, wake_closes;
    int waits_woken, waits_timed_out; // held waits only
};
Calls Counted();

} // namespace Script
