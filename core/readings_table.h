// The readings and lamps of a status frame, each once: its key, caption,
// unit and meaning. The CSV columns, the JSON keys, the trend's series, the
// windows' descriptions and anything published elsewhere come from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum class Reading_Meaning : uint8_t { VOLTAGE, CURRENT };

struct Reading_Info {
    const char *key;     // a file's or a message's name for it
    const char *caption; // as a person reads it
    const char *word;    // its short name in a one-line summary
    const char *unit;    // "V", "A"
    const char *unit_words; // what a screen reader says of the unit
    uint8_t decimals;
    Reading_Meaning meaning;
    // In the trend, drawn in this colour; the others are not drawn there.
    bool trended;
    uint8_t red, green, blue;
};

// In the order of the status frame's tenths pairs.
inline constexpr Reading_Info Readings_Table[] = {
    {"input_voltage", "Input Voltage", "input", "V", "In volts", 1, Reading_Meaning::VOLTAGE, true, 0, 90, 200},
    {"output_voltage", "Output Voltage", "output", "V", "In volts", 1, Reading_Meaning::VOLTAGE, true, 0, 150, 60},
    {"output_current", "Output Current", "current", "A", "In amps", 1, Reading_Meaning::CURRENT, true, 210, 60, 0},
    {"peak_current", "Peak Current", "peak", "A", "In amps", 1, Reading_Meaning::CURRENT, false, 0, 0, 0},
    {"average_current", "Average Current", "average", "A", "In amps", 1, Reading_Meaning::CURRENT, false, 0, 0, 0},
};
constexpr int READING_COUNT = static_cast<int>(std::size(Readings_Table));

struct Lamp_Info {
    const char *key;
    const char *caption; // the lamp's own text
    // Lit in the warning colour (red), else in the go colour (lime).
    bool warning;
};

// In the order of the window's lamps, left to right.
inline constexpr Lamp_Info Lamps_Table[] = {
    {"in_low", "IN LOW", true},
    {"hi_current", "HI CURRENT", true},
    {"enabled", "ENABLED", false},
};
constexpr int LAMP_COUNT = static_cast<int>(std::size(Lamps_Table));

// One reading as a device sends it: whole units and tenths.
struct Tenths {
    uint8_t whole = 0;
    uint8_t tenths = 0;
    // Divided once, so 12.3 is the double nearest 12.3, as a parser gives.
    double Value() const { return (whole * 10 + tenths) / 10.0; }
    bool operator==(const Tenths &) const = default;
};

// "12.5": as every front end shows it, the whole number and the tenths
// byte as sent ("12.15" for a tenths byte of 15).
std::string Tenths_Text(Tenths value);

// The name of a reading's column and JSON key: "input_voltage_V".
std::string Reading_Column(int reading);
// A lamp's JSON key, "in_low_lamp", and its CSV column, "in_low_lamp_0_1".
std::string Lamp_Key(int lamp);
std::string Lamp_Column(int lamp);
// "Input Voltage (V)".
std::string Reading_Caption_With_Unit(int reading);

// The readings drawn in the trend, in table order.
constexpr int Trended_Count()
{
    int n = 0;
    for (const Reading_Info &r : Readings_Table)
        n += r.trended ? 1 : 0;
    return n;
}
constexpr int TREND_SERIES_COUNT = Trended_Count();
// The reading of trend series s.
constexpr int Trended_Reading(int s)
{
    for (int r = 0; r < READING_COUNT; ++r)
        if (Readings_Table[r].trended && s-- == 0)
            return r;
    return -1;
}
