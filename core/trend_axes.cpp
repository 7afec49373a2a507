/*
 * Works out axis ranges with round steps, and the captions, colours and texts of the trend's
 * series. Both range functions add a margin of at least 0.2 and let Round_Step choose 1, 2 or 5
 * times a power of ten. The looks come from Readings_Table by way of Trended_Reading.
 */
#include "core/trend_axes.h"

#include <cctype>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Smallest round step that covers length in at most steps parts. For 23 in 6 it starts at 1, finds
// 23 and then 11.5 parts too many, and takes 5 with 4.6. Length must be above zero for the
// logarithm.
double Round_Step(double length, int steps)
{
    double step = std::pow(10.0, std::floor(std::log10(length / steps)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (length / (step * factor) <= steps + 1e-9)
            return step * factor;
    return step * 10;
}

// Moves both ends out to whole steps, but not below least. From 10 to 20 with least 0 gives 9.5 to
// 20.5, a step of 2, and so 8 to 22 with 8 marks, both ends counted.
Trend_Axis_Range Range_Around(double low, double high, double least)
{
    const double room = std::max(0.2, (high - low) * 0.05);
    const double from = std::max(least, low - room), to = high + room;
    const double step = Round_Step(to - from, 6);
    const double nice_from = std::max(least, std::floor(from / step) * step), nice_to = std::ceil(to / step) * step;
    return {nice_from, nice_to, static_cast<int>(std::lround((nice_to - nice_from) / step)) + 1};
}

// The number of steps is fixed here, so the top may lie well above high: 10 in 5 steps gives 0 to
// 25.
Trend_Axis_Range Range_From_Zero(double high, int steps)
{
    const double to = high + std::max(0.2, high * 0.05);
    return {0, Round_Step(to, steps) * steps, steps + 1};
}

std::string Trend_Values_Text(const Trend_Point &point, Wall_Time at)
{
    // "2026-12-17 09:00:29.659": the time of day is what follows the date.
    const std::string time = Local_Time_Text(at).substr(11);
    std::string text = time;
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const Reading_Info &r = Readings_Table[Trended_Reading(s)];
        std::string word = r.word;
        // The cast matters: toupper is undefined for a negative char.
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        char value[32];
        std::snprintf(value, sizeof value, " %.*f ", int(r.decimals), double(point.values[size_t(s)]));
        text += "   " + word + value + r.unit;
    }
    return text;
}

Trend_Series_Look Trend_Look(int series)
{
    const int r = Trended_Reading(series);
    const Reading_Info &row = Readings_Table[r];
    return {Reading_Caption_With_Unit(r), row.red, row.green, row.blue};
}

bool Trend_Series_In_Amps(int series)
{
    return Readings_Table[Trended_Reading(series)].meaning == Reading_Meaning::CURRENT;
}

// The first series in amps stands for them all.
Trend_Series_Look Trend_Amps_Look()
{
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        if (Trend_Series_In_Amps(s))
            return Trend_Look(s);
    return {"", 0, 0, 0};
}

std::string Trend_Hint_Text(const Wall_Time *latest)
{
    if (!latest)
        return std::string("No readings yet. ") + TREND_POINTER_HINT;
    // Eight characters from the time on, "09:00:29", leave out the milliseconds.
    return "Latest reading " + Local_Time_Text(*latest).substr(11, 8) + ". " + TREND_POINTER_HINT;
}
