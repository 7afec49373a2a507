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

TEST_F(Drain_Test, ReportsALostDeviceAsNotSent)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Hang_Up();
    Queue(Byte_Run(10));
    EXPECT_EQ(Comm_Drain(1000), 0);
}

TEST_F(Drain_Test, ReturnsZeroAtOnceWhenClosed)
{
    Queue(Byte_Run(10));
    int32_t result = -1;
    EXPECT_LT(Seconds_Of([&] { result = Comm_Drain(5000); }), 0.1);
    EXPECT_EQ(result, 0);
}

}  // namespace
