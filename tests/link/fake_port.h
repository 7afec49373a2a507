// A recording stand-in for the serial channel behind Link_Port: what the
// link sends piles up in wire, what the device says waits in line. Opening
// empties both, as the real open empties the rings. Free of GoogleTest so
// the fuzzers use it too.
#pragma once

#include "link/port.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct Fake_Port {
    static inline bool open_succeeds = true;
    static inline bool is_open = false;
    static inline std::vector<std::string> opened;
    static inline int releases = 0; // closes that found the port open
    static inline std::vector<uint8_t> wire;
    static inline std::deque<uint8_t> line;
    // Bytes the wire holds before it refuses a frame, as a full queue does.
    static inline size_t room = SIZE_MAX;
    // Bytes sent since the open; how many of them the port takes; whether
    // its far end has hung up.
    static inline uint64_t sent = 0;
    static inline uint64_t takes = UINT64_MAX;
    static inline bool gone = false;
    // Whether the port's driver has sent everything it was given.
    static inline bool drained = true;

    static int32_t Open(const char *name)
    {
        wire.clear();
        line.clear();
        sent = 0;
        gone = false; // a new open has a far end again
        opened.push_back(name);
        is_open = open_succeeds;
        return open_succeeds;
    }
    static void Close()
    {
        if (is_open)
            ++releases;
        is_open = false;
    }
    static int32_t Drain(int) { return is_open && drained; }
    static int32_t Send(const uint8_t *bytes, uint32_t count)
    {
        if (count > room - std::min(room, wire.size()))
            return 0;
        wire.insert(wire.end(), bytes, bytes + count);
        sent += count;
        return 1;
    }
    static Link_Port_Progress Progress() { return {sent, std::min(sent, takes), gone}; }
    static int32_t Receive(uint8_t &byte)
    {
        if (line.empty())
            return 0;
        byte = line.front();
        line.pop_front();
        return 1;
    }

    static void Install()
    {
        open_succeeds = true;
        is_open = false;
        opened.clear();
        releases = 0;
        wire.clear();
        line.clear();
        room = SIZE_MAX;
        sent = 0;
        takes = UINT64_MAX;
        gone = false;
        drained = true;
        Link_Port = {Open, Close, Drain, Send, Receive, Progress};
    }
};

// Everything sent since the last call.
inline std::vector<uint8_t> Take_Tx()
{
    std::vector<uint8_t> out;
    out.swap(Fake_Port::wire);
    return out;
}

inline void Put_Rx(const std::vector<uint8_t> &bytes)
{
    Fake_Port::line.insert(Fake_Port::line.end(), bytes.begin(), bytes.end());
}

inline int32_t Rx_Unread() { return static_cast<int32_t>(Fake_Port::line.size()); }
