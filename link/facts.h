// Facts of the wire about settings that the link needs to read a 'U' frame:
// how many index bytes it holds and what its settings byte's bits mean.
// What each setting is called and lists is the core's.
#pragma once

#include <cstdint>

// The index bytes of a 'U' frame, one per 'I' setting.
constexpr int SETTING_LIST_COUNT = 6;

// The settings byte of a 'U' frame: bit k holds item 5 + k; the last bit
// (item 10) is the fuse type, 1 for "Slow Blow".
constexpr int SWITCH_COUNT = 5;
constexpr uint8_t SWITCH_BIT_FUSE_SLOW = 0x20;
constexpr uint8_t SETTINGS_BYTE_MASK = 0x3F;
