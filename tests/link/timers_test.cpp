/*
 * Drives the countdown timers and the reset of the global Link record by hand, so time here is a
 * number of Timer_Countdown calls and no clock is involved. A test loads a slot with Timer_Start,
 * steps it, and asks Timer_Running whether it is still live. The last test puts a recording view
 * behind the global View pointer and looks at what Link_Reset clears, keeps and calls.
 */
#include "link/link.h"
#include "link/view.h"

#include <gtest/gtest.h>

namespace {

struct Enable_Recorder : Link_View {
    int enables = 0;
    void Enable_Ticks() override { ++enables; }
    void Status_Came(const Status_Report &, int32_t) override {}
    void Settings_Came(const Settings_Report &) override {}
    void Poll_Sent(int32_t) override {}
    const char *Port_To_Open() override { return nullptr; }
    void Open_Status(Open_Outcome) override {}
    void Open_Result(bool) override {}
    void Display_Reset() override {}
    void Show_Connect_Caption() override {}
    void Show_Disconnect_Caption() override {}
};

class Timers : public ::testing::Test {
protected:
    // Link is global, so a slot left running by one test would still run in the next.
    void SetUp() override { Link_Reset(); }

    // Ticks until the slot stops, counting the countdown steps.
    int Ticks_Until_Stopped(int slot)
    {
        // The cap makes a slot that does not stop, such as one loaded with 0, return -1 and not
        // hang the test.
        for (int tick = 1; tick <= 1000; ++tick) {
            Timer_Countdown();
            if (!Timer_Running(slot))
                return tick;
        }
        return -1;
    }
};

TEST_F(Timers, Load_Of_N_Stops_At_Countdown_Of_Tick_N)
{
    for (uint32_t n : {1u, 10u, 100u}) {
        Timer_Start(TIMER_PACE, n);
        EXPECT_EQ(Timer_Running(TIMER_PACE), 1);
        EXPECT_EQ(Ticks_Until_Stopped(TIMER_PACE), static_cast<int>(n)) << n;
    }
}

TEST_F(Timers, Reload_Replaces_The_Count)
{
    Timer_Start(TIMER_WATCHDOG, 10);
    for (int i = 0; i < 3; ++i)
        Timer_Countdown();
    ASSERT_EQ(Link.timer_count[TIMER_WATCHDOG], 7u);
    // With 7 steps left, a result of 20 shows that the load overwrites: adding would give 27.
    Timer_Start(TIMER_WATCHDOG, 20);
    EXPECT_EQ(Ticks_Until_Stopped(TIMER_WATCHDOG), 20);
}

TEST_F(Timers, Load_Of_0_Runs_Until_Loaded_Again)
{
    Timer_Start(TIMER_FRAME, 0);
    for (int i = 0; i < 50; ++i)
        Timer_Countdown();
    EXPECT_EQ(Timer_Running(TIMER_FRAME), 1);
    Timer_Start(TIMER_FRAME, 1);
    Timer_Countdown();
    EXPECT_EQ(Timer_Running(TIMER_FRAME), 0);
}

TEST_F(Timers, Never_Started_And_Out_Of_Range_Slots_Are_Stopped)
{
    for (int slot : {-1, 0, 1, 2, 3, 4, 5, 6})
        EXPECT_EQ(Timer_Running(slot), 0) << slot;
    Timer_Start(6, 5); // ignored: no write outside the six slots
    Timer_Start(-1, 5);
    EXPECT_EQ(Link.conn_state, LINK_IDLE);
}

TEST_F(Timers, Link_Reset_Clears_Record_Keeps_Counters_And_Enables_Ticks)
{
    Enable_Recorder view;
    View = &view;
    Timer_Start(TIMER_PACE, 5);
    Link.conn_state = LINK_CLOSE_WAIT;
    Link.rx_frame[10] = 0x42;
    Link.tx_frame[3] = 0x41;
    Link.rx_len = 3;
    Link.rx_complete = 1;
    Link.connected = 1;
    Link.connect_pending = 1;
    Link.disconnect_pending = 1;
    read_settings_pending = 1;
    rxd_count = 12;
    txd_count = 34;

    Link_Reset();

    EXPECT_EQ(view.enables, 1);
    EXPECT_EQ(Timer_Running(TIMER_PACE), 0);
    EXPECT_EQ(Link.timer_count[TIMER_PACE], 0u);
    EXPECT_EQ(Link.conn_state, LINK_IDLE);
    EXPECT_EQ(Link.rx_frame[10], 0);
    EXPECT_EQ(Link.tx_frame[3], 0);
    EXPECT_EQ(Link.rx_len, 0);
    EXPECT_EQ(Link.rx_complete, 0);
    EXPECT_EQ(Link.connected + Link.connect_pending + Link.disconnect_pending + read_settings_pending, 0);
    EXPECT_EQ(rxd_count, 12);
    EXPECT_EQ(txd_count, 34);
    // The view lives on this test's stack, and the next SetUp's Link_Reset would call through a
    // stale pointer. The checks above are EXPECT, so a failed one still reaches this cleanup.
    View = nullptr;
    rxd_count = txd_count = 0;
}

} // namespace
