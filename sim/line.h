// The simulator's side of the serial line: assembling requests from bytes,
// the faults it can put on its answers, and the paced output queue.
#pragma once

#include "sim/device.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>

// Assembles request frames: FD 00 00 <escaped payload> FE. A frame with a
// wrong header, an escape at its end, no letter or too many bytes is dropped;
// an FD inside a frame starts a new one.
class Request_Parser {
public:
    static constexpr size_t MAX_FRAME = 64;

    // True when b completed a good request; its payload is then in Payload().
    bool Feed(uint8_t b);
    const Sim_Bytes &Payload() const { return payload; }
    unsigned Dropped() const { return dropped; }
    void Reset();

private:
    bool Finish();

    bool in_frame = false;
    Sim_Bytes raw;     // bytes after FD, before FE
    Sim_Bytes payload;
    unsigned dropped = 0;
};

struct Fault_Options {
    double noise_rate = 0; // chance of random bytes before an answer
    double drop_rate = 0;  // chance that an answer is not sent
};

class Line_Faults {
public:
    static constexpr int MAX_NOISE = 8;

    Line_Faults(const Fault_Options &options, uint32_t seed) : options(options), rng(seed) {}

    // What goes on the line for one answer: nothing when dropped, else the
    // answer, maybe behind a burst of random bytes.
    Sim_Bytes Shape(const Sim_Bytes &answer);

private:
    double Uniform();

    Fault_Options options;
    std::mt19937 rng;
};

// Bytes waiting for the line, each with the time it may go; with a byte
// delay every byte goes that long after the one before it.
class Output_Queue {
public:
    Output_Queue(int byte_delay_ms, size_t capacity) : delay_ms(byte_delay_ms), capacity(capacity) {}

    // False, queueing nothing, when the bytes do not fit.
    bool Push(const Sim_Bytes &bytes, int64_t now_ms);
    // Takes out the bytes due at now_ms, at most max.
    Sim_Bytes Take_Due(int64_t now_ms, size_t max = SIZE_MAX);
    // Puts bytes that could not be written back in front, due at once.
    void Put_Back(const Sim_Bytes &bytes, int64_t now_ms);
    // Time the first byte is due; -1 when empty.
    int64_t Next_Due_Ms() const { return queue.empty() ? -1 : queue.front().due_ms; }
    size_t Size() const { return queue.size(); }
    void Clear() { queue.clear(); }

private:
    struct Entry {
        uint8_t byte;
        int64_t due_ms;
    };
    int delay_ms;
    size_t capacity;
    std::deque<Entry> queue;
};
