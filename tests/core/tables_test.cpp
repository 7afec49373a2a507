// Each row of the readings, lamps and settings tables reaches every place
// that shows or keeps it, from its row alone: a new row needs no other edit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/port_names.h"
#include "core/readings_file.h"
#include "core/settings_file.h"
#include "core/trend_axes.h"

namespace {

std::vector<std::string> Fields(std::string line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

// The readings' columns follow the time and its offset, the lamps' the readings'.
constexpr size_t FIRST_READING_COLUMN = 2;
constexpr size_t FIRST_LAMP_COLUMN = FIRST_READING_COLUMN + READING_COUNT;

TEST(Tables, EachReadingHasItsCsvColumnAndValue)
{
    const std::vector<std::string> header = Fields(Readings_Header());
    ASSERT_EQ(header.size(), FIRST_LAMP_COLUMN + LAMP_COUNT);
    for (int r = 0; r < READING_COUNT; ++r) {
        const Reading_Info &row = Readings_Table[r];
        EXPECT_EQ(header[FIRST_READING_COLUMN + size_t(r)], std::string(row.key) + "_" + row.unit) << row.key;
        Reading reading;
        reading.values[size_t(r)] = {23, 4};
        const std::vector<std::string> line = Fields(Readings_Line(reading));
        for (int other = 0; other < READING_COUNT; ++other)
            EXPECT_EQ(line[FIRST_READING_COLUMN + size_t(other)], other == r ? "23.4" : "0.0") << row.key;
    }
}

TEST(Tables, EachLampHasItsCsvColumnAndState)
{
    const std::vector<std::string> header = Fields(Readings_Header());
    for (int k = 0; k < LAMP_COUNT; ++k) {
        EXPECT_EQ(header[FIRST_LAMP_COLUMN + size_t(k)], std::string(Lamps_Table[k].key) + "_lamp_0_1");
        Reading reading;
        reading.lamps[size_t(k)] = true;
        const std::vector<std::string> line = Fields(Readings_Line(reading));
        for (int other = 0; other < LAMP_COUNT; ++other)
            EXPECT_EQ(line[FIRST_LAMP_COLUMN + size_t(other)], other == k ? "1" : "0") << Lamps_Table[k].key;
    }
}

// The trend draws each trended row once, named and coloured by it, on the
// axis of its meaning.
TEST(Tables, EachTrendedReadingIsASeries)
{
    int series = 0;
    for (int r = 0; r < READING_COUNT; ++r) {
        const Reading_Info &row = Readings_Table[r];
        if (!row.trended)
            continue;
        ASSERT_LT(series, TREND_SERIES_COUNT);
        EXPECT_EQ(Trended_Reading(series), r);
        const Trend_Series_Look look = Trend_Look(series);
        EXPECT_EQ(look.name, std::string(row.caption) + " (" + row.unit + ")");
        EXPECT_EQ(look.red, row.red);
        EXPECT_EQ(Trend_Series_In_Amps(series), row.meaning == Reading_Meaning::CURRENT);
        Trend_Point point{0, {}};
        point.values[size_t(series)] = 23.4f;
        EXPECT_NE(Trend_Values_Text(point, Wall_Time{}).find(" 23.4 " + std::string(row.unit)), std::string::npos)
            << row.key;
        ++series;
    }
    EXPECT_EQ(series, TREND_SERIES_COUNT);
}

// Each setting is a field of the settings file with its index and its text,
// and the file is read back to the same index.
TEST(Tables, EachSettingIsAFieldOfTheSettingsFile)
{
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const Setting_Info &row = Settings_Table[s];
        Settings_File file;
        file.settings.fill(0);
        const int last = static_cast<int>(row.entries.size()) - 1;
        file.settings[size_t(s)] = last;
        const auto json = nlohmann::json::parse(Settings_File_Json(file));
        EXPECT_EQ(json["settings"][row.key]["index"], last) << row.key;
        EXPECT_EQ(json["settings"][row.key]["text"], row.entries[size_t(last)]) << row.key;
        Settings_File back;
        std::string error;
        ASSERT_TRUE(Parse_Settings_File(json.dump(), back, error)) << error;
        EXPECT_EQ(back.settings, file.settings) << row.key;
    }
}

} // namespace

// --port, the remembered port and the Windows window's choice all find the
// list's fixed items by this: any case, the whole name, nothing else.
TEST(Tables, APortNameIsOneOfTheFixedItemsInAnyCase)
{
    const std::pair<const char *, int> cases[] = {
        {"COM3", 3}, {"com3", 3}, {"CoM9", 9}, {"none", 0}, {"NONE", 0},
        {"COM10", -1}, {"COM", -1}, {"", -1}, {"COM3 ", -1}, {"/dev/ttyUSB0", -1}, {"ttyS3", -1},
    };
    for (const auto &[name, item] : cases)
        EXPECT_EQ(Port_Name_Index(name), item) << name;
}
