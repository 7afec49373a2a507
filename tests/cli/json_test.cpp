// The status line of --json takes each reading and lamp from its table row:
// a new row is a new key with its value, and no other edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/json.h"

TEST(Cli_Json, EachReadingAndLampIsAKeyOfTheStatusLine)
{
    std::vector<std::string> keys{"time"};
    for (int r = 0; r < READING_COUNT; ++r)
        keys.push_back(Reading_Column(r));
    for (int k = 0; k < LAMP_COUNT; ++k)
        keys.push_back(Lamp_Key(k));

    for (int r = 0; r < READING_COUNT; ++r) {
        Reading reading;
        reading.values[size_t(r)] = {23, 4};
        const Json_Line line = Reading_Json(reading);
        std::vector<std::string> got;
        for (const auto &item : line.items())
            got.push_back(item.key());
        EXPECT_EQ(got, keys) << Readings_Table[r].key;
        for (int other = 0; other < READING_COUNT; ++other)
            EXPECT_DOUBLE_EQ(line[Reading_Column(other)].get<double>(), other == r ? 23.4 : 0.0)
                << Readings_Table[r].key << " beside " << Readings_Table[other].key;
    }
    for (int k = 0; k < LAMP_COUNT; ++k) {
        Reading reading;
        reading.lamps[size_t(k)] = true;
        const Json_Line line = Reading_Json(reading);
        for (int other = 0; other < LAMP_COUNT; ++other)
            EXPECT_EQ(line[Lamp_Key(other)], other == k) << Lamps_Table[k].key;
    }
}
