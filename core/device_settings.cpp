/*
 * Checks an entry index against its Settings_Table row, then names the entry or sends it; callers
 * must pass a valid row, as only the index is checked.
 */
#include "core/device_settings.h"

#include "link/protocol.h"

bool Index_In_List(int setting, int index)
{
    return index >= 0 && size_t(index) < Settings_Table[setting].entries.size();
}

std::string Setting_Text(int setting, int index)
{
    // An unknown setting, held as -1, reads "(none)" too.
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
