// The settings a 'U' frame reports and a front end shows: the six lists, the
// five switches and the fuse type, each held as an index into its entries.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

enum class Setting_Kind : uint8_t {
    LIST,   // 'I' number index
    SWITCH, // 'Z' number for index 1, 'Y' number for index 0
};

struct Setting_Info {
    const char *key;   // field name in a settings file
    const char *title; // as the window labels it
    std::span<const char *const> entries;
    Setting_Kind kind;
    uint8_t number;    // the setting of 'I', or the item of 'Y' and 'Z'
};

constexpr int SETTING_COUNT = 12;
constexpr int LIST_SETTING_COUNT = 6; // the first six; ComboBox2 to ComboBox7
extern const Setting_Info Settings_Table[SETTING_COUNT];

// One index per setting of Settings_Table; -1 where nothing is shown.
using Device_Settings = std::array<int, SETTING_COUNT>;

bool Index_In_List(int setting, int index);
// The entry at index, or "(none)" when index is outside the list.
std::string Setting_Text(int setting, int index);

// Queues the frame that the setting's own control sends for index.
void Send_Setting(int setting, int index);
