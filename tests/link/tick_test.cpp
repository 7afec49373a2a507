#include "tests/link/link_fixture.h"
#include "link/receiver.h"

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

} // namespace
