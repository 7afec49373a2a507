/*
 * Checks how simulator settings are turned into text and back, both in memory and through a file
 * in a fresh temporary directory. The tests compare whole Sim_Settings objects and start the
 * target of a load with values that differ from the expected ones, so a load that does nothing
 * can't pass. Refused input must leave the target as it was and put a reason into the error
 * string. The tables at the end feed one parameterised test with bad lines, partly generated from
 * the settings table itself.
 */
#include "sim/store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Gives each test a directory of its own, so tests running side by side don't share a file.
class Sim_Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sim_store_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/settings.txt";
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        // Remains only if a save broke off midway, but would then keep rmdir from removing the
        // directory.
        std::remove((path + ".tmp").c_str());
        rmdir(dir.c_str());
    }
    void Write(const std::string &text)
    {
        std::ofstream(path) << text;
    }

    std::string dir, path;
};

// Settings far from the defaults, with negative calibrations among them. Used both as content to
// save and as a marker that shows whether a failed load touched its target. The _dv fields count
// tenths of a volt, so 121 is 12.1 V.
Sim_Settings Changed()
{
    Sim_Settings s = Default_Settings();
    s.index[0] = 25;
    s.index[5] = 0;
    s.switches = 0x25;
    s.output_dv = 121;
    s.cal_in_dv = -20;
    s.cal_out_dv = 3;
    s.cal_current_da = -1;
    return s;
}

TEST_F(Sim_Store, Round_Trip)
{
    std::string error;
    ASSERT_TRUE(Save_Settings(path, Changed(), error)) << error;
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "temporary file left behind";
    // Starts from the defaults, so each difference found in it must have come out of the file.
    Sim_Settings loaded = Default_Settings();
    ASSERT_TRUE(Load_Settings(path, loaded, error)) << error;
    EXPECT_EQ(loaded, Changed());
}

// Each setting is stored under its key from the settings table: a list as
// its index, a switch (the fuse type last) as its bit of the settings byte.
TEST(Sim_Store_Rows, Each_Setting_Is_Stored_Under_Its_Key)
{
    for (int k = 0; k < SETTING_COUNT; ++k) {
        const Setting_Info &row = Settings_Table[k];
        // The last entry's index is the largest valid value: for a switch with two entries it is
        // 1.
        const int last = static_cast<int>(row.entries.size()) - 1;
        Sim_Settings s = Default_Settings();
        std::string error;
        ASSERT_TRUE(Parse_Settings(std::string(row.key) + '=' + std::to_string(last) + '\n', s, error)) << error;
        // Rows come lists first, then switches. The switch rows count bits from 0, so the third of
        // them, at SIM_SETTING_COUNT + 2, is bit 2.
        if (k < SIM_SETTING_COUNT)
            EXPECT_EQ(s.index[k], last) << row.key;
        else
            EXPECT_EQ((s.switches >> (k - SIM_SETTING_COUNT)) & 1, last) << row.key;
        // The line break in front pins the key to the start of a line, so a longer key with the
        // same ending can't match. It also means that no setting may be the first line of the
        // text.
        EXPECT_NE(Settings_Text(s).find('\n' + std::string(row.key) + '=' + std::to_string(last) + '\n'),
                  std::string::npos)
            << row.key;
    }
}

TEST_F(Sim_Store, Save_Replaces_Old_File)
{
    std::string error;
    ASSERT_TRUE(Save_Settings(path, Changed(), error));
    ASSERT_TRUE(Save_Settings(path, Default_Settings(), error));
    // The opposite of the round trip: starts from changed values, so the defaults have to be read
    // back.
    Sim_Settings loaded = Changed();
    ASSERT_TRUE(Load_Settings(path, loaded, error));
    EXPECT_EQ(loaded, Default_Settings());
}

TEST_F(Sim_Store, Missing_File_Fails_Leaving_Settings)
{
    Sim_Settings s = Changed();
    std::string error;
    EXPECT_FALSE(Load_Settings(path, s, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(s, Changed());
}

TEST_F(Sim_Store, Unwritable_Place_Fails)
{
    std::string error;
    EXPECT_FALSE(Save_Settings(dir + "/no/such/dir/file", Changed(), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Sim_Store, Partial_File_Comments_And_Unknown_Keys)
{
    // Covers a comment, an empty line, blanks around key and value, an unknown key that is
    // skipped, and a Windows line end. Keys that are missing keep the value the target had.
    Write("# hand-written\n\n current_limit = 3 \nsoft_start=0\nfuture_key=whatever\noutput_set_point=14\r\n");
    Sim_Settings s = Default_Settings();
    std::string error;
    ASSERT_TRUE(Load_Settings(path, s, error)) << error;
    Sim_Settings want = Default_Settings();
    want.index[0] = 3;
    want.switches &= ~0x08;
    // "14" without a decimal is 14.0 V, hence 140 tenths.
    want.output_dv = 140;
    EXPECT_EQ(s, want);
}

struct Bad_Line {
    std::string name, line;
    // What the error must say; the line is always the file's second.
    std::string says;
    // Without this, a failing case would be printed as the raw bytes of the struct.
    friend void PrintTo(const Bad_Line &c, std::ostream *os) { *os << c.name; }
};

class Sim_Store_Bad : public ::testing::TestWithParam<Bad_Line> {};

TEST_P(Sim_Store_Bad, Refused_Whole)
{
    Sim_Settings s = Changed();
    std::string error;
    // The first line is valid on purpose: a parser that applied lines as it went would leave index
    // 0 at 1 instead of 25.
    EXPECT_FALSE(Parse_Settings("current_limit=1\n" + GetParam().line, s, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(s, Changed()) << "nothing taken from a bad file";
}

// Each list's index one past its end, named by its line and key.
std::vector<Bad_Line> Past_List_End()
{
    // Taken from the table, so a list that grows moves its case along. A list of 16 entries is
    // tried with 16, and the error must say "(0 to 15)".
    std::vector<Bad_Line> cases;
    for (int k = 0; k < SIM_SETTING_COUNT; ++k) {
        const std::string key = Settings_Table[k].key;
        cases.push_back({key + "_past_end", key + '=' + std::to_string(SIM_LIST_SIZE[k]),
                         "line 2: " + key + '=' + std::to_string(SIM_LIST_SIZE[k]) + " is outside its list (0 to " +
                             std::to_string(SIM_LIST_SIZE[k] - 1) + ")"});
    }
    return cases;
}

// The names become part of the test names, so they must be unique and free of blanks and signs.
const Bad_Line Bad_Lines[] = {
    {"negative_index", "input_low_limit=-1", "line 2: bad value for input_low_limit"},
    {"index_not_a_number", "slow_blow_time=1x", "line 2: bad value for slow_blow_time"},
    {"index_missing", "enable_high_limit=", "line 2: bad value for enable_high_limit"},
    {"switch_not_0_or_1", "soft_start=2", "line 2: bad value for soft_start"},
    {"output_voltage_too_high", "output_set_point=15.1", "out of range"},
    {"output_voltage_too_low", "output_set_point=11.9", "out of range"},
    {"two_decimals", "output_set_point=13.85", "line 2: bad value for output_set_point"},
    {"output_voltage_text", "output_set_point=abc", "line 2: bad value for output_set_point"},
    {"calibration_too_low", "cal_input_voltage=-2.1", "out of range"},
    {"no_whole_part", "cal_output_current=.5", "line 2: bad value for cal_output_current"},
    {"no_equals_sign", "just some text", "line 2: no '='"},
    {"control_bytes", "\x01\x02\xff", "line 2: no '='"},
};

INSTANTIATE_TEST_SUITE_P(Past_End, Sim_Store_Bad, ::testing::ValuesIn(Past_List_End()),
                         [](const auto &info) { return info.param.name; });
// Reuses the same test under a second prefix, which keeps the fixed cases apart from the generated
// ones.
INSTANTIATE_TEST_SUITE_P(Lines, Sim_Store_Bad, ::testing::ValuesIn(Bad_Lines),
                         [](const auto &info) { return info.param.name; });

} // namespace
