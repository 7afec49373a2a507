#include "tests/link/link_fixture.h"
#include "link/receiver.h"

#include <sstream>

namespace {

using Tick_Test = Link_Fixture;

TEST_F(Tick_Test, Connection_Tick_By_Tick)
{
    Link_Connect_Click();
    EXPECT_EQ(view.button, "Connect"); // the click only sets flags
    EXPECT_TRUE(Fake_Port::opened.empty());

    Tick(); // 1: poll queued on the closed port, then the open empties the rings
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Fake_Port::opened, std::vector<std::string>{"COM3"});
    EXPECT_EQ(view.label[23], "0");
    EXPECT_EQ(txd_count, 1);
    EXPECT_EQ(view.label[21], "Connected");
    EXPECT_EQ(view.button, "Disconnect");
    EXPECT_EQ(Link.conn_state, LINK_READ_SETTINGS);
    EXPECT_TRUE(Timer_Running(TIMER_WATCHDOG));

    Tick(); // 2: the read-settings request is the first frame on the line
    EXPECT_EQ(Sent(), "R");
    EXPECT_EQ(Link.conn_state, LINK_IDLE);

    for (int t = 3; t <= 11; ++t) {
        Tick();
        ASSERT_EQ(Sent(), "") << "Tick " << t;
    }
    Tick(); // 12
    EXPECT_EQ(Sent(), "A");
    EXPECT_EQ(view.label[23], "1");
    Tick(9);
    EXPECT_EQ(Sent(), "");
    Tick(); // 22
    EXPECT_EQ(Sent(), "A");
}

TEST_F(Tick_Test, Disconnect_Tick_By_Tick)
{
    Connect();
    Tick(10); // Ticks 2..11
    Sent();
    Link_Connect_Click();
    EXPECT_EQ(Link.disconnect_pending, 1);

    Tick(); // n = 12: the due poll still goes out
    EXPECT_EQ(Sent(), "A");
    EXPECT_EQ(Link.conn_state, LINK_SEND_EXIT);

    Tick(); // n+1
    EXPECT_EQ(Sent(), "X");
    EXPECT_EQ(Link.conn_state, LINK_CLOSE_WAIT);

    Link_Connect_Click(); // a further click changes nothing
    for (int t = 2; t <= 20; ++t) {
        Tick();
        ASSERT_TRUE(Fake_Port::is_open) << "n+" << t;
    }
    EXPECT_EQ(Sent(), "");

    Tick(); // n+21
    EXPECT_FALSE(Fake_Port::is_open);
    EXPECT_EQ(Fake_Port::releases, 1);
    EXPECT_EQ(view.button, "Connect");
    EXPECT_EQ(view.label[21], "");
    EXPECT_EQ(Link.connect_pending + Link.connected + Link.disconnect_pending, 0);
    EXPECT_EQ(Link.conn_state, LINK_IDLE);
    Tick(30);
    EXPECT_EQ(Sent(), ""); // no more polls once closed
}

TEST_F(Tick_Test, Watchdog_Runs_Out_Exactly_100_Ticks_After_Open)
{
    Connect(); // Tick 1
    Tick(99); // Ticks 2..100
    EXPECT_TRUE(Link.connected);
    EXPECT_TRUE(Fake_Port::is_open);
    Tick(); // 101
    EXPECT_FALSE(Link.connected);
    EXPECT_FALSE(Fake_Port::is_open);
    EXPECT_EQ(view.button, "Connect");
    EXPECT_EQ(view.label[21], "");
    EXPECT_EQ(view.log.back(), "Display_Reset");
}

// A far end that hung up sends no more: the link ends at the next Tick,
// not when the watchdog runs out.
TEST_F(Tick_Test, Hang_Up_Ends_The_Link_At_The_Next_Tick)
{
    Link_Connect_Click();
    Tick(3);
    ASSERT_TRUE(Link.connected);
    Fake_Port::gone = true;
    Tick();
    EXPECT_FALSE(Link.connected);
    EXPECT_FALSE(Fake_Port::is_open);
    EXPECT_EQ(view.log.back(), "Display_Reset");
    Fake_Port::gone = false;
}

TEST_F(Tick_Test, Status_Frame_In_The_Last_Tick_Keeps_The_Link)
{
    Connect();
    Tick(99);
    Device_Status();
    Tick(); // 101: handled in the state step, before the watchdog test
    EXPECT_TRUE(Link.connected);
    EXPECT_TRUE(Fake_Port::is_open);
    Tick(99);
    EXPECT_TRUE(Link.connected);
    Tick(); // 100 Ticks after that frame
    EXPECT_FALSE(Link.connected);
}

TEST_F(Tick_Test, Two_Clicks_Between_Ticks_Connect_Then_Disconnect)
{
    Link_Connect_Click();
    Link_Connect_Click();
    Tick(); // 1: opens; the poll's read-settings step overrides the exit
    EXPECT_TRUE(Fake_Port::is_open);
    EXPECT_EQ(Link.conn_state, LINK_READ_SETTINGS);
    EXPECT_EQ(Link.disconnect_pending, 1);
    Tick(); // 2
    EXPECT_EQ(Sent(), "R");
    Tick(); // 3: the disconnect starts
    EXPECT_EQ(Link.conn_state, LINK_SEND_EXIT);
    Tick(); // 4
    EXPECT_EQ(Sent(), "X");
    Tick(19);
    EXPECT_TRUE(Fake_Port::is_open);
    Tick(); // 24
    EXPECT_FALSE(Fake_Port::is_open);
    EXPECT_EQ(Link.conn_state, LINK_IDLE);
}

struct Failed_Open_Case {
    const char *name;
    int port_index;
    bool open_called;
    friend void PrintTo(const Failed_Open_Case &c, std::ostream *os) { *os << c.name; }
};

class Failed_Open : public Link_Fixture, public ::testing::WithParamInterface<Failed_Open_Case> {};

TEST_P(Failed_Open, Shows_Failure_Leaves_The_Link_Closed_And_Never_Retries)
{
    const Failed_Open_Case &row = GetParam();
    view.combo[1] = row.port_index;
    Fake_Port::open_succeeds = false;
    Link_Connect_Click();
    Tick();
    EXPECT_EQ(Fake_Port::opened.size(), row.open_called ? 1u : 0u);
    if (row.open_called) {
        EXPECT_EQ(Fake_Port::opened[0], "NONE");
    }
    EXPECT_EQ(view.label[21], "Failed to Connect");
    EXPECT_EQ(view.button, "Connect");
    EXPECT_EQ(Link.connect_pending + Link.connected, 0);
    // The poll of Tick 1 already chose LINK_READ_SETTINGS: an 'R' is
    // queued for no port and goes nowhere.
    Sent();
    Tick();
    EXPECT_EQ(Sent(), "R");
    Tick(50);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Fake_Port::opened.size(), row.open_called ? 1u : 0u); // no retry
}

INSTANTIATE_TEST_SUITE_P(Table, Failed_Open,
                         ::testing::Values(Failed_Open_Case{"Open_Fails", 0, true},
                                           Failed_Open_Case{"No_Port_Selected", -1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Tick_Test, Counters_Start_At_0_And_Survive_Reconnects)
{
    Connect();
    EXPECT_EQ(view.label[23], "0");
    Tick(); // 2: 'R'
    Device_Status();
    Tick(); // 3
    EXPECT_EQ(rxd_count, 1);
    EXPECT_EQ(view.label[22], "0");
    Tick(9); // 12
    EXPECT_EQ(view.label[23], "1");
    Device_Status();
    Tick();
    EXPECT_EQ(view.label[22], "1");

    Link_Connect_Click();
    Tick(30);
    ASSERT_FALSE(Fake_Port::is_open);
    Link_Reset(); // not even a reset clears them
    Connect();
    EXPECT_EQ(view.label[23], std::to_string(txd_count - 1));
    EXPECT_GE(txd_count, 3);
    Tick();
    Device_Status();
    Tick();
    EXPECT_EQ(view.label[22], "2");
}

TEST_F(Tick_Test, Watchdog_During_Disconnect_Closes_At_Once_And_Ends_The_Disconnect)
{
    Connect(); // Tick 1: watchdog runs out in Tick 101
    Tick(93);  // up to Tick 94
    Link_Connect_Click();
    Tick(); // 95: LINK_SEND_EXIT
    Tick(); // 96: 'X', TIMER_PACE 20 -> close wait would end in Tick 116
    EXPECT_EQ(Link.conn_state, LINK_CLOSE_WAIT);
    Tick(5); // 101
    EXPECT_FALSE(Fake_Port::is_open);
    EXPECT_EQ(Fake_Port::releases, 1);
    EXPECT_EQ(Link.conn_state, LINK_IDLE);
    EXPECT_EQ(Link.disconnect_pending, 0);
    Tick(20);
    EXPECT_EQ(Fake_Port::releases, 1);
    EXPECT_EQ(view.button, "Connect");
}

// The watchdog closes the port while a disconnect is under way; the operator
// then connects again. Nothing of the old disconnect may touch the new link.
struct Late_Disconnect {
    const char *name;
    int click_after_tick; // the Disconnect click comes after this Tick
    uint8_t state_at_watchdog;
    const char *sent; // over the 40 Ticks after the reopen
    friend void PrintTo(const Late_Disconnect &c, std::ostream *os) { *os << c.name; }
};

class Watchdog_Ends_Disconnect : public Link_Fixture,
                                 public ::testing::WithParamInterface<Late_Disconnect> {};

TEST_P(Watchdog_Ends_Disconnect, Later_Connection_Stays_Open)
{
    Connect(); // Tick 1: watchdog runs out in Tick 101
    Tick(GetParam().click_after_tick - 1);
    Link_Connect_Click();
    Tick(100 - GetParam().click_after_tick); // up to Tick 100
    EXPECT_EQ(Link.conn_state, GetParam().state_at_watchdog == LINK_SEND_EXIT ? LINK_IDLE
                                                                              : LINK_CLOSE_WAIT);
    Tick(); // 101: lost
    ASSERT_FALSE(Fake_Port::is_open);
    ASSERT_EQ(view.button, "Connect");
    Sent();

    Link_Connect_Click();
    Tick(); // 102: opens
    ASSERT_TRUE(Fake_Port::is_open);
    EXPECT_EQ(view.label[21], "Connected");
    Tick(40);
    EXPECT_TRUE(Fake_Port::is_open) << "closed by the earlier disconnect";
    EXPECT_EQ(view.button, "Disconnect");
    // After the close wait the first poll waits for TIMER_PACE of the 'X'.
    EXPECT_EQ(Sent(), GetParam().sent);
    EXPECT_EQ(Fake_Port::releases, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Watchdog_Ends_Disconnect,
                         ::testing::Values(Late_Disconnect{"During_Send_Exit", 100, LINK_SEND_EXIT, "RAAA"},
                                           Late_Disconnect{"During_Close_Wait", 94, LINK_CLOSE_WAIT, "ARAA"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Tick_Test, Frame_Completed_During_Close_Wait_Is_Dropped_After_The_Close)
{
    Connect();
    Tick(10);
    Link_Connect_Click();
    Tick(2); // n, n+1: now in LINK_CLOSE_WAIT
    Device_Status();
    Tick(); // completed, but waits: only LINK_IDLE handles frames
    EXPECT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(rxd_count, 0);
    Tick(19); // n+21: closed
    ASSERT_FALSE(Fake_Port::is_open);
    Sent();

    Tick(); // the late 'B' finds no port open
    EXPECT_EQ(Link.rx_complete, 0);
    EXPECT_EQ(rxd_count, 0);
    EXPECT_FALSE(Link.connected);
    EXPECT_EQ(view.button, "Connect");
    Tick(120);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Fake_Port::releases, 1);

    // The next click is a connect, not a disconnect.
    Link_Connect_Click();
    Tick();
    EXPECT_TRUE(Fake_Port::is_open);
}

TEST_F(Tick_Test, Click_While_Pace_Runs_After_A_Lost_Link_Polls_Late)
{
    Connect();
    Tick(11); // Tick 12: a poll, TIMER_PACE runs to 22
    Device_Status();
    Tick(); // 13: the 'B' puts the watchdog's end at Tick 113
    Tick(99); // 112: a poll, TIMER_PACE runs to 122
    EXPECT_TRUE(Link.connected);
    Tick(); // 113: lost, with TIMER_PACE still running
    ASSERT_FALSE(Link.connected);
    ASSERT_TRUE(Timer_Running(TIMER_PACE));
    Sent();

    Link_Connect_Click();
    Tick(); // 114: opens; the poll waits for TIMER_PACE
    EXPECT_TRUE(Fake_Port::is_open);
    EXPECT_EQ(view.label[21], "Connected");
    EXPECT_EQ(Link.conn_state, LINK_IDLE);
    Tick(7); // 121
    EXPECT_EQ(Sent(), "");
    Tick(); // 122: the first poll goes out on the open port
    EXPECT_EQ(Sent(), "A");
    EXPECT_EQ(Link.conn_state, LINK_READ_SETTINGS);
    Tick(); // 123
    EXPECT_EQ(Sent(), "R");
}

// The window stops its Ticks while nothing can change; every Tick-exact step
// above must still see its Tick.
TEST_F(Tick_Test, Sleeps_Only_While_Nothing_Can_Change)
{
    EXPECT_TRUE(Link_Can_Sleep()) << "after the reset";
    Link_Connect_Click();
    EXPECT_FALSE(Link_Can_Sleep()) << "a connect is pending";
    Tick();
    for (int t = 0; t < 150; ++t) { // connected, then the watchdog closes
        EXPECT_FALSE(Link_Can_Sleep()) << "Tick " << t;
        Tick();
        if (!Link.connected && !Timer_Running(TIMER_PACE))
            break;
    }
    EXPECT_FALSE(Link.connected);
    Tick();
    EXPECT_TRUE(Link_Can_Sleep()) << "lost, timers run out";

    // Bytes left over from before a close still go through the receiver.
    Put_Rx({0x00, FRAME_START, 0x00});
    Tick();
    EXPECT_FALSE(Link_Can_Sleep()) << "a frame is being assembled";
    Tick(10);
    EXPECT_TRUE(Link_Can_Sleep()) << "dropped after its time-out";

    Connect();
    Link_Connect_Click(); // disconnect
    int ticks = 0;
    for (; ticks < 30 && (Link.connected || Link.disconnect_pending); ++ticks) {
        EXPECT_FALSE(Link_Can_Sleep()) << "disconnecting, Tick " << ticks;
        Tick();
    }
    EXPECT_EQ(ticks, 23) << "'R', the exit request, 'X', then 20 Ticks to the close";
    EXPECT_TRUE(Link_Can_Sleep()) << "closed; the watchdog's count no longer matters";
}

// Bytes left from before a close may hold half a frame. The Tick must stay
// awake until it completes or times out: asleep, its time-out would stand
// still and the next connection's first answer would be joined onto it.
TEST_F(Tick_Test, Half_Frame_Keeps_The_Tick_Awake_Until_It_Times_Out)
{
    Put_Rx({FRAME_START, 0x10, 0x00, RSP_STATUS});
    Tick();
    ASSERT_EQ(Link.rx_len, 4);
    // As the window does: Tick while the link cannot sleep, no bytes coming.
    int ticks = 0;
    for (; ticks < 50 && !Link_Can_Sleep(); ++ticks)
        Tick();
    EXPECT_EQ(ticks, static_cast<int>(FRAME_TIMEOUT_TICKS)) << "awake until the frame times out";
    EXPECT_EQ(Link.rx_len, 0);

    Connect();
    Device_Status(0x11, {0, 12, 0, 13, 0, 5, 0, 6, 0, 4});
    Tick(2); // the connect's 'R' first, then the frame
    EXPECT_EQ(view.edit[1], "12.0") << "the first answer is read on its own";
}

// A frame taken between Ticks (Link_Take_Arrived) is the frame the next
// Tick would have taken: the run that follows, Tick by Tick, shows the same
// values, puts the same bytes on the wire and times the same watchdog and
// frame time-out. Only the frame is shown sooner, and only while idle.
struct Arrival_Case {
    const char *name;
    int ticks_before; // after the open at Tick 1
    bool disconnect;  // Disconnect clicked after those Ticks, then 2 more
    std::vector<uint8_t> bytes;
    bool shown_at_once; // shown by Link_Take_Arrived, before the Tick
    int ticks_after;
    bool disconnect_on_status; // the program clicks Disconnect as the status is shown
};

void PrintTo(const Arrival_Case &c, std::ostream *out) { *out << c.name; }

class Arrival_Between_Ticks : public Link_Fixture, public ::testing::WithParamInterface<Arrival_Case> {
protected:
    // Everything the operator sees, the wire and the link's own record.
    std::string Snapshot()
    {
        std::ostringstream out;
        for (const auto &[n, text] : view.label)
            out << "Label" << n << '=' << text << ';';
        for (const auto &[n, text] : view.edit)
            out << "Edit" << n << '=' << text << ';';
        for (const auto &[n, colour] : view.lamp)
            out << "Lamp" << n << '=' << int(colour) << ';';
        for (const auto &[n, index] : view.combo)
            out << "Combo" << n << '=' << index << ';';
        for (const auto &[n, on] : view.check)
            out << "Check" << n << '=' << on << ';';
        out << "radio=" << view.radio << ";button=" << view.button << ";shown=" << view.status_shown.size()
            << ";log=";
        for (const std::string &line : view.log)
            out << line << '|';
        out << ";wire=";
        for (uint8_t b : Fake_Port::wire)
            out << int(b) << ',';
        out << ";open=" << Fake_Port::is_open << ";releases=" << Fake_Port::releases << ";rxd=" << rxd_count
            << ";txd=" << txd_count << ";state=" << int(Link.conn_state) << ";connected=" << int(Link.connected)
            << ";pending=" << int(Link.connect_pending) << int(Link.disconnect_pending) << int(Link.port_open)
            << ";rx=" << int(Link.rx_len) << ',' << int(Link.rx_complete) << ',' << int(Link.rx_taken) << ','
            << int(Link.status_well_formed) << ";timers=";
        for (int slot = 0; slot < TIMER_SLOTS; ++slot)
            out << Link.timer_count[slot] << '/' << int(Link.timer_active[slot]) << ',';
        out << ";drops=" << Link_Drops.frame_timeouts << ',' << Link_Drops.frame_overflows << ','
            << Link_Drops.short_frames << ',' << Link_Drops.stale_status << ',' << Link_Drops.unknown_frames << ','
            << Link_Drops.malformed_status << ";sleep=" << Link_Can_Sleep();
        return out.str();
    }

    // The case from a fresh link; the snapshot after each Tick that follows
    // the bytes' arrival.
    std::vector<std::string> Run(const Arrival_Case &c, bool between, bool &shown_at_once)
    {
        Fake_Port::Install();
        view = Fake_View{};
        View = &view;
        Link_Reset();
        rxd_count = 0;
        txd_count = 0;
        Link_Drops = {};
        if (c.disconnect_on_status)
            view.after_status = [] { Link_Connect_Click(); };
        Connect();
        Tick(c.ticks_before);
        if (c.disconnect) {
            Link_Connect_Click();
            Tick(2);
        }
        const size_t log_before = view.log.size();
        Put_Rx(c.bytes);
        if (between)
            Link_Take_Arrived();
        shown_at_once = view.log.size() != log_before;
        std::vector<std::string> after;
        for (int t = 0; t < c.ticks_after; ++t) {
            Tick();
            after.push_back(Snapshot());
        }
        return after;
    }
};

std::vector<uint8_t> Status_Bytes()
{
    return {FRAME_START, 0x13, 0, RSP_STATUS, 3, 12, 1, 13, 4, 5, 0, 6, 9, 4, FRAME_END};
}

std::vector<uint8_t> Settings_Bytes()
{
    std::vector<uint8_t> f{FRAME_START, 0, 0, RSP_SETTINGS, 1, 2, 3, 4, 5, 6, 0x15, 0, 4, 20, 1, 9};
    for (char c : std::string("REV-B"))
        f.push_back(static_cast<uint8_t>(c));
    f.push_back(FRAME_END);
    return f;
}

TEST_P(Arrival_Between_Ticks, Is_The_Next_Ticks_Frame_Only_Sooner)
{
    const Arrival_Case &c = GetParam();
    bool tick_shown = false, between_shown = false;
    const std::vector<std::string> at_tick = Run(c, false, tick_shown);
    const std::vector<std::string> between = Run(c, true, between_shown);
    EXPECT_FALSE(tick_shown) << "without Link_Take_Arrived nothing happens before the Tick";
    EXPECT_EQ(between_shown, c.shown_at_once);
    ASSERT_EQ(at_tick.size(), between.size());
    for (size_t t = 0; t < at_tick.size(); ++t)
        ASSERT_EQ(between[t], at_tick[t]) << "Tick " << t + 1 << " after the bytes came";
}

std::vector<uint8_t> Noise_Then(std::vector<uint8_t> frame)
{
    frame.insert(frame.begin(), {0x00, 0x41, FRAME_END});
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Arrival_Between_Ticks,
    ::testing::Values(
        // Ticks to 115: the watchdog runs out 100 Ticks after the frame's Tick.
        Arrival_Case{"Status_While_Polling", 14, false, Status_Bytes(), true, 115, false},
        Arrival_Case{"Status_Just_Before_The_Watchdog", 98, false, Status_Bytes(), true, 105, false},
        Arrival_Case{"Settings_Frame", 14, false, Settings_Bytes(), true, 30, false},
        Arrival_Case{"Noise_Then_Status", 14, false, Noise_Then(Status_Bytes()), true, 30, false},
        Arrival_Case{"Malformed_Status", 14, false, {FRAME_START, 0x13, 0, RSP_STATUS, 3, 12, 1, 13, 4, 5, 0, 6, 9,
                                                      4, 1, FRAME_END}, true, 30, false},
        // Half a frame starts the frame time-out; the rest never comes.
        Arrival_Case{"Half_Frame_Times_Out_At_The_Same_Tick", 14, false, {FRAME_START, 0x13, 0, RSP_STATUS, 3},
                     false, 20, false},
        // After the open the settings request is still to go: the frame waits.
        Arrival_Case{"Status_Before_The_Settings_Request", 0, false, Status_Bytes(), false, 30, false},
        // Nothing is read once the 'X' is on its way.
        Arrival_Case{"Status_During_The_Close_Wait", 10, true, Status_Bytes(), false, 30, false},
        // The 'X' goes at the same Tick as when the Tick took the frame.
        Arrival_Case{"Status_Whose_Showing_Clicks_Disconnect", 14, false, Status_Bytes(), true, 30, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Two frames that came together are both shown at once; the Tick takes one
// a Tick. The wire and what is shown in the end do not differ.
TEST_F(Tick_Test, Frames_That_Came_Together_Are_All_Taken_Between_Ticks)
{
    Connect();
    Tick(14);
    Sent();
    std::vector<uint8_t> both = Status_Bytes();
    const std::vector<uint8_t> settings = Settings_Bytes();
    both.insert(both.end(), settings.begin(), settings.end());
    Put_Rx(both);
    Link_Take_Arrived();
    EXPECT_EQ(view.edit[1], "12.3");
    EXPECT_EQ(view.label[33], "REV-B");
    EXPECT_EQ(rxd_count, 1);
    EXPECT_EQ(Rx_Unread(), 0);
    EXPECT_EQ(Sent(), "") << "nothing is sent between Ticks";
    Tick(20);
    EXPECT_EQ(Sent(), "AA");
    EXPECT_TRUE(Link.connected);
}

} // namespace
