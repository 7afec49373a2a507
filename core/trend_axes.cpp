#include "core/trend_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double Round_Step(double length, int steps)
{
    double step = std::pow(10.0, std::floor(std::log10(length / steps)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (length / (step * factor) <= steps + 1e-9)
            return step * factor;
    return step * 10;
}

Trend_Axis_Range Range_Around(double low, double high, double least)
{
    const double room = std::max(0.2, (high - low) * 0.05);
    const double from = std::max(least, low - room), to = high + room;
    const double step = Round_Step(to - from, 6);
    const double nice_from = std::max(least, std::floor(from / step) * step), nice_to = std::ceil(to / step) * step;
    return {nice_from, nice_to, static_cast<int>(std::lround((nice_to - nice_from) / step)) + 1};
}

Trend_Axis_Range Range_From_Zero(double high, int steps)
{
    const double to = high + std::max(0.2, high * 0.05);
    return {0, Round_Step(to, steps) * steps, steps + 1};
}

std::string Trend_Values_Text(const Trend_Point &point, Wall_Time at)
{
    // "2026-12-17 09:00:29.659": the time of day is what follows the date.
    const std::string time = Local_Time_Text(at).substr(11);
    char values[96];
    std::snprintf(values, sizeof values, "   Input %.1f V   Output %.1f V   Current %.1f A", double(point.input_v),
                  double(point.output_v), double(point.output_a));
    return time + values;
}

std::string Trend_Hint_Text(const Wall_Time *latest)
{
    if (!latest)
        return std::string("No readings yet. ") + TREND_POINTER_HINT;
    return "Latest reading " + Local_Time_Text(*latest).substr(11, 8) + ". " + TREND_POINTER_HINT;
}
