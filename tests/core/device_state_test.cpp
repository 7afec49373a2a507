// Device_State: the values each view call leaves, and every call passed on
// to the front end's view as it came.
#include <gtest/gtest.h>

#include <functional>

#include "core/device_state.h"
#include "link/facts.h"
#include "link/link.h"
#include "tests/link/fake_view.h"

namespace {

struct State_Case {
    const char *name;
    std::function<void(Link_View &)> calls;
    std::function<void(const Device_State &)> expect;
    friend void PrintTo(const State_Case &c, std::ostream *os) { *os << c.name; }
};

Device_Settings Unknown()
{
    Device_Settings none;
    none.fill(-1);
    return none;
}

Device_Settings With(int setting, int index)
{
    Device_Settings settings = Unknown();
    settings[size_t(setting)] = index;
    return settings;
}

const State_Case State_Cases[] = {
    {"nothing_yet",
     [](Link_View &) {},
     [](const Device_State &s) {
         EXPECT_EQ(s.Readings(), (std::array<std::string, 5>{"0.0", "0.0", "0.0", "0.0", "0.0"}));
         EXPECT_EQ(s.Settings(), Unknown());
         EXPECT_EQ(s.State(), Device_State::Link_State::DOWN);
         EXPECT_EQ(s.Received(), "0");
     }},
    {"readings_as_they_came",
     [](Link_View &s) {
         s.Set_Edit_Text(1, "12.5");
         s.Set_Edit_Text(5, "255.9");
         s.Set_Edit_Text(6, "1.0"); // no such reading
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.Readings(), (std::array<std::string, 5>{"12.5", "0.0", "0.0", "0.0", "255.9"}));
     }},
    {"lamps_and_the_row_they_make",
     [](Link_View &s) {
         s.Set_Edit_Text(2, "13.6");
         s.Set_Lamp_Colour(2, CL_RED);
         s.Set_Lamp_Colour(4, CL_LIME);
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.Lamps(), (std::array<Lamp_Colour, 3>{CL_RED, CL_BTN_FACE, CL_LIME}));
         const Reading row = s.Current_Reading(Wall_Time{});
         EXPECT_EQ(row.values[1], "13.6");
         EXPECT_EQ(row.lamps, (std::array<bool, 3>{true, false, true}));
     }},
    {"lists_from_combo_2_to_7",
     [](Link_View &s) {
         s.Set_Combo_Item_Index(2, 15);
         s.Set_Combo_Item_Index(7, 4);
     },
     [](const Device_State &s) {
         Device_Settings expected = With(0, 15);
         expected[5] = 4;
         EXPECT_EQ(s.Settings(), expected);
     }},
    {"port_combo_is_no_setting",
     [](Link_View &s) { s.Set_Combo_Item_Index(1, 3); },
     [](const Device_State &s) { EXPECT_EQ(s.Settings(), Unknown()); }},
    {"index_past_its_list_shows_none",
     [](Link_View &s) {
         s.Set_Combo_Item_Index(2, 26);
         s.Set_Combo_Item_Index(3, 255);
     },
     [](const Device_State &s) { EXPECT_EQ(s.Settings(), Unknown()); }},
    {"switches_from_boxes_1_to_4_and_6",
     [](Link_View &s) {
         s.Set_Check(1, true);
         s.Set_Check(4, false);
         s.Set_Check(6, true);
         s.Set_Check(5, true); // no such switch
     },
     [](const Device_State &s) {
         Device_Settings expected = With(6, 1);
         expected[9] = 0;
         expected[10] = 1;
         EXPECT_EQ(s.Settings(), expected);
     }},
    {"fuse_type_from_the_radio_group_clamped",
     [](Link_View &s) { s.Set_Radio_Item_Index(7); },
     [](const Device_State &s) { EXPECT_EQ(s.Settings(), With(11, 1)); }},
    {"revision_and_counts",
     [](Link_View &s) {
         s.Set_Label_Caption(LABEL_REVISION, "\xb5V 2");
         s.Set_Label_Caption(LABEL_RXD, "17");
         s.Set_Label_Caption(LABEL_TXD, "4");
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.Revision(), "\xb5V 2");
         EXPECT_EQ(s.Revision_Utf8(), "\xc2\xb5V 2");
         EXPECT_EQ(s.Received(), "17");
         EXPECT_EQ(s.Sent(), "4");
     }},
    {"connected",
     [](Link_View &s) {
         s.Set_Label_Caption(LABEL_SERIAL_STATUS, "Connected");
         s.Show_Disconnect_Caption();
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.State(), Device_State::Link_State::UP);
         EXPECT_EQ(s.Status(), "Connected");
     }},
    {"failed_to_connect",
     [](Link_View &s) {
         s.Set_Label_Caption(LABEL_SERIAL_STATUS, "Failed to Connect");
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
         s.Set_Edit_Text(1, "12.5");
         s.Set_Lamp_Colour(3, CL_RED);
         Link.conn_state = LINK_IDLE;
         s.Display_Reset();
     },
     [](const Device_State &s) {
         EXPECT_EQ(s.State(), Device_State::Link_State::LOST);
         EXPECT_EQ(s.Readings()[0], "0.0");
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
    void SetUp() override { Link = {}; }
    void TearDown() override { Link = {}; }
};

TEST_P(View_Call, LeavesItsValue)
{
    Device_State state;
    GetParam().calls(state);
    GetParam().expect(state);
}

// The front end sees what it would have seen as the link's own view.
TEST_P(View_Call, IsPassedOnUnchanged)
{
    Fake_View direct, front;
    Device_State state(&front);
    GetParam().calls(state);
    Link = {};
    GetParam().calls(direct);
    EXPECT_EQ(front.log, direct.log);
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
    state.Set_Combo_Item_Index(4, 2);
    state.Operator_Chose(2, 3);
    EXPECT_EQ(state.Settings(), With(2, 3));
    state.Operator_Chose(3, 9); // past its list
    EXPECT_EQ(state.Settings()[3], -1);
    state.Set_Combo_Item_Index(4, 1);
    EXPECT_EQ(state.Settings(), With(2, 1));
}

// The calls that read or report pass through with their answers.
TEST(Device_State, AsksTheFrontEndForThePortAndItsName)
{
    struct Front : Fake_View {
        int ticks = 0, settings = 0, statuses = 0, opened = -1;
        void Enable_Ticks() override { ++ticks; }
        void Settings_Shown() override { ++settings; }
        void Status_Shown() override { ++statuses; }
        const char *Port_Name(int item) override { return item == 11 ? "ttyUSB0" : nullptr; }
        void Open_Result(bool ok) override { opened = ok; }
    } front;
    front.combo[1] = 11;
    Device_State state(&front);
    EXPECT_EQ(state.Combo_Item_Index(1), 11);
    EXPECT_STREQ(state.Port_Name(11), "ttyUSB0");
    EXPECT_EQ(state.Port_Name(12), nullptr);
    state.Enable_Ticks();
    state.Settings_Shown();
    state.Status_Shown();
    state.Open_Result(true);
    EXPECT_EQ(front.ticks, 1);
    EXPECT_EQ(front.settings, 1);
    EXPECT_EQ(front.statuses, 1);
    EXPECT_EQ(front.opened, 1);
}

} // namespace
