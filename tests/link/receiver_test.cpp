#include "link/link.h"
#include "link/protocol.h"
#include "link/receiver.h"
#include "tests/link/fake_port.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

namespace {

class Receiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake_Port::Install();
        Link_Reset();
    }

    // The first two steps of a Tick.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Timer_Countdown();
            Frame_Receive();
        }
    }

    Bytes Frame() const { return Bytes(Link.rx_frame, Link.rx_frame + Link.rx_len); }

    // What Handle_Response does last with every frame.
    void Release() { Link.rx_len = Link.rx_complete = 0; }
};

TEST_F(Receiver, Noise_Before_Start_Is_Taken_And_Dropped)
{
    Put_Rx({0x00, 0xFE, 0x42, 0xF0, 0xFD, 0x10, 0x00, 'B', 0xFE});
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Frame(), (Bytes{0xFD, 0x10, 0x00, 'B', 0xFE}));
    EXPECT_EQ(Rx_Unread(), 0);
}

TEST_F(Receiver, Start_Byte_Inside_Frame_Is_Data_And_Does_Not_Restart_The_Time_Out)
{
    Put_Rx({0xFD, 0x01});
    Tick(); // Tick 1 takes the start: TIMER_FRAME 10
    for (int i = 0; i < 5; ++i)
        Tick();
    Put_Rx({0xFD, 0xF0, 0x0E});
    Tick(); // Tick 7: a second FD must not reload the timer
    EXPECT_EQ(Link.timer_count[TIMER_FRAME], 4u);
    Put_Rx({0xFE});
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    // The escape pair stays as it came from the line.
    EXPECT_EQ(Frame(), (Bytes{0xFD, 0x01, 0xFD, 0xF0, 0x0E, 0xFE}));
}

TEST_F(Receiver, One_Frame_Per_Tick_Rest_Waits_In_Ring)
{
    Put_Rx({0xFD, 0, 0, 'B', 0xFE, 0xFD, 0, 0, 'U', 0xFE});
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Link.rx_frame[3], 'B');
    EXPECT_EQ(Rx_Unread(), 5);
    Tick(); // frame not yet handled: nothing more is taken
    EXPECT_EQ(Rx_Unread(), 5);
    EXPECT_EQ(Link.rx_frame[3], 'B');
    // A complete frame is never dropped, however long it waits.
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(Link.rx_complete, 1);
    Release();
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Link.rx_frame[3], 'U');
    EXPECT_EQ(Rx_Unread(), 0);
}

TEST_F(Receiver, Sixty_Four_Bytes_With_End_Is_Complete)
{
    Bytes frame(64, 0x33);
    frame.front() = 0xFD;
    frame.back() = 0xFE;
    Put_Rx(frame);
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Link.rx_len, 64);
    EXPECT_EQ(Frame(), frame);
}

TEST_F(Receiver, Sixty_Four_Bytes_Without_End_Are_Dropped_Rest_Taken_Next_Tick)
{
    Bytes open(64, 0x33);
    open.front() = 0xFD;
    Put_Rx(open);
    Put_Rx({0xFE, 0xFD, 0, 0, 'B', 0xFE});
    Tick();
    EXPECT_EQ(Link.rx_complete, 0);
    EXPECT_EQ(Link.rx_len, 0);
    EXPECT_EQ(Rx_Unread(), 6); // the 65th byte onward was not taken
    Tick();
    // The stray FE is noise in the waiting state; the next frame completes.
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Frame(), (Bytes{0xFD, 0, 0, 'B', 0xFE}));
}

struct Time_Out_Case {
    const char *name;
    int end_tick; // Tick (counted from the start's Tick 0) whose drain sees FE
    bool complete;
    friend void PrintTo(const Time_Out_Case &c, std::ostream *os) { *os << c.name; }
};

class Time_Out_Boundary : public Receiver, public ::testing::WithParamInterface<Time_Out_Case> {};

TEST_P(Time_Out_Boundary, End_Completes_The_Frame_Only_In_Time)
{
    Put_Rx({0xFD, 0x00, 0x00, 'B'});
    Tick(); // Tick k
    for (int t = 1; t <= 11; ++t) {
        if (t == GetParam().end_tick)
            Put_Rx({0xFE});
        Tick();
    }
    EXPECT_EQ(Link.rx_complete, GetParam().complete ? 1 : 0);
    EXPECT_EQ(Rx_Unread(), 0); // a late FE is taken as noise
}

INSTANTIATE_TEST_SUITE_P(Table, Time_Out_Boundary,
                         ::testing::Values(Time_Out_Case{"End_In_Tick_K_Plus_10", 10, true},
                                           Time_Out_Case{"End_In_Tick_K_Plus_11", 11, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Receiver, Start_End_Pair_Is_A_Frame)
{
    Put_Rx({0xFD, 0xFE});
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Frame(), (Bytes{0xFD, 0xFE}));
}

TEST_F(Receiver, Buffer_Keeps_Earlier_Bytes_Behind_A_Short_Frame)
{
    Put_Rx({0xFD, 0x15, 0x00, 'B', 0x05, 0x0C, 0xFE});
    Tick();
    Release();
    Put_Rx({0xFD, 0xFE});
    Tick();
    ASSERT_EQ(Link.rx_complete, 1);
    EXPECT_EQ(Link.rx_frame[1], 0xFE);
    EXPECT_EQ(Link.rx_frame[3], 'B');
    EXPECT_EQ(Link.rx_frame[5], 0x0C);
}

TEST_F(Receiver, Dropped_Frames_Are_Counted_By_Cause)
{
    const Link_Drop_Counters before = Link_Drops;
    Put_Rx({0xFD, 0x00});
    Tick(11); // the rest never comes
    Put_Rx(Bytes(70, 0x11));
    Put_Rx(Bytes{0xFD});
    Put_Rx(Bytes(63, 0x22)); // 64 bytes without an end
    Tick(3);
    EXPECT_EQ(Link_Drops.frame_timeouts - before.frame_timeouts, 1u);
    EXPECT_EQ(Link_Drops.frame_overflows - before.frame_overflows, 1u);
}

} // namespace
