// The settings a 'U' frame reports and a front end shows: the six lists, the
// five switches and the fuse type, each held as an index into its entries.
// Each setting is one row of Settings_Table: the settings file, the command
// line, both windows' controls and the simulator's store all come from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "link/facts.h"
#include "link/protocol.h"

enum class Setting_Kind : uint8_t {
    LIST,   // 'I' number index
    SWITCH, // 'Z' number for index 1, 'Y' number for index 0
};

struct Setting_Info {
    const char *key;   // field name in a settings file and the simulator's store
    const char *title; // as the window labels it
    std::span<const char *const> entries;
    Setting_Kind kind;
    uint8_t number; // the setting of 'I', or the item of 'Y' and 'Z'
};

// The lists of 'I' settings 1 to 6, index 0 first.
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
inline constexpr const char *Switch_States[] = {"Off", "On"};
inline constexpr const char *Fuse_Types[] = {"Fast Blow", "Slow Blow"};

// The order is that of the 'U' frame: the six index bytes, then the bits
// of its settings byte.
inline constexpr Setting_Info Settings_Table[] = {
    {"current_limit", "Current Limit (Amps)", Current_Limit_Entries, Setting_Kind::LIST, SETTING_CURRENT_LIMIT},
    {"input_low_limit", "Input Low Limit (Volts)", Input_Low_Entries, Setting_Kind::LIST, SETTING_INPUT_LOW_LIMIT},
    {"enable_low_limit", "Enable Low Limit (Volts)", Enable_Low_Entries, Setting_Kind::LIST, SETTING_ENABLE_LOW_LIMIT},
    {"enable_high_limit", "Enable High Limit (Volts)", Enable_High_Entries, Setting_Kind::LIST,
     SETTING_ENABLE_HIGH_LIMIT},
    {"ignition_hold_time", "Ignition Hold Time (Minutes)", Ignition_Hold_Entries, Setting_Kind::LIST,
     SETTING_IGNITION_HOLD},
    {"slow_blow_time", "Slow Blow Time", Slow_Blow_Entries, Setting_Kind::LIST, SETTING_SLOW_BLOW_TIME},
    {"enable_at_low_limit", "Enable on input at low limit", Switch_States, Setting_Kind::SWITCH,
     ITEM_ENABLE_AT_LOW},
    {"ignition_power", "Power controlled by ignition lead", Switch_States, Setting_Kind::SWITCH,
     ITEM_IGNITION_POWER},
    {"ignition_timer", "Ignition turn off timer enabled", Switch_States, Setting_Kind::SWITCH,
     ITEM_IGNITION_TIMER},
    {"soft_start", "Soft Start Enabled", Switch_States, Setting_Kind::SWITCH, ITEM_SOFT_START},
    {"low_voltage_alarm", "Audible Alarm on low voltage Enabled", Switch_States, Setting_Kind::SWITCH,
     ITEM_LOW_ALARM},
    {"fuse_type", "Electronic Fuse", Fuse_Types, Setting_Kind::SWITCH, ITEM_FUSE_TYPE},
};
constexpr int SETTING_COUNT = static_cast<int>(std::size(Settings_Table));
// The first ones are the 'U' frame's lists, the next its switch bits, the
// last its fuse bit.
constexpr int LIST_SETTING_COUNT = SETTING_LIST_COUNT;
constexpr int FIRST_SWITCH_SETTING = LIST_SETTING_COUNT;
constexpr int FUSE_TYPE_SETTING = FIRST_SWITCH_SETTING + SWITCH_COUNT;
static_assert(SETTING_COUNT == FUSE_TYPE_SETTING + 1, "a 'U' frame holds every setting");

// One index per setting of Settings_Table; -1 where nothing is shown.
using Device_Settings = std::array<int, SETTING_COUNT>;
// Every setting unknown.
constexpr Device_Settings No_Settings()
{
    Device_Settings none{};
    none.fill(-1);
    return none;
}

bool Index_In_List(int setting, int index);
// The entry at index, or "(none)" when index is outside the list.
std::string Setting_Text(int setting, int index);

// Queues the frame that the setting's own control sends for index.
void Send_Setting(int setting, int index);
