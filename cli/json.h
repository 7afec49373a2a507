// One JSON object per line, its keys in the order written.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "core/readings_file.h"

using Json_Line = nlohmann::ordered_json;

// Compact, on one line; text that is not UTF-8 is replaced, not thrown on.
inline std::string Line_Of(const Json_Line &object)
{
    return object.dump(-1, ' ', false, Json_Line::error_handler_t::replace);
}

// A status frame as a line's object: its local time, then each reading as a
// number and each lamp as true or false, keyed as the CSV's columns.
inline Json_Line Reading_Json(const Reading &reading)
{
    Json_Line line;
    line["time"] = Iso_Local_Time(reading.time);
    for (int k = 0; k < READING_COUNT; ++k)
        line[Reading_Column(k)] = reading.values[size_t(k)].Value();
    for (int k = 0; k < LAMP_COUNT; ++k)
        line[Lamp_Key(k)] = reading.lamps[size_t(k)];
    return line;
}
