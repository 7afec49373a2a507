// The settings the core's tests put on the fake device, and the 'U' frame
// that reports them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/device_settings.h"
#include "link/protocol.h"

// As the connect reads them, and as a load file wants them: three differ.
inline const Device_Settings DEVICE = {15, 3, 2, 0, 1, 4, 0, 1, 0, 1, 1, 1};
inline const Device_Settings WANTED = {16, 3, 2, 0, 1, 4, 1, 1, 0, 1, 1, 0};

inline std::vector<uint8_t> Settings_Frame(const Device_Settings &s)
{
    std::vector<uint8_t> frame(27, 0x00);
    frame[0] = FRAME_START;
    frame[3] = RSP_SETTINGS;
    for (int k = 0; k < LIST_SETTING_COUNT; ++k)
        frame[size_t(4 + k)] = static_cast<uint8_t>(s[size_t(k)]);
    for (int bit = 0; bit < 6; ++bit)
        frame[10] |= static_cast<uint8_t>((s[size_t(LIST_SETTING_COUNT + bit)] & 1) << bit);
    frame.back() = FRAME_END;
    return frame;
}
