// Facts of the wire that the link, the window and the simulator share: port
// names, the six setting lists and the switch bits of a 'U' frame.
#pragma once

#include <cstdint>
#include <iterator>

// ComboBox1's items, in order; the link opens the entry at its item index.
constexpr int PORT_NAME_COUNT = 10;
inline constexpr const char *Port_Names[PORT_NAME_COUNT] = {"NONE", "COM1", "COM2", "COM3", "COM4",
                                                            "COM5", "COM6", "COM7", "COM8", "COM9"};
constexpr int INITIAL_PORT_INDEX = 3; // "COM3"

// The lists of 'I' settings 1 to 6 (ComboBox2 to ComboBox7), index 0 first.
inline constexpr const char *Current_Limit_Entries[] = {
    "5.0",  "6.0",  "7.0",  "8.0",  "9.0",  "10.0", "11.0", "12.0", "13.0",
    "14.0", "15.0", "16.0", "17.0", "18.0", "19.0", "20.0", "21.0", "22.0",
    "23.0", "24.0", "25.0", "26.0", "27.0", "28.0", "29.0", "30.0"};
inline constexpr const char *Input_Low_Entries[] = {"9.5", "10.0", "10.5", "11.0", "11.5", "12.0", "12.5", "13.0"};
inline constexpr const char *Enable_Low_Entries[] = {"10.5", "11.0", "11.5", "12.0", "12.5", "13.0"};
inline constexpr const char *Enable_High_Entries[] = {"12.0", "12.5", "13.0", "13.5", "14.0"};
inline constexpr const char *Ignition_Hold_Entries[] = {"5", "10", "15", "30", "45", "60", "120", "240"};
inline constexpr const char *Slow_Blow_Entries[] = {"100Ms", "200Ms", "300Ms", "400Ms", "500Ms",
                                                    "600Ms", "700Ms", "800Ms", "900Ms", "1Sec"};

struct Setting_List {
    const char *const *entries;
    uint8_t size;
};

constexpr int SETTING_LIST_COUNT = 6;
// Indexed by setting number - 1.
inline constexpr Setting_List Setting_Lists[SETTING_LIST_COUNT] = {
    {Current_Limit_Entries, static_cast<uint8_t>(std::size(Current_Limit_Entries))},
    {Input_Low_Entries, static_cast<uint8_t>(std::size(Input_Low_Entries))},
    {Enable_Low_Entries, static_cast<uint8_t>(std::size(Enable_Low_Entries))},
    {Enable_High_Entries, static_cast<uint8_t>(std::size(Enable_High_Entries))},
    {Ignition_Hold_Entries, static_cast<uint8_t>(std::size(Ignition_Hold_Entries))},
    {Slow_Blow_Entries, static_cast<uint8_t>(std::size(Slow_Blow_Entries))},
};

// The settings byte of a 'U' frame: bit k holds item 5 + k; the last bit
// (item 10) is the fuse type, 1 for "Slow Blow".
constexpr int SWITCH_COUNT = 5;
constexpr uint8_t SWITCH_BIT_FUSE_SLOW = 0x20;
constexpr uint8_t SETTINGS_BYTE_MASK = 0x3F;
