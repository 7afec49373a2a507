// Request frames as the window queues them, for comparing with Tx_Ring.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// FD 00 00 payload FE; the tests' payloads hold no byte that needs escaping.
inline Bytes Frame(const Bytes &payload)
{
    Bytes frame(payload.size() + 4, 0x00);
    frame.front() = 0xFD;
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    frame.back() = 0xFE;
    return frame;
}
