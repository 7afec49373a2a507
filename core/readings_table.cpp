/*
 * Joins table entries into the names and captions used for readings and lamps; callers must pass
 * an index inside the table.
 */
#include "core/readings_table.h"

#include <cstdio>

std::string Tenths_Text(Tenths value)
{
    // Both parts are uint8_t, so the longest text, "255.255", takes seven characters plus the
    // terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%d.%d", value.whole, value.tenths);
    return text;
}

std::string Reading_Column(int reading)
{
    const Reading_Info &r = Readings_Table[reading];
    return std::string(r.key) + '_' + r.unit;
}

std::string Lamp_Key(int lamp) { return std::string(Lamps_Table[lamp].key) + "_lamp"; }

std::string Lamp_Column(int lamp) { return Lamp_Key(lamp) + "_0_1"; }

std::string Reading_Caption_With_Unit(int reading)
{
    const Reading_Info &r = Readings_Table[reading];
    return std::string(r.caption) + " (" + r.unit + ')';
}
