// How the trend is laid out, for every front end that draws it: the spans,
// how often each is drawn, the series' names and colours, round axis ranges
// and the text of the readings under the pointer.
#pragma once

#include <cstdint>
#include <string>

#include "core/local_time.h"
#include "core/trend_store.h"

inline constexpr int TREND_SPAN_MINUTES[] = {1, 10, 60};
inline constexpr int TREND_DEFAULT_SPAN = 1; // 10 minutes
// Least time between two drawings, by span: a pixel of the 60-minute span
// is several seconds, so it needs drawing far less often.
inline constexpr int TREND_REDRAW_MS[] = {1000, 2000, 5000};

// A series' name in the legend ("Input Voltage (V)") and its colour, from
// its reading's row.
struct Trend_Series_Look {
    std::string name;
    uint8_t red, green, blue;
};
Trend_Series_Look Trend_Look(int series);
// Drawn against the amps axis, else against the volts axis.
bool Trend_Series_In_Amps(int series);
// The colour of the amps axis: its first series'.
Trend_Series_Look Trend_Amps_Look();

inline constexpr char TREND_POINTER_HINT[] = "Point at the chart to read its values.";
// Beside the chart while no pointer reads it: "Latest reading 09:00:29. "
// and the hint, or "No readings yet. " and the hint when latest is null.
std::string Trend_Hint_Text(const Wall_Time *latest);

struct Trend_Time_Scale {
    const char *title;
    int ticks;
};
// By span: a tick each 10 s, 1 min, 10 min.
inline constexpr Trend_Time_Scale TREND_TIME_SCALES[] = {
    {"Seconds before the latest reading", 7},
    {"Minutes before the latest reading", 11},
    {"Minutes before the latest reading", 7},
};

struct Trend_Axis_Range {
    double from, to;
    int ticks;
};

// The smallest step of 1, 2 or 5 times a power of ten with which steps
// steps cover length.
double Round_Step(double length, int steps);
// A range around low..high on round numbers, with a little room above and
// below, never below least, in at most 6 steps.
Trend_Axis_Range Range_Around(double low, double high, double least);
// Zero to a round number above high, in steps steps: its ticks fall on the
// grid of an axis with as many.
Trend_Axis_Range Range_From_Zero(double high, int steps);

// "09:00:29.659   Input 12.5 V   Output 13.8 V   Current 4.2 A": tenths, as
// the device sends them and the main window shows them.
std::string Trend_Values_Text(const Trend_Point &point, Wall_Time at);
