// What the file tests look at: a file's bytes, lines and folder, and the
// samples they write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/readings_file.h"
#include "core/settings_file.h"

// Test helpers that read a file back whole and check it against the expected header and row shape,
// plus fixed samples to write. Expect_Whole_Rows builds on Lines_Of, which builds on Contents. The
// header is an array, not a pointer, so that sizeof counts its closing null, which stands in for
// the newline when tests work out file sizes.
inline const char READINGS_HEADER[] =
    "local_time,utc_offset,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
    "average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1";

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string Contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blank lines are dropped, so an index here may differ from the line's place in the file.
inline std::vector<std::string> Lines_Of(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(Contents(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The order is unspecified, so sort before comparing several names.
inline std::vector<std::string> Files_In(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Every line after the header is a whole row: local time, its offset, five
// readings, three lamps.
inline void Expect_Whole_Rows(const std::string &path, const char *when)
{
    static const std::regex row_shape(
        R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}),UTC([+-]\d\d:\d\d)((,\d+\.\d+){5}(,[01]){3})$)");
    const std::string bytes = Contents(path);
    // Checked on the raw bytes, since getline returns a last line the same with or without its
    // newline.
    ASSERT_TRUE(!bytes.empty() && bytes.back() == '\n') << when << ": the file ends in " << bytes;
    const std::vector<std::string> lines = Lines_Of(path);
    ASSERT_FALSE(lines.empty()) << when;
    EXPECT_EQ(lines[0], READINGS_HEADER) << when;
    // A file with only the header passes.
    for (size_t k = 1; k < lines.size(); ++k)
        EXPECT_TRUE(std::regex_match(lines[k], row_shape)) << when << ", line " << k << ": " << lines[k];
}

inline Reading Sample_Reading(Wall_Time time = std::chrono::system_clock::now())
{
    Reading reading;
    reading.time = time;
    // Tenths{12, 5} is written as 12.5.
    reading.values = {Tenths{12, 5}, Tenths{13, 6}, Tenths{4, 7}, Tenths{15, 8}, Tenths{3, 9}};
    return reading;
}

// Saved 2026-01-02 03:04:05.678 at UTC+01:00.
inline Settings_File Sample_Settings()
{
    Settings_File file;
    file.settings = {15, 3, 2, 0, 1, 4, 0, 1, 0, 1, 1, 1};
    file.device_revision = "SIM 1.0";
    // This is 02:04:05.678 UTC, one hour behind the local time above.
    file.saved = Wall_Time{std::chrono::milliseconds{1767319445678}};
    return file;
}
