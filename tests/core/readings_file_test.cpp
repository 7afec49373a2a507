// The CSV recording: its rows, the local time and offset they start with,
// and the open modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// --record goes on with an existing file of ours; the menu, after its dialog
// asked, starts afresh. A header goes only into an empty file. A symbolic
// link, or a file that is not a recording of ours, is refused and left as
// it was: neither cut nor appended to.
TEST(Readings_File, FileKinds)
{
    enum class Kind { FILE, LINK_TO_FILE, LINK_TO_NOTHING };
    struct Case {
        const char *name;
        Kind kind;
        std::string before; // the file, or the link's target
        Readings_File::Open_Mode mode;
        const char *refused; // in the error; null when the recording starts
        int rows = 0;        // after one row written
    };
    const std::string one_row = std::string(READINGS_HEADER) + "\n2026-01-02 03:04:05.000,UTC+00:00,1.0,2.0,3.0,4.0,5.0,0,0,1\n";
    const char NOT_OURS[] = "its first line is not this program's CSV header, so it is no recording of ours and is "
                            "left as it was";
    const char LINK[] = "it is a symbolic link, which is not followed";
    const auto APPEND = Readings_File::Open_Mode::APPEND, REPLACE = Readings_File::Open_Mode::REPLACE;
    const Case cases[] = {
        {"our recording, whole", Kind::FILE, one_row, APPEND, nullptr, 2},
        // A row cut short by a full disk or a crash goes before the next.
        {"our recording with a cut last row", Kind::FILE, one_row + "2026-12-", APPEND, nullptr, 2},
        {"our header cut short", Kind::FILE, std::string(READINGS_HEADER).substr(0, 30), APPEND, nullptr, 1},
        {"an empty file", Kind::FILE, "", APPEND, nullptr, 1},
        {"no file yet", Kind::LINK_TO_NOTHING, "", APPEND, LINK},
        {"someone's notes without a final newline", Kind::FILE, "important notes", APPEND, NOT_OURS},
        {"someone's notes, whole lines", Kind::FILE, "a,b,c\n1,2,3\n", APPEND, NOT_OURS},
        {"our header after a line of someone's", Kind::FILE, "notes\n" + one_row, APPEND, NOT_OURS},
        {"a link to our recording", Kind::LINK_TO_FILE, one_row, APPEND, LINK},
        {"a link to someone's notes", Kind::LINK_TO_FILE, "important notes", APPEND, LINK},
        {"a link, replacing", Kind::LINK_TO_FILE, "important notes", REPLACE, LINK},
        {"replacing our recording", Kind::FILE, one_row, REPLACE, nullptr, 1},
    };
    for (const Case &c : cases) {
        const Scratch dir("readings-file");
        const std::string path = dir / "run.csv", target = dir / "target.txt";
        if (c.kind == Kind::FILE)
            std::ofstream(path, std::ios::binary) << c.before;
        if (c.kind == Kind::LINK_TO_FILE)
            std::ofstream(target, std::ios::binary) << c.before;
        std::error_code made;
        if (c.kind != Kind::FILE)
            std::filesystem::create_symlink(target, path, made);
        // Windows lets only some accounts make links; there is nothing to refuse then.
        if (made)
            continue;
        Readings_File file;
        std::string error;
        const bool started = file.Start(path, c.mode, error);
        if (c.refused) {
            EXPECT_FALSE(started) << c.name;
            EXPECT_EQ(error, "Cannot record to " + path + ": " + c.refused + ".") << c.name;
            EXPECT_FALSE(file.Recording()) << c.name;
            const std::string left = c.kind == Kind::FILE ? path : target;
            if (c.kind == Kind::LINK_TO_NOTHING)
                EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
            else
                EXPECT_EQ(Contents(left), c.before) << c.name;
            EXPECT_EQ(std::filesystem::is_symlink(path), c.kind != Kind::FILE) << c.name;
            continue;
        }
        ASSERT_TRUE(started) << c.name << ": " << error;
        ASSERT_TRUE(file.Write(Sample_Reading(), error)) << error;
        file.Stop();
        const std::vector<std::string> lines = Lines_Of(path);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), READINGS_HEADER), 1) << c.name;
        EXPECT_EQ(int(lines.size()) - 1, c.rows) << c.name;
        EXPECT_TRUE(lines.back().ends_with(",12.5,13.6,4.7,15.8,3.9,0,0,0")) << c.name;
        Expect_Whole_Rows(path, c.name);
    }
}

} // namespace
