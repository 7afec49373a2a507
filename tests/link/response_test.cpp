/*
 * Feeds hand-built byte frames through the receive ring, the frame assembler and Handle_Response,
 * then checks what reached the fake view, the Link record and the counters. The fixture's Receive
 * drives that path for a complete frame, and the two frame builders keep the byte layout in one
 * place. Tests share the global Link and counters with the code they exercise, so fixture setup
 * must run first and an open port is assumed unless a test clears it. Tables cover lamp bits,
 * malformed status frames and frames that are too short.
 */
#include "link/receiver.h"
#include "link/response.h"
#include "tests/link/link_fixture.h"

#include <climits>

using Bytes = std::vector<uint8_t>;

namespace {

class Response : public Link_Fixture {
protected:
    // The flag is set after the base setup so that nothing done there can overwrite it. With
    // port_open at 0 a status frame is dropped, and most tests here would see no readings.
    void SetUp() override
    {
        Link_Fixture::SetUp();
        Link.port_open = 1; // as after a successful open
    }
    // One Frame_Receive call must complete the frame. The closing checks apply to dropped frames
    // too: whatever the handler decides, it must release the buffer, or the next frame could not
    // be assembled. A failed ASSERT leaves only this helper, not the calling test.
    void Receive(Bytes frame)
    {
        Put_Rx(frame);
        Frame_Receive();
        ASSERT_EQ(Link.rx_complete, 1);
        Handle_Response();
        EXPECT_EQ(Link.rx_len, 0);
        EXPECT_EQ(Link.rx_complete, 0);
    }
    // Layout: status at index 1, the letter at 3, pairs from 4. Five pairs fill 4 to 13 and put
    // FRAME_END at 14, so 15 bytes is the shortest full status frame.
    static Bytes Status_Frame(uint8_t status, Bytes pairs)
    {
        Bytes f{FRAME_START, status, 0, RSP_STATUS};
        f.insert(f.end(), pairs.begin(), pairs.end());
        f.push_back(FRAME_END);
        return f;
    }
    // With six indices at 4 to 9, the switches land at 10, a zero at 11, two pairs at 12 to 15,
    // and the revision runs from 16 up to FRAME_END. An empty revision gives the minimum of 17
    // bytes.
    static Bytes Settings_Frame(Bytes indices, uint8_t switches, Bytes pairs, std::string revision)
    {
        Bytes f{FRAME_START, 0, 0, RSP_SETTINGS};
        f.insert(f.end(), indices.begin(), indices.end());
        f.push_back(switches);
        f.push_back(0);
        f.insert(f.end(), pairs.begin(), pairs.end());
        f.insert(f.end(), revision.begin(), revision.end());
        f.push_back(FRAME_END);
        return f;
    }
};

TEST(Int_To_Text, Values)
{
    // The longest text, "-2147483648", takes 11 characters, so 12 leaves just enough room for a
    // terminating zero. INT32_MIN is also the one value whose negation does not fit in int32_t.
    char buf[12];
    for (auto [value, text] : std::vector<std::pair<int32_t, std::string>>{
             {0, "0"}, {7, "7"}, {-42, "-42"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}})
        EXPECT_EQ(Int_To_Text(value, buf), text);
}

struct Lamp_Case {
    uint8_t status;
    Lamp_Colour in_low, hi_current, enabled;
    // The cast makes the status print as a number; a bare uint8_t would be streamed as a
    // character.
    friend void PrintTo(const Lamp_Case &c, std::ostream *os) { *os << "status " << int(c.status); }
};

class Status_Lamps : public Response, public ::testing::WithParamInterface<Lamp_Case> {};

TEST_P(Status_Lamps, Follow_The_Status_Byte)
{
    // Ten zero bytes make the frame full length, so it is not dropped as too short before the
    // lamps are set.
    Receive(Status_Frame(GetParam().status, Bytes(10, 0)));
    EXPECT_EQ(view.lamp[2], GetParam().in_low);
    EXPECT_EQ(view.lamp[3], GetParam().hi_current);
    EXPECT_EQ(view.lamp[4], GetParam().enabled);
}

// 0x15 sets bits 0, 2 and 4, and 0xEA sets exactly the others, so the second and third rows
// separate the bits that matter from those that do not. The in_low lamp is inverted: it is red
// while its bit is clear, whereas the other two light when theirs is set.
INSTANTIATE_TEST_SUITE_P(Table, Status_Lamps,
                         ::testing::Values(Lamp_Case{0x00, CL_RED, CL_BTN_FACE, CL_BTN_FACE},
                                           Lamp_Case{0x15, CL_BTN_FACE, CL_RED, CL_LIME},
                                           Lamp_Case{0xEA, CL_RED, CL_BTN_FACE, CL_BTN_FACE}, // bits 1,3,5,6,7 read nothing
                                           Lamp_Case{0xFF, CL_BTN_FACE, CL_RED, CL_LIME}),
                         [](const auto &info) { return "Status_" + std::to_string(info.param.status); });

TEST_F(Response, Status_Readings_Are_Tenths_Pairs)
{
    // Each pair is tenths first, then the whole part: 5, 12 reads "12.5". The bytes are joined as
    // text without a carry, so 15, 12 gives "12.15" rather than 13.5.
    Receive(Status_Frame(0x11, {5, 12, 0, 0, 15, 12, 9, 255, 3, 1}));
    EXPECT_EQ(view.edit[1], "12.5");
    EXPECT_EQ(view.edit[2], "0.0");
    EXPECT_EQ(view.edit[3], "12.15");
    EXPECT_EQ(view.edit[4], "255.9");
    EXPECT_EQ(view.edit[5], "1.3");
}

TEST_F(Response, Status_Frame_Marks_The_Link_Up_And_Counts)
{
    Link.connect_pending = 1;
    Receive(Status_Frame(0x11, Bytes(10, 0)));
    EXPECT_EQ(Link.connected, 1);
    EXPECT_EQ(Link.connect_pending, 0);
    EXPECT_EQ(Link.timer_count[TIMER_WATCHDOG], 100u);
    // The label shows the count from before this frame, so it reads "0" while rxd_count is already
    // 1.
    EXPECT_EQ(view.label[22], "0");
    EXPECT_EQ(rxd_count, 1);
}

// Whoever keeps the readings hears of each status frame once, with every
// reading and lamp of that frame already shown; of no other frame.
TEST_F(Response, Status_Shown_Follows_Each_Status_Frame_Once)
{
    Receive(Status_Frame(0x15, {5, 12, 6, 13, 7, 14, 8, 15, 9, 16}));
    Receive(Settings_Frame({1, 2, 3, 4, 5, 6}, 0x01, {1, 2, 3, 4}, "REV-A"));
    // Full status length with an unknown letter, so only the letter can keep it from being
    // reported.
    Receive({FRAME_START, 0x15, 0, 'Q', 5, 12, 5, 12, 5, 12, 5, 12, 5, 12, FRAME_END});
    Receive(Status_Frame(0x00, {1, 11, 2, 12, 3, 1, 4, 2, 5, 3}));
    ASSERT_EQ(view.status_shown.size(), 2u);
    const std::map<int, std::string> first{{1, "12.5"}, {2, "13.6"}, {3, "14.7"}, {4, "15.8"}, {5, "16.9"}};
    const std::map<int, Lamp_Colour> first_lamps{{2, CL_BTN_FACE}, {3, CL_RED}, {4, CL_LIME}};
    // Each status_shown entry holds the edits and lamps as they stood at the notification. A
    // notification sent before the last field was updated would carry old values here.
    EXPECT_EQ(view.status_shown[0].first, first);
    EXPECT_EQ(view.status_shown[0].second, first_lamps);
    const std::map<int, std::string> second{{1, "11.1"}, {2, "12.2"}, {3, "1.3"}, {4, "2.4"}, {5, "3.5"}};
    const std::map<int, Lamp_Colour> second_lamps{{2, CL_RED}, {3, CL_BTN_FACE}, {4, CL_BTN_FACE}};
    EXPECT_EQ(view.status_shown[1].first, second);
    EXPECT_EQ(view.status_shown[1].second, second_lamps);

    Link.port_open = 0; // a leftover after a close
    Receive(Status_Frame(0x15, {5, 12, 6, 13, 7, 14, 8, 15, 9, 16}));
    EXPECT_EQ(view.status_shown.size(), 2u);
}

// Every status frame is shown as it came, but only a whole one is a reading:
// two frames joined by an overflowing ring show values never sent.
struct Form_Case {
    const char *name;
    Bytes frame;
    bool well_formed;
};

class Status_Form : public Response, public ::testing::WithParamInterface<Form_Case> {};

TEST_P(Status_Form, Is_Shown_And_Marked)
{
    // Comparing the difference keeps the check independent of whatever the global counter held
    // before.
    const uint32_t before = Link_Drops.malformed_status;
    Receive(GetParam().frame);
    ASSERT_EQ(view.status_shown.size(), 1u) << "shown either way";
    EXPECT_EQ(Link.status_well_formed, GetParam().well_formed ? 1 : 0);
    EXPECT_EQ(Link_Drops.malformed_status - before, GetParam().well_formed ? 0u : 1u);
}

// A whole frame has 15 bytes and tenths of 0 to 9; the first row reaches the upper limit with 9.
// The next two rows break only the range, with 10 and 253, and the last only the length, with 16
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Status_Form,
    ::testing::Values(
        Form_Case{"Whole", {FRAME_START, 0x11, 0, RSP_STATUS, 5, 12, 8, 13, 2, 4, 0, 5, 9, 3, FRAME_END}, true},
        Form_Case{"TenthsByteTen", {FRAME_START, 0x11, 0, RSP_STATUS, 5, 12, 8, 13, 10, 4, 0, 5, 0, 3, FRAME_END},
                  false},
        Form_Case{"TenthsOfTwoFramesJoined",
                  {FRAME_START, 0x11, 0, RSP_STATUS, 253, 17, 8, 13, 2, 4, 0, 5, 0, 3, FRAME_END}, false},
        Form_Case{"OneByteTooLong",
                  {FRAME_START, 0x11, 0, RSP_STATUS, 5, 12, 8, 13, 2, 4, 0, 5, 0, 3, 7, FRAME_END}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Response, Settings_Frame_Fills_The_Controls)
{
    // 0x2A is binary 0010 1010: bits 1 and 3 turn on checks 2 and 4, and bit 5 selects radio 1.
    // There is no check 5, so bit 4 belongs to check 6.
    Receive(Settings_Frame({25, 1, 2, 3, 7, 30}, 0x2A, {4, 20, 1, 9}, "ABCDEFGHIJ"));
    EXPECT_EQ(view.combo[2], 25);
    EXPECT_EQ(view.combo[3], 1);
    EXPECT_EQ(view.combo[4], 2);
    EXPECT_EQ(view.combo[5], 3);
    EXPECT_EQ(view.combo[6], 7);
    EXPECT_EQ(view.combo[7], 30); // handed over unchecked
    // 0x2A: items 6 and 8 on, fuse "Slow Blow"
    EXPECT_EQ(view.check, (std::map<int, bool>{{1, false}, {2, true}, {3, false}, {4, true}, {6, false}}));
    EXPECT_EQ(view.radio, 1);
    EXPECT_EQ(view.edit[4], "20.4");
    EXPECT_EQ(view.edit[5], "9.1");
    EXPECT_EQ(view.label[33], "ABCDEFGHIJ");
    // A settings frame is no sign of life.
    EXPECT_EQ(Link.connected, 0);
    // Only handled status frames are counted, so this stays 0.
    EXPECT_EQ(rxd_count, 0);
    EXPECT_FALSE(Timer_Running(TIMER_WATCHDOG));
}

TEST_F(Response, Revision_Ends_At_First_Zero)
{
    // The explicit length of 10 is needed: without it the std::string would stop at the zero, and
    // the bytes after it would never reach the frame. 0x1F sets bits 0 to 4 and leaves bit 5
    // clear, hence radio 0.
    Receive(Settings_Frame({0, 0, 0, 0, 0, 0}, 0x1F, {0, 0, 0, 0}, std::string("1.2\0XYZWVU", 10)));
    EXPECT_EQ(view.label[33], "1.2");
    EXPECT_EQ(view.radio, 0);
    EXPECT_EQ(view.check, (std::map<int, bool>{{1, true}, {2, true}, {3, true}, {4, true}, {6, true}}));
}

// Frames too short for the fields their letter reads, after a full frame
// that left readings behind: each is dropped whole.
struct Short_Case {
    const char *name;
    Bytes frame;
    friend void PrintTo(const Short_Case &c, std::ostream *os) { *os << c.name; }
};

class Short_Frame : public Response, public ::testing::WithParamInterface<Short_Case> {};

TEST_P(Short_Frame, Is_Dropped_Whole)
{
    Receive(Status_Frame(0x15, {5, 12, 6, 13, 7, 14, 8, 15, 9, 16}));
    Receive(Settings_Frame({1, 2, 3, 4, 5, 6}, 0x01, {1, 2, 3, 4}, "REV-A"));
    // A value other than the reload of 100 makes an unwanted reload visible.
    Link.timer_count[TIMER_WATCHDOG] = 7;
    const Fake_View before = view;

    Receive(GetParam().frame);
    // The one entry comes from the full status frame at the start; the short frame must add none.
    EXPECT_EQ(view.status_shown.size(), 1u);
    EXPECT_EQ(view.edit, before.edit);
    EXPECT_EQ(view.lamp, before.lamp);
    EXPECT_EQ(view.label, before.label);
    EXPECT_EQ(view.combo, before.combo);
    EXPECT_EQ(view.check, before.check);
    EXPECT_EQ(rxd_count, 1);
    EXPECT_EQ(Link.timer_count[TIMER_WATCHDOG], 7u) << "no watchdog reload";
}

// The payloads differ from the earlier full frames (status 0x00 against 0x15, indices of 9,
// switches 0x3F), so even a partial update would show. The one-byte-short rows have 14 of 15 and
// 16 of 17 bytes, just below each limit.
INSTANTIATE_TEST_SUITE_P(
    Table, Short_Frame,
    ::testing::Values(
        Short_Case{"Start_End_Only", {FRAME_START, FRAME_END}},
        Short_Case{"Letter_Is_The_End", {FRAME_START, 0x10, 0, FRAME_END}},
        Short_Case{"Status_Two_Pairs", {FRAME_START, 0x00, 0, RSP_STATUS, 1, 2, 3, 4, FRAME_END}},
        // The last tenths byte would be the FRAME_END itself.
        Short_Case{"Status_One_Byte_Short",
                   {FRAME_START, 0x00, 0, RSP_STATUS, 1, 2, 3, 4, 5, 6, 7, 8, 9, FRAME_END}},
        Short_Case{"Settings_Without_Averages",
                   {FRAME_START, 0, 0, RSP_SETTINGS, 9, 9, 9, 9, 9, 9, 0x3F, 0, 1, 2, FRAME_END}},
        Short_Case{"Settings_One_Byte_Short",
                   {FRAME_START, 0, 0, RSP_SETTINGS, 9, 9, 9, 9, 9, 9, 0x3F, 0, 1, 2, 3, FRAME_END}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Response, Shortest_Full_Frames_Are_Handled)
{
    Receive(Status_Frame(0x15, {5, 12, 6, 13, 7, 14, 8, 15, 9, 16}));
    EXPECT_EQ(view.edit[5], "16.9");
    EXPECT_EQ(rxd_count, 1);
    // Settings with no revision at all: the text is empty, not stale.
    Receive(Settings_Frame({0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0}, "OLDREV"));
    // FRAME_END sits at index 16, where the revision would start. The label must still be written,
    // or "OLDREV" would remain.
    Receive(Settings_Frame({1, 2, 3, 4, 5, 6}, 0x01, {1, 2, 3, 4}, ""));
    EXPECT_EQ(view.combo[7], 6);
    EXPECT_EQ(view.label[33], "");
}

TEST_F(Response, Revision_Ends_At_The_Frame_End)
{
    Receive(Settings_Frame({0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0}, "ABCDEFGHIJ"));
    // No zero follows "XY", so the frame end has to stop the text; reading on could pick up
    // characters of the longer revision before it.
    Receive(Settings_Frame({0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0}, "XY"));
    EXPECT_EQ(view.label[33], "XY");
}

TEST_F(Response, Status_Frame_While_No_Port_Is_Open_Is_Dropped)
{
    // Both values of connect_pending are tried, because a late frame must neither complete a
    // pending connect nor start one.
    for (uint8_t pending : {0, 1}) {
        Link.port_open = 0;
        Link.connected = 0;
        Link.connect_pending = pending;
        Receive(Status_Frame(0x15, {5, 12, 6, 13, 7, 14, 8, 15, 9, 16}));
        EXPECT_EQ(Link.connected, 0);
        EXPECT_EQ(Link.connect_pending, pending);
        EXPECT_EQ(rxd_count, 0);
        EXPECT_FALSE(Timer_Running(TIMER_WATCHDOG));
        // This is the text from before the frame; had the frame been shown, it would read "12.5".
        EXPECT_EQ(view.edit[1], "0.0");
    }
}

TEST_F(Response, Unknown_Letter_Changes_Nothing_But_Releases_The_Frame)
{
    Fake_View before = view;
    // Status 0x15 and the 5, 12 pairs would change lamps and edits if the frame were taken for a
    // status frame. The release is checked inside Receive.
    Receive({FRAME_START, 0x15, 0, 'Q', 5, 12, 5, 12, 5, 12, 5, 12, 5, 12, FRAME_END});
    EXPECT_EQ(view.edit, before.edit);
    EXPECT_EQ(view.lamp, before.lamp);
    EXPECT_EQ(view.label, before.label);
    EXPECT_EQ(rxd_count, 0);
    EXPECT_EQ(Link.connected, 0);
}

} // namespace
