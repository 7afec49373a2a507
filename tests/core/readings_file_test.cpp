// The CSV recording: its rows, the local time and offset they start with,
// and the open modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/core/file_checks.h"
#include "tests/core/time_zone.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Zone_Case {
    const char *name;
    const char *tz;     // POSIX: the sign is the opposite of the offset's
    const char *local;  // 2026-01-02 03:04:05.678 UTC there
    const char *offset; // as the CSV writes it
    friend void PrintTo(const Zone_Case &c, std::ostream *os) { *os << c.name; }
};

class Time_In_Zone : public ::testing::TestWithParam<Zone_Case> {};

// The CSV and the settings file write the same local time and offset, with
// the offset's sign and half hours right, and never "Z".
TEST_P(Time_In_Zone, CsvAndSettingsFileWriteTheLocalTimeAndItsOffset)
{
    const Zone_Case &zone = GetParam();
    const Time_Zone in_zone(zone.tz);
    const Wall_Time time{std::chrono::milliseconds{1767323045678}};
    EXPECT_EQ(Readings_Line(Sample_Reading(time)),
              std::string(zone.local) + ",UTC" + zone.offset + ",12.5,13.6,4.7,15.8,3.9,0,0,0\n");

    std::string saved = Iso_Local_Time(time);
    std::string expected = zone.local;
    expected[10] = 'T';
    EXPECT_EQ(saved, expected + zone.offset);
    Wall_Time back;
    ASSERT_TRUE(Parse_Iso_Time(saved, back));
    EXPECT_EQ(back, time);
}

const Zone_Case Zones[] = {
    {"utc", "UTC0", "2026-01-02 03:04:05.678", "+00:00"},
    {"east_one_hour", "CET-1", "2026-01-02 04:04:05.678", "+01:00"},
    {"west_five_hours", "EST5", "2026-01-01 22:04:05.678", "-05:00"},
    {"east_half_hour", "IST-5:30", "2026-01-02 08:34:05.678", "+05:30"},
    {"west_half_hour", "NST3:30", "2026-01-01 23:34:05.678", "-03:30"},
    {"east_three_quarters", "NPT-5:45", "2026-01-02 08:49:05.678", "+05:45"},
};

INSTANTIATE_TEST_SUITE_P(Zones, Time_In_Zone, ::testing::ValuesIn(Zones),
                         [](const auto &info) { return std::string(info.param.name); });

// --record goes on with an existing file; the menu, after its dialog asked,
// starts afresh. A header goes only into an empty file.
TEST(Readings_File, OpenModes)
{
    struct Case {
        const char *name;
        std::string before;
        Readings_File::Open_Mode mode;
        int headers, rows;
    };
    const std::string one_row = std::string(READINGS_HEADER) + "\n2026-01-02 03:04:05.000,UTC+00:00,1.0,2.0,3.0,4.0,5.0,0,0,1\n";
    const Case cases[] = {
        {"append to a recording", one_row, Readings_File::Open_Mode::APPEND, 1, 2},
        {"append to an empty file", "", Readings_File::Open_Mode::APPEND, 1, 1},
        {"replace", one_row, Readings_File::Open_Mode::REPLACE, 1, 1},
        // A row cut short by a full disk or a crash goes before the next.
        {"append after a cut row", one_row + "2026-12-", Readings_File::Open_Mode::APPEND, 1, 2},
        {"append after a cut header", std::string(READINGS_HEADER).substr(0, 30), Readings_File::Open_Mode::APPEND, 1, 1},
    };
    for (const Case &c : cases) {
        const Scratch dir("readings-file");
        const std::string path = dir / "run.csv";
        std::ofstream(path, std::ios::binary) << c.before;
        Readings_File file;
        std::string error;
        ASSERT_TRUE(file.Start(path, c.mode, error)) << error;
        ASSERT_TRUE(file.Write(Sample_Reading(), error)) << error;
        file.Stop();
        const std::vector<std::string> lines = Lines_Of(path);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), READINGS_HEADER), c.headers) << c.name;
        EXPECT_EQ(lines.front(), READINGS_HEADER) << c.name;
        EXPECT_EQ(int(lines.size()) - c.headers, c.rows) << c.name;
        EXPECT_TRUE(lines.back().ends_with(",12.5,13.6,4.7,15.8,3.9,0,0,0")) << c.name;
        Expect_Whole_Rows(path, c.name);
    }
}

} // namespace
