// Test-side consumer of Tx_Ring and producer helpers, standing in for the
// serial workers.
#pragma once

#include "Comm_Port/channel.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> Take_Tx()
{
    std::vector<uint8_t> out;
    int32_t t = Channel.tx_tail.load(std::memory_order_relaxed);
    const int32_t h = Channel.tx_head.load(std::memory_order_acquire);
    while (t != h) {
        out.push_back(Tx_Ring[t]);
        t = Ring_Next(t);
    }
    // Slots are handed back only after their bytes are copied; the release store keeps that order.
    Channel.tx_tail.store(t, std::memory_order_release);
    return out;
}

inline void Put_Rx(std::vector<uint8_t> bytes)
{
    Rx_Put_Bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline int32_t Rx_Unread()
{
    // Negative once the head has wrapped: head 2 and tail RING_SIZE - 3 give 5 - RING_SIZE,
    // corrected to 5.
    int32_t n = Channel.rx_head.load() - Channel.rx_tail.load();
    return n < 0 ? n + RING_SIZE : n;
}
