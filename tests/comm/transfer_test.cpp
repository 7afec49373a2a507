// Bytes moving between the rings and a pseudo-terminal through the workers.
#include "tests/comm/channel_fixture.h"

namespace {

using Transfer_Test = Channel_Test;

TEST_F(Transfer_Test, EveryByteValueTravelsBothWaysInOrder)
{
    // CR, LF, ^C, ^D, XON, XOFF, DEL and 0xFF included: the line must not
    // touch any of them.
    const std::vector<uint8_t> all = Byte_Run(256);
    ASSERT_EQ(Comm_Open("COM3"), 1);

    pty_.Send(all);
    ASSERT_TRUE(Wait_Until([] { return Channel.rx_head.load() == 256; }));
    EXPECT_EQ(Take_All_Rx(), all);

    Queue(all);
    EXPECT_EQ(pty_.Receive(all.size()), all);
}

TEST_F(Transfer_Test, NothingCountsAsSentWhileTheLineIsHeld)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Hold_Output(true);
    const std::vector<uint8_t> bytes = Byte_Run(100, 0x80);
    Queue(bytes);
    // The worker has its first chunk and retries it; until the port takes
    // it, its bytes stay queued.
    ::usleep(250 * 1000);
    EXPECT_EQ(Channel.tx_tail.load(), 0);

    pty_.Hold_Output(false);
    EXPECT_EQ(pty_.Receive(bytes.size()), bytes);
    EXPECT_TRUE(Wait_Until([] { return Channel.tx_tail.load() == 100; }));
    Comm_Close();
    EXPECT_EQ(Channel.tx_chunk_len, 36) << "64, then the other 36";
}

TEST_F(Transfer_Test, QueueAcrossTheRingEndLeavesInOrderInOneChunk)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    Queue(std::vector<uint8_t>(1000, 0x33));
    ASSERT_EQ(pty_.Receive(1000).size(), 1000u);
    ASSERT_TRUE(Wait_Until([] { return Channel.tx_tail.load() == 1000; }));

    pty_.Hold_Output(true);
    const std::vector<uint8_t> bytes = Byte_Run(64, 0xC0);
    Queue(bytes);
    ASSERT_EQ(Channel.tx_head.load(), 40);

    pty_.Hold_Output(false);
    EXPECT_EQ(pty_.Receive(bytes.size()), bytes);
    EXPECT_TRUE(Wait_Until([] { return Channel.tx_tail.load() == 40; }));
    Comm_Close();
    EXPECT_EQ(Channel.tx_chunk_len, 64);
}

// ---- Comm_Drain ------------------------------------------------------------

using Drain_Test = Channel_Test;

TEST_F(Drain_Test, ReturnsOneOnceEverythingHasGone)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    const std::vector<uint8_t> bytes = Byte_Run(300, 7);
    Queue(bytes);
    EXPECT_EQ(Comm_Drain(2000), 1);
    // Nothing is left for the worker: all 300 are already at the far end.
    EXPECT_EQ(pty_.Receive(bytes.size(), 100), bytes);
}

TEST_F(Drain_Test, GivesUpAfterItsTimeWhileTheLineIsHeld)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Hold_Output(true);
    Queue(Byte_Run(10));
    int32_t result = -1;
    EXPECT_LT(Seconds_Of([&] { result = Comm_Drain(200); }), CLOSE_LIMIT_S);
    EXPECT_EQ(result, 0);
}

// The cable pulled: the drain a disconnect or a quit makes says the device
// is gone as soon as it is seen, rather than waiting out its limit (which
// would say 0) for bytes that can never leave.
constexpr int SHUTDOWN_DRAIN_MS = 1000;
struct Gone_Case {
    const char *name;
    bool line_held; // bytes stuck behind flow control when it went
    bool queue_after; // a frame (the store) queued after it went
    friend void PrintTo(const Gone_Case &c, std::ostream *os) { *os << c.name; }
};

class Drain_Gone : public Channel_Test, public ::testing::WithParamInterface<Gone_Case> {};

TEST_P(Drain_Gone, SaysTheDeviceIsGoneInsteadOfWaitingOutItsLimit)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    if (GetParam().line_held) {
        pty_.Hold_Output(true);
        Queue(Byte_Run(100));
    }
    pty_.Hang_Up();
    if (GetParam().queue_after)
        Queue({0xFD, 0, 0, 'W', 0xFE});
    else // nothing more to write: the receive worker is the one to see it
        ASSERT_TRUE(Wait_Until([] { return Channel.hung_up.load() == 1; }));
    EXPECT_EQ(Comm_Drain(SHUTDOWN_DRAIN_MS), -1);
}

INSTANTIATE_TEST_SUITE_P(Pty, Drain_Gone,
                         ::testing::Values(Gone_Case{"idle", false, false}, Gone_Case{"store_queued_after", false, true},
                                           Gone_Case{"line_held", true, false},
                                           Gone_Case{"line_held_and_store_queued_after", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Drain_Test, ReturnsZeroAtOnceWhenClosed)
{
    Queue(Byte_Run(10));
    int32_t result = -1;
    EXPECT_LT(Seconds_Of([&] { result = Comm_Drain(5000); }), 0.1);
    EXPECT_EQ(result, 0);
}

}  // namespace
