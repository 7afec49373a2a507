// The one way this program writes a time into a file: the time in its own
// zone with the offset from UTC written out, "+00:00" and never "Z", so every
// time has the same shape and says where it was taken.
#pragma once

#include <chrono>
#include <string>

using Wall_Time = std::chrono::system_clock::time_point;

// "2026-12-17 09:00:29.659": the local time as spreadsheets read a date and
// time, to the millisecond.
std::string Local_Time_Text(Wall_Time time);
// "UTC+01:00", "UTC-05:30": the local offset at that time. A bare "+01:00"
// would be read by a spreadsheet as a time of day.
std::string Utc_Offset_Text(Wall_Time time);
// "2026-12-17T09:00:29.659+01:00": ISO 8601, for the settings file.
std::string Iso_Local_Time(Wall_Time time);
// Reads an ISO 8601 date and time: the date, then optionally "T" or a space
// and hh:mm, :ss and a fraction, then "Z" or an offset; local time without
// one. False when text is none.
bool Parse_Iso_Time(const std::string &text, Wall_Time &out);
