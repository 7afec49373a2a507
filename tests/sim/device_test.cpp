/*
 * Drives the simulated device through explicit updates, request payloads and seeded random runs,
 * then checks its frames, settings and status bits. Voltages and currents are integers in tenths,
 * so 126 means 12.6 V and 160 means 16.0 A. Most tests call Update with chosen readings to reach
 * one exact state, while the model tests call Step and let the seed choose the load and input.
 * Requests go through Handle_Request, whose result carries the answer frame and flags, and their
 * effects are read back from the settings or a new frame. Each test builds its own device, so no
 * state passes between tests.
 */
#include "link/protocol.h"
#include "sim/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Reads a value sent as two bytes, tenths digit first and whole part second: 12.6 V arrives as 6,
// 12 and gives 12 * 10 + 6 = 126. The caller must make sure pos + 1 lies inside the frame.
int Pair(const Sim_Bytes &f, int pos)
{
    return f[pos + 1] * 10 + f[pos];
}

// One update at 12.6 V is enough to enable a device with default settings. That update also uses
// up the first step of the soft start and counts towards the peak and average.
Sim_Device Ready_Device()
{
    Sim_Device d(7);
    d.Update(126, 50); // enables (soft start on by default)
    return d;
}

TEST(Sim_Answers, Status_Frame_Layout)
{
    Sim_Device d = Ready_Device();
    // Raises the load from 5.0 A to 16.0 A in twelve steps. By the last one the soft start has
    // finished, so the full 160 is reported, and it is the peak as well because the load only
    // rises. It also stays under the default 20.0 A limit, so nothing trips.
    for (int k = 0; k < 12; ++k)
        d.Update(126, 50 + 10 * k);
    Sim_Bytes f = d.Handle_Request({CMD_POLL}).answer;
    // Must be an ASSERT, since the checks below index into the frame and would read past a shorter
    // one.
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[0], FRAME_START);
    EXPECT_EQ(f[POS_STATUS], d.Status());
    EXPECT_EQ(f[2], 0);
    EXPECT_EQ(f[POS_COMMAND], RSP_STATUS);
    EXPECT_EQ(Pair(f, POS_B_INPUT_VOLTAGE), 126);
    EXPECT_EQ(Pair(f, POS_B_OUTPUT_VOLTAGE), d.Output_Dv());
    EXPECT_EQ(Pair(f, POS_B_OUTPUT_CURRENT), 160);
    EXPECT_EQ(Pair(f, POS_B_PEAK_CURRENT), 160);
    EXPECT_EQ(Pair(f, POS_B_AVERAGE_CURRENT), d.Average_Da());
    EXPECT_EQ(f.back(), FRAME_END);
}

TEST(Sim_Answers, Settings_Frame_Layout)
{
    Sim_Device d = Ready_Device();
    Sim_Bytes f = d.Handle_Request({CMD_READ_SETTINGS}).answer;
    ASSERT_EQ(f.size(), 27u);
    EXPECT_EQ(f[0], FRAME_START);
    EXPECT_EQ(f[POS_COMMAND], RSP_SETTINGS);
    Sim_Settings def = Default_Settings();
    for (int k = 0; k < SIM_SETTING_COUNT; ++k)
        EXPECT_EQ(f[POS_U_INDICES + k], def.index[k]) << "setting " << k + 1;
    EXPECT_EQ(f[POS_U_SWITCHES], def.switches);
    EXPECT_EQ(f[11], 0);
    EXPECT_EQ(Pair(f, POS_U_PEAK_CURRENT), d.Peak_Da());
    EXPECT_EQ(Pair(f, POS_U_AVERAGE_CURRENT), d.Average_Da());
    // The explicit length of 10 keeps the three padding zeros in the expected string. Built from
    // the literal alone, it would end at the first zero, after seven characters.
    EXPECT_EQ(std::string(f.begin() + POS_U_REVISION, f.begin() + POS_U_REVISION + REVISION_LENGTH),
              std::string("SIM 1.0\0\0\0", 10));
    EXPECT_EQ(f.back(), FRAME_END);
}

// One payload, without frame bytes, and the outcome expected from a fresh device. The first
// payload byte is the command letter and the rest are its arguments.
struct Request_Case {
    const char *name;
    Sim_Bytes payload;
    uint8_t answer; // response letter, 0 for none
    bool store, end_session, ignored;
    // GoogleTest finds this by argument lookup and prints the case name in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const Request_Case &c, std::ostream *os) { *os << c.name; }
};

class Sim_Requests : public ::testing::TestWithParam<Request_Case> {};

TEST_P(Sim_Requests, Result)
{
    const Request_Case &c = GetParam();
    Sim_Device d(1);
    Request_Result r = d.Handle_Request(c.payload);
    // An empty answer stands for "no reply" and is mapped to 0 before indexing, as there is no
    // command byte to read then.
    EXPECT_EQ(r.answer.empty() ? 0 : r.answer[POS_COMMAND], c.answer);
    EXPECT_EQ(r.store, c.store);
    EXPECT_EQ(r.end_session, c.end_session);
    EXPECT_EQ(r.ignored, c.ignored);
}

// Extra bytes after a complete request are tolerated, but a request lacking an argument is
// ignored, as are unknown letters and an empty payload. The case names become part of the test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Letters, Sim_Requests,
    ::testing::Values(Request_Case{"poll", {'A'}, 'B', false, false, false},
                      Request_Case{"poll_with_extra_bytes", {'A', 1, 2}, 'B', false, false, false},
                      Request_Case{"read_settings", {'R'}, 'U', false, false, false},
                      Request_Case{"store", {'W'}, 0, true, false, false},
                      Request_Case{"exit", {'X'}, 0, false, true, false},
                      Request_Case{"item_down", {'Y', 5}, 0, false, false, false},
                      Request_Case{"item_up", {'Z', 11}, 0, false, false, false},
                      Request_Case{"select", {'I', 1, 3}, 0, false, false, false},
                      Request_Case{"item_without_item", {'Z'}, 0, false, false, true},
                      Request_Case{"select_without_index", {'I', 1}, 0, false, false, true},
                      Request_Case{"lower_case_poll", {'a'}, 0, false, false, true},
                      Request_Case{"unknown_letter", {'Q', 1}, 0, false, false, true},
                      Request_Case{"empty", {}, 0, false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A sequence of requests and the change it should make to the settings. An empty function body
// states that the sequence leaves the defaults as they were.
struct Effect_Case {
    const char *name;
    std::vector<Sim_Bytes> requests;
    std::function<void(Sim_Settings &)> expect; // applied to the defaults
    friend void PrintTo(const Effect_Case &c, std::ostream *os) { *os << c.name; }
};

class Sim_Effects : public ::testing::TestWithParam<Effect_Case> {};

TEST_P(Sim_Effects, Settings_After_Requests)
{
    Sim_Device d(3);
    // Results are dropped on purpose: some cases send requests the device refuses, and the
    // settings afterwards are what counts.
    for (const Sim_Bytes &p : GetParam().requests)
        d.Handle_Request(p);
    Sim_Settings want = Default_Settings();
    GetParam().expect(want);
    // Compares the whole struct, so a request that also disturbs an unrelated setting fails here.
    EXPECT_EQ(d.Settings(), want);

    // What a 'U' frame reports follows the settings.
    Sim_Bytes f = d.Settings_Frame();
    for (int k = 0; k < SIM_SETTING_COUNT; ++k)
        EXPECT_EQ(f[POS_U_INDICES + k], want.index[k]);
    EXPECT_EQ(f[POS_U_SWITCHES], want.switches);
}

// A device told to ignore one setting drops its 'I' and takes the others.
TEST(Sim_Ignored_Setting, Drops_Only_That_Setting)
{
    Sim_Device d(3);
    d.Ignore_Setting(SETTING_CURRENT_LIMIT);
    EXPECT_TRUE(d.Handle_Request({'I', SETTING_CURRENT_LIMIT, 20}).ignored);
    EXPECT_FALSE(d.Handle_Request({'I', SETTING_INPUT_LOW_LIMIT, 5}).ignored);
    EXPECT_EQ(d.Settings().index[0], Default_Settings().index[0]);
    EXPECT_EQ(d.Settings().index[1], 5);
    // Passing 0 ends the ignoring, after which the same 'I' request is accepted. Setting numbers
    // start at 1 while the index array starts at 0, so setting 1 lands in index[0].
    d.Ignore_Setting(0);
    d.Handle_Request({'I', SETTING_CURRENT_LIMIT, 20});
    EXPECT_EQ(d.Settings().index[0], 20);
}

// Builds n copies of one request, used to push a value well past its end and show that it stops at
// the limit instead of running on or wrapping.
std::vector<Sim_Bytes> Repeat(Sim_Bytes p, int n)
{
    return std::vector<Sim_Bytes>(n, p);
}

// Items 5 to 10 are switches held in bits 0 to 5, so item n is bit n - 5: items 5, 6 and 7 give
// 0x07, items 8 and 9 give 0x18. 'Z' sets and 'Y' clears rather than toggles, which is why a
// second 'Z' on item 10 changes nothing. For 'I', the highest indices accepted for settings 1, 4
// and 6 are 25, 4 and 9; one more is refused and the old index stays.
INSTANTIATE_TEST_SUITE_P(
    YZI, Sim_Effects,
    ::testing::Values(
        Effect_Case{"switches_on",
                    {{'Z', 5}, {'Z', 6}, {'Z', 7}},
                    [](Sim_Settings &s) { s.switches |= 0x07; }},
        Effect_Case{"switches_off",
                    {{'Y', 8}, {'Y', 9}},
                    [](Sim_Settings &s) { s.switches &= ~0x18; }},
        Effect_Case{"fast_blow", {{'Y', 10}}, [](Sim_Settings &s) { s.switches &= ~0x20; }},
        Effect_Case{"slow_blow_twice", {{'Y', 10}, {'Z', 10}, {'Z', 10}}, [](Sim_Settings &) {}},
        Effect_Case{"output_up", {{'Z', 11}}, [](Sim_Settings &s) { s.output_dv = 139; }},
        Effect_Case{"output_down", {{'Y', 11}, {'Y', 11}}, [](Sim_Settings &s) { s.output_dv = 136; }},
        Effect_Case{"output_top", Repeat({'Z', 11}, 40), [](Sim_Settings &s) { s.output_dv = SIM_OUTPUT_MAX_DV; }},
        Effect_Case{"output_bottom", Repeat({'Y', 11}, 40),
                    [](Sim_Settings &s) { s.output_dv = SIM_OUTPUT_MIN_DV; }},
        Effect_Case{"calibration", {{'Z', 1}, {'Y', 2}, {'Y', 2}, {'Z', 3}},
                    [](Sim_Settings &s) {
                        s.cal_in_dv = 1;
                        s.cal_out_dv = -2;
                        s.cal_current_da = 1;
                    }},
        Effect_Case{"calibration_limit", Repeat({'Y', 1}, 30), [](Sim_Settings &s) { s.cal_in_dv = -SIM_CAL_LIMIT; }},
        Effect_Case{"unknown_items", {{'Z', 0}, {'Z', 12}, {'Y', 0xFF}, {'Z', 4}}, [](Sim_Settings &) {}},
        Effect_Case{"select_each",
                    {{'I', 1, 25}, {'I', 2, 7}, {'I', 3, 5}, {'I', 4, 4}, {'I', 5, 7}, {'I', 6, 9}},
                    [](Sim_Settings &s) {
                        s.index[0] = 25;
                        s.index[1] = 7;
                        s.index[2] = 5;
                        s.index[3] = 4;
                        s.index[4] = 7;
                        s.index[5] = 9;
                    }},
        Effect_Case{"select_first_entry", {{'I', 2, 0}}, [](Sim_Settings &s) { s.index[1] = 0; }},
        Effect_Case{"select_past_list", {{'I', 1, 26}, {'I', 4, 5}, {'I', 6, 10}}, [](Sim_Settings &) {}},
        Effect_Case{"select_no_selection", {{'I', 3, 0xFF}}, [](Sim_Settings &) {}},
        Effect_Case{"select_unknown_setting", {{'I', 0, 1}, {'I', 7, 1}}, [](Sim_Settings &) {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Sim_Stats, Peak_And_Average_Kept_And_Reset)
{
    Sim_Settings s = Default_Settings();
    // With soft start off, the first update already reports the full load, so the peak and average
    // can be worked out by hand.
    s.switches &= ~(1 << (ITEM_SOFT_START - 5));
    Sim_Device d(1, s);
    d.Update(126, 100);
    d.Update(126, 200);
    d.Update(126, 150);
    EXPECT_EQ(d.Peak_Da(), 200);
    // (100 + 200 + 150) / 3 = 150.
    EXPECT_EQ(d.Average_Da(), 150);

    d.Handle_Request({'Z', ITEM_RESET_STATS}); // only 'Y' resets
    EXPECT_EQ(d.Peak_Da(), 200);
    d.Handle_Request({'Y', ITEM_RESET_STATS});
    EXPECT_EQ(d.Peak_Da(), 0);
    EXPECT_EQ(d.Average_Da(), 0);
    Sim_Bytes f = d.Status_Frame();
    EXPECT_EQ(Pair(f, POS_B_PEAK_CURRENT), 0);
    EXPECT_EQ(Pair(f, POS_B_AVERAGE_CURRENT), 0);

    // Samples from before the reset no longer count: the peak is 60, not 200, and the average is
    // (60 + 40) / 2 = 50.
    d.Update(126, 60);
    d.Update(126, 40);
    EXPECT_EQ(d.Peak_Da(), 60);
    EXPECT_EQ(d.Average_Da(), 50);
}

// Between the input-low and enable-high limits the outcome depends on history: an enabled device
// stays on, a disabled one stays off. The order of the updates therefore matters, and each one
// starts from the state the previous one left.
TEST(Sim_Status, Input_Limits_With_Hysteresis)
{
    Sim_Settings s = Default_Settings();
    s.index[SETTING_INPUT_LOW_LIMIT - 1] = 4;   // 11.5 V
    s.index[SETTING_ENABLE_LOW_LIMIT - 1] = 3;  // 12.0 V
    s.index[SETTING_ENABLE_HIGH_LIMIT - 1] = 1; // 12.5 V
    Sim_Device d(1, s);
    d.Update(120, 50);
    EXPECT_FALSE(d.Enabled()) << "below the enable-high limit at start";
    // 12.0 V is above the 11.5 V input-low limit, so the input counts as OK although the device is
    // not yet allowed to enable.
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK);
    d.Update(125, 50);
    EXPECT_TRUE(d.Enabled());
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_ENABLED);
    d.Update(115, 50);
    EXPECT_TRUE(d.Enabled()) << "at the input-low limit is still OK";
    d.Update(114, 50);
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.Status(), 0);
    EXPECT_EQ(d.Output_Dv(), 0);
    EXPECT_EQ(d.Current_Da(), 0);
    d.Update(124, 50);
    EXPECT_FALSE(d.Enabled()) << "needs the enable-high limit again";
    d.Update(125, 50);
    EXPECT_TRUE(d.Enabled());

    // Item 5 on: back on at the enable-low limit.
    d.Handle_Request({'Z', ITEM_ENABLE_AT_LOW});
    d.Update(110, 50);
    EXPECT_FALSE(d.Enabled());
    // 11.9 V is above the input-low limit but below the 12.0 V enable-low limit, so the device
    // stays off until the next update.
    d.Update(119, 50);
    EXPECT_FALSE(d.Enabled());
    d.Update(120, 50);
    EXPECT_TRUE(d.Enabled());

    // The limits follow 'I': input low 13.0 V makes 12.6 V low.
    d.Handle_Request({'I', SETTING_INPUT_LOW_LIMIT, 7});
    d.Update(126, 50);
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.Status() & STATUS_INPUT_OK, 0);
}

TEST(Sim_Status, Calibration_Moves_Readings_And_Limit_Checks)
{
    Sim_Device d(1); // input low limit 11.0 V
    for (int k = 0; k < 5; ++k)
        d.Handle_Request({'Y', ITEM_CAL_V_IN});
    // Five steps down take 0.5 V off the reading: 114 becomes 109, below the 11.0 V limit,
    // although the raw 11.4 V would have passed.
    d.Update(114, 50);
    EXPECT_EQ(d.Input_Dv(), 109);
    EXPECT_EQ(d.Status() & STATUS_INPUT_OK, 0) << "the shown input is what is checked";
}

TEST(Sim_Status, Soft_Start_Ramps_Output)
{
    Sim_Device d(1);
    d.Update(126, 100);
    // The first ramp step gives a tenth of the 13.8 V setting, cut to 13 by integer division, and
    // a tenth of the 10.0 A load.
    EXPECT_EQ(d.Output_Dv(), 138 / 10);
    EXPECT_EQ(d.Current_Da(), 10);
    // Starts at 1 because the update above was already the first step of the ramp.
    for (int k = 1; k < SIM_SOFT_START_STEPS; ++k)
        d.Update(126, 100);
    // At full output a 10.0 A load pulls the voltage 0.1 V below the setting.
    EXPECT_EQ(d.Output_Dv(), 138 - 1);
    EXPECT_EQ(d.Current_Da(), 100);

    Sim_Settings s = Default_Settings();
    s.switches &= ~(1 << (ITEM_SOFT_START - 5));
    Sim_Device hard(1, s);
    hard.Update(126, 100);
    EXPECT_EQ(hard.Output_Dv(), 137);
    hard.Handle_Request({'Z', ITEM_OUTPUT_VOLTAGE});
    // No load means no drop, and the third argument is added to the output: the setting raised to
    // 139, plus 1, gives 140.
    hard.Update(126, 0, 1);
    EXPECT_EQ(hard.Output_Dv(), 140);
}

TEST(Sim_Status, Fast_Blow_Trips_At_Once)
{
    Sim_Settings s = Default_Settings();
    s.switches &= ~(1 << (ITEM_SOFT_START - 5) | 1 << (ITEM_FUSE_TYPE - 5));
    Sim_Device d(1, s);
    d.Update(126, 200);
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_ENABLED) << "20.0 A is not above the 20.0 A limit";
    d.Update(126, 201);
    EXPECT_TRUE(d.Tripped());
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_HI_CURRENT);
    // The reading that caused the trip is kept in the peak even though the output is switched off
    // in the same update.
    EXPECT_EQ(d.Peak_Da(), 201);
    // Runs to one update short of the trip time. The lamp bit stays set throughout although the
    // load is back to 5.0 A, and the next update enables the device again.
    for (int k = 1; k < SIM_TRIP_MS / SIM_STEP_MS; ++k)
        d.Update(126, 50);
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_HI_CURRENT);
    d.Update(126, 50);
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_ENABLED);
}

TEST(Sim_Status, Slow_Blow_Waits_For_Its_Time)
{
    Sim_Settings s = Default_Settings();
    s.switches &= ~(1 << (ITEM_SOFT_START - 5));
    s.index[SETTING_SLOW_BLOW_TIME - 1] = 2; // 300 ms
    s.index[SETTING_CURRENT_LIMIT - 1] = 0;  // 5.0 A
    Sim_Device d(1, s);
    // At 100 ms a step, three updates make up exactly the 300 ms allowed. The device trips only on
    // the fourth in a row above the limit.
    for (int k = 0; k < 3; ++k) {
        d.Update(126, 80);
        EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_ENABLED | STATUS_HI_CURRENT) << "step " << k;
    }
    d.Update(126, 30); // a dip below the limit starts the count again
    EXPECT_EQ(d.Status(), STATUS_INPUT_OK | STATUS_ENABLED);
    // Had the dip not cleared the count, the first of these updates would already have tripped the
    // device.
    for (int k = 0; k < 3; ++k)
        d.Update(126, 80);
    EXPECT_TRUE(d.Enabled());
    d.Update(126, 80);
    EXPECT_TRUE(d.Tripped());
    EXPECT_FALSE(d.Enabled());
}

// Every byte between the ends of an answer stays below F0, whatever the
// readings and settings, so the program never sees a frame byte inside.
TEST(Sim_Answers, No_Frame_Byte_Inside_Any_Answer)
{
    // An ASSERT that fails inside the lambda returns from the lambda only, so the test carries on
    // with the next frame.
    auto check = [](const Sim_Bytes &f) {
        ASSERT_GE(f.size(), 2u);
        EXPECT_EQ(f.front(), FRAME_START);
        EXPECT_EQ(f.back(), FRAME_END);
        for (size_t k = 1; k + 1 < f.size(); ++k)
            ASSERT_LT(f[k], FRAME_ESCAPE) << "byte " << k;
    };
    Sim_Bytes pair;
    Put_Tenths(pair, 99999);
    // The whole part is capped at SIM_MAX_WHOLE and the tenths digit is kept, so 99999 ends in 9.
    EXPECT_EQ(pair, (Sim_Bytes{9, SIM_MAX_WHOLE}));

    Sim_Settings s = Default_Settings();
    s.index[0] = 25;
    s.switches = SIM_SWITCH_MASK;
    s.cal_current_da = s.cal_in_dv = s.cal_out_dv = SIM_CAL_LIMIT;
    s.output_dv = SIM_OUTPUT_MAX_DV;
    Sim_Device d(11, s);
    for (int k = 0; k < 3000; ++k) {
        d.Step();
        check(d.Status_Frame());
        check(d.Settings_Frame());
    }
    // Readings far beyond normal: a whole part of 250 is 0xFA, which would count as a frame byte
    // if it were sent uncapped.
    d.Update(2500, 5000);
    check(d.Status_Frame());
}

// Over a long seeded run the device acts like a booster on a vehicle.
TEST(Sim_Model, Long_Run_Looks_Like_A_Booster)
{
    Sim_Device d(2024);
    int steps = 60000, in_band = 0, enabled = 0, over = 0, trips = 0, near_set = 0;
    // Starts far above any real current, so the first enabled step replaces it.
    int min_current = 1 << 30, max_current = 0;
    bool was_tripped = false;
    for (int k = 0; k < steps; ++k) {
        d.Step();
        in_band += d.Input_Dv() >= 118 && d.Input_Dv() <= 130;
        if (d.Enabled()) {
            ++enabled;
            near_set += std::abs(d.Output_Dv() - d.Settings().output_dv) <= 3;
            min_current = std::min(min_current, d.Current_Da());
            max_current = std::max(max_current, d.Current_Da());
        }
        over += (d.Status() & STATUS_HI_CURRENT) != 0;
        // Counts only the step on which a trip begins, so one trip lasting many steps adds one.
        trips += d.Tripped() && !was_tripped;
        was_tripped = d.Tripped();
        ASSERT_GE(d.Input_Dv(), 90);
        ASSERT_LE(d.Input_Dv(), 131);
    }
    EXPECT_GT(in_band, steps * 95 / 100);
    EXPECT_GT(enabled, steps * 80 / 100);
    EXPECT_GT(near_set, enabled * 90 / 100);
    EXPECT_GT(over, 0);
    EXPECT_GT(trips, 0);
    EXPECT_LT(min_current, 40);
    EXPECT_GT(max_current, Current_Limit_Da(d.Settings()));
    // Says that the peak is at least max_current. The two need not be equal, because max_current
    // is sampled only while enabled and a reading that trips the device is recorded in the peak
    // alone.
    EXPECT_EQ(d.Peak_Da(), std::max(max_current, d.Peak_Da()));
    EXPECT_GT(d.Average_Da(), 0);
}

// The accessibility test runs the simulator with this seed and waits 15 s for
// HI CURRENT once it has stepped the current limit down to its least. Over
// the first two minutes of the run, whenever that happens, the lamp lights
// well inside the wait.
TEST(Sim_Model, Seed_425_Lights_Hi_Current_At_The_Least_Limit)
{
    int longest_dark = 0;
    // Tries a start at every full second, 10 steps of 100 ms, from 0 to 120 s, each on a fresh
    // device so that the runs stay independent.
    for (int start = 0; start <= 1200; start += 10) {
        Sim_Device d(425);
        d.Warm_Up();
        for (int k = 0; k < start; ++k)
            d.Step();
        // Walks the limit down one entry per step, as a user would, beginning with the entry
        // already selected.
        for (int index = d.Settings().index[0]; index >= 0; --index) {
            d.Handle_Request({CMD_SELECT, 1, static_cast<uint8_t>(index)});
            d.Step();
        }
        int dark = 0;
        for (int k = 0; k < 150; ++k) {
            d.Step();
            // Counts consecutive dark steps and restarts at each lit one. The longest stretch over
            // all starts is kept, and 5000 ms allows 50 steps.
            dark = (d.Status() & STATUS_HI_CURRENT) ? 0 : dark + 1;
            longest_dark = std::max(longest_dark, dark);
        }
    }
    EXPECT_LE(longest_dark * SIM_STEP_MS, 5000);
}

TEST(Sim_Model, Same_Seed_Same_Run)
{
    Sim_Device a(5), b(5);
    for (int k = 0; k < 500; ++k) {
        a.Step();
        b.Step();
    }
    // The status frame carries the peak and average as well as the present readings, so many
    // differences earlier in the run would still show in the last frame.
    EXPECT_EQ(a.Status_Frame(), b.Status_Frame());
}

} // namespace
