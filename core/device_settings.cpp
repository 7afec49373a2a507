#include "core/device_settings.h"

#include "link/facts.h"
#include "link/protocol.h"

namespace {
const char *const Switch_States[] = {"Off", "On"};
const char *const Fuse_Types[] = {"Fast Blow", "Slow Blow"};
} // namespace

// The order is that of the 'U' frame: the six index bytes, then the bits
// of its settings byte.
const Setting_Info Settings_Table[SETTING_COUNT] = {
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

bool Index_In_List(int setting, int index)
{
    return index >= 0 && size_t(index) < Settings_Table[setting].entries.size();
}

std::string Setting_Text(int setting, int index)
{
    return Index_In_List(setting, index) ? Settings_Table[setting].entries[size_t(index)] : "(none)";
}

void Send_Setting(int setting, int index)
{
    const Setting_Info &info = Settings_Table[setting];
    if (info.kind == Setting_Kind::LIST)
        Send_Select(info.number, static_cast<uint8_t>(index));
    else if (index)
        Send_Item_Up(info.number);
    else
        Send_Item_Down(info.number);
}
