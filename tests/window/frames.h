// Request frames as the window queues them, for comparing with Tx_Ring.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "link/protocol.h"
#include "core/device_settings.h"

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

// The frames of the operator's commands: an item up ('Z') or down ('Y'), a
// list's choice ('I'), the store ('W'); Then puts two in a row.
inline Bytes Up(uint8_t item) { return Frame({'Z', item}); }
inline Bytes Down(uint8_t item) { return Frame({'Y', item}); }
inline Bytes Select(uint8_t setting, uint8_t index) { return Frame({'I', setting, index}); }
inline Bytes Store() { return Frame({'W'}); }
inline Bytes Then(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 'U' frame reporting these settings.
inline Bytes Settings_Frame(const Device_Settings &s)
{
    Bytes frame(27, 0x00);
    frame[0] = 0xFD;
    frame[3] = RSP_SETTINGS;
    for (int k = 0; k < LIST_SETTING_COUNT; ++k)
        frame[4 + k] = static_cast<uint8_t>(s[k]);
    for (int bit = 0; bit < 6; ++bit)
        frame[10] |= static_cast<uint8_t>((s[LIST_SETTING_COUNT + bit] & 1) << bit);
    const char revision[] = "REV 2";
    std::copy(std::begin(revision), std::end(revision) - 1, frame.begin() + 16);
    frame.back() = 0xFE;
    return frame;
}
