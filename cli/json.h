// One JSON object per line, its keys in the order written.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

using Json_Line = nlohmann::ordered_json;

// Compact, on one line; text that is not UTF-8 is replaced, not thrown on.
inline std::string Line_Of(const Json_Line &object)
{
    return object.dump(-1, ' ', false, Json_Line::error_handler_t::replace);
}
