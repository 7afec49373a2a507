// Device_State: the values each report of the link leaves, and what the
// front end is shown of it, control by control, as the link showed it.
#include <gtest/gtest.h>

#include <functional>

#include "core/device_state.h"
#include "link/link.h"
#include "tests/core/fake_device_view.h"
#include "tests/link/fake_view.h"

namespace {

// Feeds Device_State the calls a link makes and checks both the values it keeps and the controls
// it drives. Each table row pairs a list of calls with the expected values. One test plays the
// calls into a Device_State alone; the other plays them into a Device_State with a front end and
// into a plain link view, then compares what the two display. Some rows also write the global
// Link, so it is cleared around each test and between the two plays.
struct State_Case {
    const char *name;
    std::function<void(Link_View &)> calls;
    std::function<void(const Device_State &)> expect;
    friend void PrintTo(const State_Case &c, std::ostream *os) { *os << c.name; }
};

// Pairs fill the readings from the first on, and those not given stay 0.0. The copy has no bound,
// so a list must not be longer than the report's array.
Status_Report Status(std::initializer_list<Wire_Tenths> pairs, bool input_low = false, bool current_high = false,
                     bool enabled = false)
{
    Status_Report r{};
    int k = 0;
    for (Wire_Tenths pair : pairs)
        r.pairs[k++] = pair;
    r.input_low = input_low;
    r.current_high = current_high;
    r.enabled = enabled;
    r.well_formed = true;
    return r;
}

Settings_Report Settings(std::initializer_list<uint8_t> indexes, std::initializer_list<bool> switches = {},
                         bool fuse_slow = false, const char *revision = "")
{
    Settings_Report r{};
    int k = 0;
    for (uint8_t index : indexes)
        r.indexes[k++] = index;
    // The index starts again for the second array; switches not listed stay off.
    k = 0;
    for (bool on : switches)
        r.switches[k++] = on;
    r.fuse_slow = fuse_slow;
    // Fixed for each frame built here: the settings_frame case expects them as readings 3 and 4,
    // "15.8" and "3.9".
    r.peak = {15, 8};
    r.average = {3, 9};
    std::snprintf(r.revision, sizeof r.revision, "%s", revision);
    return r;
}

// Missing values stay zero, so Values({}) stands for a full set of cleared readings.
std::array<Tenths, READING_COUNT> Values(std::initializer_list<Tenths> values)
{
    std::array<Tenths, READING_COUNT> out{};
    int k = 0;
    for (Tenths v : values)
        out[size_t(k++)] = v;
    return out;
}

// The calls take a Link_View, not a Device_State, because the same row is also played into
// Fake_View. Whatever a row needs must therefore be done through that interface or through Link.
const State_Case State_Cases[] = {
    {"nothing_yet",
     [](Link_View &) {},
     [](const Device_State &s) {
         EXPECT_EQ(s.Reading_Text(0), "0.0");
         EXPECT_EQ(s.Settings(), No_Settings());
         EXPECT_EQ(s.State(), Device_State::Link_State::DOWN);
         EXPECT_EQ(s.Received(), "0");
     }},
    {"readings_as_they_came",
     [](Link_View &s) { s.Status_Came(Status({{12, 5}, {0, 0}, {0, 0}, {0, 0}, {255, 9}}), 16); },
     [](const Device_State &s) {
         // Whole and tenths come as separate bytes, so {12, 5} reads "12.5". The next case shows
         // that the tenths byte is neither carried nor cut: {12, 15} reads "12.15".
         EXPECT_EQ(s.Reading_Text(0), "12.5");
         EXPECT_EQ(s.Reading_Text(4), "255.9");
         EXPECT_EQ(s.Received(), "16");
     }},
    {"a_tenths_byte_past_9_as_sent",
     [](Link_View &s) { s.Status_Came(Status({{12, 15}}), 0); },
     [](const Device_State &s) { EXPECT_EQ(s.Reading_Text(0), "12.15"); }},
    {"lamps_and_the_row_they_make",
     [](Link_View &s) { s.Status_Came(Status({{0, 0}, {13, 6}}, true, false, true), 0); },
     [](const Device_State &s) {
         // The order is input low, current high, enabled: here on, off, on. An unlit lamp has the
         // button face colour, and the reading row below holds the same three as true or false.
         EXPECT_EQ(s.Lamps(), (std::array<Lamp_Colour, 3>{CL_RED, CL_BTN_FACE, CL_LIME}));
         const Reading row = s.Current_Reading(Wall_Time{});
         EXPECT_EQ(Tenths_Text(row.values[1]), "13.6");
         EXPECT_EQ(row.lamps, (std::array<bool, 3>{true, false, true}));
     }},
    {"settings_frame",
     [](Link_View &s) { s.Settings_Came(Settings({15, 1, 2, 3, 4, 4}, {true, false, false, false, true}, true)); },
     [](const Device_State &s) {
         // Twelve values in one row: the six list indexes, the five switches as 1 or 0, and last
         // the fuse type, 1 for slow.
         EXPECT_EQ(s.Settings(), (Device_Settings{15, 1, 2, 3, 4, 4, 1, 0, 0, 0, 1, 1}));
         EXPECT_EQ(s.Reading_Text(3), "15.8");
         EXPECT_EQ(s.Reading_Text(4), "3.9");
     }},
    {"index_past_its_list_shows_none",
     [](Link_View &s) { s.Settings_Came(Settings({26, 255, 0, 0, 0, 0})); },
     [](const Device_State &s) {
         // 26 and 255 lie beyond their lists and become -1, no choice, while the valid 0 beside
         // them is kept.
         EXPECT_EQ(s.Settings()[0], -1);
         EXPECT_EQ(s.Settings()[1], -1);
         EXPECT_EQ(s.Settings()[2], 0);
     }},
    {"revision_and_counts",
     [](Link_View &s) {
         // The hex escape ends at V, which is no hex digit, so the text begins with the single
         // byte 0xB5.
         s.Settings_Came(Settings({0, 0, 0, 0, 0, 0}, {}, false, "\xb5V 2"));
         s.Status_Came(Status({}), 17);
         s.Poll_Sent(4);
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.Revision(), "\xb5V 2");
         // The byte 0xB5 takes two bytes in UTF-8, 0xC2 0xB5; Revision() above still returns it as
         // it came.
         EXPECT_EQ(s.Revision_Utf8(), "\xc2\xb5V 2");
         EXPECT_EQ(s.Received(), "17");
         EXPECT_EQ(s.Sent(), "4");
     }},
    {"connected",
     [](Link_View &s) {
         s.Open_Status(Open_Outcome::CONNECTED);
         s.Show_Disconnect_Caption();
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.State(), Device_State::Link_State::UP);
         EXPECT_EQ(s.Status(), "Connected");
     }},
    {"failed_to_connect",
     [](Link_View &s) {
         s.Open_Status(Open_Outcome::FAILED);
         s.Open_Result(false);
         s.Show_Connect_Caption();
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.State(), Device_State::Link_State::FAILED);
         EXPECT_EQ(s.Status(), "Failed to Connect");
     }},
    {"lost_when_the_device_went_quiet",
     [](Link_View &s) {
         s.Show_Disconnect_Caption();
         s.Status_Came(Status({{12, 5}}, false, true), 0);
         // Link is already idle when the display is reset, which counts as a loss. In the
         // operator's close below, the reset comes during LINK_CLOSE_WAIT and the state ends as
         // DOWN.
         Link.conn_state = LINK_IDLE;
         s.Display_Reset();
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.State(), Device_State::Link_State::LOST);
         // The 12.5 and the current lamp set before the loss must both be cleared.
         EXPECT_EQ(s.Readings(), Values({}));
         EXPECT_EQ(s.Lamps()[1], CL_BTN_FACE);
         EXPECT_EQ(s.Status(), "");
     }},
    {"closed_by_the_operator",
     [](Link_View &s) {
         s.Show_Disconnect_Caption();
         Link.conn_state = LINK_CLOSE_WAIT;
         s.Display_Reset();
         s.Show_Connect_Caption();
         Link.conn_state = LINK_IDLE;
     },
     [](const Device_State &s) { EXPECT_EQ(s.State(), Device_State::Link_State::DOWN); }},
};

class View_Call : public ::testing::TestWithParam<State_Case> {
protected:
    // Link is global and some rows change conn_state, so each test starts from a cleared one and
    // leaves a cleared one behind.
    void SetUp() override { Link = {}; }
    void TearDown() override { Link = {}; }
};

TEST_P(View_Call, LeavesItsValue)
{
    // Built without a front end: the calls must work and leave their values with nothing to show
    // them on.
    Device_State state;
    GetParam().calls(state);
    GetParam().expect(state);
}

// Each control shows what the link's own reading of the frame put there:
// the rows of the tables land in the controls the layout gives them.
TEST_P(View_Call, ShowsWhatTheLinkReported)
{
    Fake_View direct;
    Fake_Device_View front;
    Device_State state(&front);
    GetParam().calls(state);
    // The first play may have changed conn_state; the second must start from the same point, or
    // the two would not be comparable.
    Link = {};
    GetParam().calls(direct);
    // Whole maps are compared, so a control changed by mistake fails as well as one left out. The
    // starting values of both fakes must agree too, since nothing_yet makes no calls at all.
    EXPECT_EQ(front.label, direct.label);
    EXPECT_EQ(front.edit, direct.edit);
    EXPECT_EQ(front.lamp, direct.lamp);
    EXPECT_EQ(front.combo, direct.combo);
    EXPECT_EQ(front.check, direct.check);
    EXPECT_EQ(front.radio, direct.radio);
    EXPECT_EQ(front.button, direct.button);
}

INSTANTIATE_TEST_SUITE_P(Device_State, View_Call, ::testing::ValuesIn(State_Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Device_State, TheOperatorsChoiceStandsUntilTheDeviceSaysOtherwise)
{
    Device_State state;
    state.Settings_Came(Settings({0, 0, 2, 0, 0, 0}));
    state.Operator_Chose(2, 3);
    EXPECT_EQ(state.Settings()[2], 3);
    state.Operator_Chose(3, 9); // past its list
    EXPECT_EQ(state.Settings()[3], -1);
    // A new frame replaces the operator's 3 with the device's 1.
    state.Settings_Came(Settings({0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(state.Settings()[2], 1);
}

// The port a connect opens: a fixed name by its item, a found one by the
// front end's name for it.
TEST(Device_State, AsksTheFrontEndForThePortAndItsName)
{
    struct Front : Fake_Device_View {
        // opened starts at -1 so that a call with false, stored as 0, differs from no call.
        int ticks = 0, settings = 0, statuses = 0, opened = -1;
        void Enable_Ticks() override { ++ticks; }
        void Settings_Shown() override { ++settings; }
        void Status_Shown() override { ++statuses; }
        void Open_Result(bool ok) override { opened = ok; }
    } front;
    Device_State state(&front);
    // Control 1 is the port box. Item 3 is one of the fixed names, so COM3 is returned while
    // found_port is still empty.
    front.combo[1] = 3;
    EXPECT_STREQ(state.Port_To_Open(), "COM3");
    // The first item past the fixed names, for which the front end is asked.
    front.combo[1] = PORT_NAME_COUNT;
    front.found_port = "ttyUSB0";
    EXPECT_STREQ(state.Port_To_Open(), "ttyUSB0");
    // With nothing selected there is no port, even though found_port still holds a name.
    front.combo[1] = -1;
    EXPECT_EQ(state.Port_To_Open(), nullptr);
    state.Enable_Ticks();
    state.Settings_Came(Settings({0, 0, 0, 0, 0, 0}));
    state.Status_Came(Status({}), 0);
    state.Open_Result(true);
    EXPECT_EQ(front.ticks, 1);
    EXPECT_EQ(front.settings, 1);
    EXPECT_EQ(front.statuses, 1);
    EXPECT_EQ(front.opened, 1);
}

} // namespace
