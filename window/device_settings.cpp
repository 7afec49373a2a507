#include "device_settings.h"

#include "link/protocol.h"

const QStringList Port_List = {"NONE", "COM1", "COM2", "COM3", "COM4",
                               "COM5", "COM6", "COM7", "COM8", "COM9"};
const QStringList Current_Limit_List = {
    "5.0",  "6.0",  "7.0",  "8.0",  "9.0",  "10.0", "11.0", "12.0", "13.0",
    "14.0", "15.0", "16.0", "17.0", "18.0", "19.0", "20.0", "21.0", "22.0",
    "23.0", "24.0", "25.0", "26.0", "27.0", "28.0", "29.0", "30.0"};
const QStringList Input_Low_List = {"9.5", "10.0", "10.5", "11.0", "11.5", "12.0", "12.5", "13.0"};
const QStringList Enable_Low_List = {"10.5", "11.0", "11.5", "12.0", "12.5", "13.0"};
const QStringList Enable_High_List = {"12.0", "12.5", "13.0", "13.5", "14.0"};
const QStringList Ignition_Hold_List = {"5", "10", "15", "30", "45", "60", "120", "240"};
const QStringList Slow_Blow_List = {"100Ms", "200Ms", "300Ms", "400Ms", "500Ms",
                                    "600Ms", "700Ms", "800Ms", "900Ms", "1Sec"};

namespace {
const QStringList Switch_States = {"Off", "On"};
const QStringList Fuse_Types = {"Fast Blow", "Slow Blow"};
} // namespace

// The order is that of the 'U' frame: the six index bytes, then the bits
// of its settings byte.
const Setting_Info Settings_Table[SETTING_COUNT] = {
    {"current_limit", "Current Limit (Amps)", Current_Limit_List, Setting_Kind::LIST, SETTING_CURRENT_LIMIT},
    {"input_low_limit", "Input Low Limit (Volts)", Input_Low_List, Setting_Kind::LIST, SETTING_INPUT_LOW_LIMIT},
    {"enable_low_limit", "Enable Low Limit (Volts)", Enable_Low_List, Setting_Kind::LIST, SETTING_ENABLE_LOW_LIMIT},
    {"enable_high_limit", "Enable High Limit (Volts)", Enable_High_List, Setting_Kind::LIST,
     SETTING_ENABLE_HIGH_LIMIT},
    {"ignition_hold_time", "Ignition Hold Time (Minutes)", Ignition_Hold_List, Setting_Kind::LIST,
     SETTING_IGNITION_HOLD},
    {"slow_blow_time", "Slow Blow Time", Slow_Blow_List, Setting_Kind::LIST, SETTING_SLOW_BLOW_TIME},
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
    return index >= 0 && index < Settings_Table[setting].entries.size();
}

QString Setting_Text(int setting, int index)
{
    return Index_In_List(setting, index) ? Settings_Table[setting].entries[index] : QStringLiteral("(none)");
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
