/*
 * Checks the channel's two byte rings directly, with no port opened, so the tests themselves play
 * both producer and consumer. Received bytes go in with Rx_Put_Bytes and come out one at a time in
 * Channel.last_byte; bytes to send go in with Tx_Put_Bytes and come out through Take_Tx.
 * Everything works on the one global Channel, so a reset has to come before each test for the
 * exact index values to hold. When space runs out the rings differ: the receive ring drops what
 * does not fit, the transmit ring refuses the whole frame.
 */
#include "Comm_Port/channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

void Put_Rx(const std::vector<uint8_t> &bytes) { Rx_Put_Bytes(bytes.data(), static_cast<uint32_t>(bytes.size())); }
int32_t Rx_Unread() { return Ring_Used(Channel.rx_head.load(), Channel.rx_tail.load()); }

// Stands in for the transmit worker: takes everything queued.
std::vector<uint8_t> Take_Tx()
{
    std::vector<uint8_t> out;
    // Only the consumer moves the tail, so a relaxed load is enough for it. The head needs
    // acquire, so that the bytes put before it moved are visible here.
    int32_t t = Channel.tx_tail.load(std::memory_order_relaxed);
    const int32_t h = Channel.tx_head.load(std::memory_order_acquire);
    for (; t != h; t = Ring_Next(t))
        out.push_back(Channel.Tx_Ring[t]);
    // Stored only after the copy: moving the tail hands the cells back to the producer, which may
    // then overwrite them.
    Channel.tx_tail.store(t, std::memory_order_release);
    return out;
}

class Rings : public ::testing::Test {
protected:
    void SetUp() override
    {
        Channel_Reset();
        // The tests compare these counters with exact numbers, so counts from an earlier test must
        // not carry over.
        Channel.tx_refused = 0;
        Channel.rx_dropped = 0;
    }
};

// An empty ring also leaves 0 in last_byte, so only the return value tells a received 0x00 from no
// byte at all.
TEST_F(Rings, Empty_Get_Returns_0_And_Clears_Last_Byte)
{
    Put_Rx({0xAB});
    ASSERT_EQ(Rx_Get_Byte(), 1);
    EXPECT_EQ(Channel.last_byte, 0xAB);
    EXPECT_EQ(Rx_Get_Byte(), 0);
    EXPECT_EQ(Channel.last_byte, 0);
}

TEST_F(Rings, Count_Of_Zero_Changes_Nothing)
{
    const uint8_t b = 1;
    Rx_Put_Bytes(&b, 0);
    Tx_Put_Bytes(&b, 0);
    EXPECT_EQ(Channel.rx_head.load(), 0);
    EXPECT_EQ(Channel.tx_head.load(), 0);
}

TEST_F(Rings, Framing_Bytes_Pass_Unchanged_Through_Both_Rings)
{
    const std::vector<uint8_t> bytes{0x00, 0xFD, 0xFE, 0xF0, 0xFF};
    Put_Rx(bytes);
    Tx_Put_Bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<uint8_t> got;
    // The loop goes by the return value, not by the byte, so the leading 0x00 does not end it.
    while (Rx_Get_Byte())
        got.push_back(Channel.last_byte);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(Take_Tx(), bytes);
}

TEST_F(Rings, Run_Across_Cell_1023_Comes_Out_In_Order)
{
    // Move both indices to 1020, then put 8 bytes: cells 1020..1023, 0..3.
    std::vector<uint8_t> filler(1020, 0x11);
    Put_Rx(filler);
    while (Rx_Get_Byte()) {
    }
    Put_Rx({1, 2, 3, 4, 5, 6, 7, 8});
    // 1020 + 8 = 1028, which wraps to 4. Bytes 1 to 4 fill cells 1020 to 1023 and byte 5 lands in
    // cell 0.
    EXPECT_EQ(Channel.rx_head.load(), 4);
    EXPECT_EQ(Channel.Rx_Ring[1023], 4);
    EXPECT_EQ(Channel.Rx_Ring[0], 5);
    for (uint8_t want = 1; want <= 8; ++want) {
        ASSERT_EQ(Rx_Get_Byte(), 1);
        EXPECT_EQ(Channel.last_byte, want);
    }
    EXPECT_EQ(Rx_Get_Byte(), 0);
}

// After 1024 single steps each index has visited every cell and wrapped from 1023 back to 0.
TEST_F(Rings, Full_Turn_One_At_A_Time_Returns_Indices_To_0)
{
    for (int i = 0; i < RING_SIZE; ++i) {
        Put_Rx({static_cast<uint8_t>(i)});
        ASSERT_EQ(Rx_Get_Byte(), 1);
        ASSERT_EQ(Channel.last_byte, static_cast<uint8_t>(i));
    }
    EXPECT_EQ(Channel.rx_head.load(), 0);
    EXPECT_EQ(Channel.rx_tail.load(), 0);
}

TEST_F(Rings, Full_Ring_Holds_1023_And_Drops_The_Rest)
{
    std::vector<uint8_t> bytes(RING_SIZE + 100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    Put_Rx(bytes);
    // One cell always stays free, because equal indices mean empty. Of these 1124 bytes 1023 stay
    // and the last 101 are dropped.
    EXPECT_EQ(Rx_Unread(), RING_SIZE - 1);
    // A later put while full must not overwrite the oldest unread byte.
    Put_Rx({0xEE});
    std::vector<uint8_t> got;
    while (Rx_Get_Byte())
        got.push_back(Channel.last_byte);
    EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin(), bytes.begin() + RING_SIZE - 1));
}

TEST_F(Rings, Full_Rx_Ring_Counts_What_It_Dropped)
{
    // 1033 bytes are put, 1023 fit and 10 are counted.
    Put_Rx(std::vector<uint8_t>(RING_SIZE + 9, 0x42));
    EXPECT_EQ(Channel.rx_dropped.load(), 10u);
}

// A frame cut short would reach the device as some other command.
TEST_F(Rings, Tx_Frame_Is_Queued_Whole_Or_Refused_Whole)
{
    // Queuing and taking 500 bytes leaves the ring empty with both indices at 500, so that the
    // large frames below have to wrap.
    std::vector<uint8_t> first(500, 0x01);
    ASSERT_EQ(Tx_Put_Bytes(first.data(), 500), 1);
    Take_Tx();
    // Head wraps: 1023 cells free, no more.
    std::vector<uint8_t> too_big(RING_SIZE, 0x02);
    EXPECT_EQ(Tx_Put_Bytes(too_big.data(), RING_SIZE), 0);
    EXPECT_EQ(Channel.tx_refused.load(), 1u);
    EXPECT_TRUE(Take_Tx().empty());

    // 1018 bytes leave five cells free and the head at 500 + 1018 - 1024 = 494. Five more bring it
    // to 499, one behind the tail at 500, which is a full ring.
    std::vector<uint8_t> fits(RING_SIZE - 1 - 5, 0x03);
    ASSERT_EQ(Tx_Put_Bytes(fits.data(), static_cast<uint32_t>(fits.size())), 1);
    const uint8_t frame[6] = {0xFD, 0, 0, 'Y', 0x0B, 0xFE};
    EXPECT_EQ(Tx_Put_Bytes(frame, 6), 0) << "one cell short";
    EXPECT_EQ(Tx_Put_Bytes(frame, 5), 1);
    EXPECT_EQ(Ring_Next(Channel.tx_head.load()), Channel.tx_tail.load());
    // Counts refused calls, not bytes: the frame of 1024 and the frame of 6.
    EXPECT_EQ(Channel.tx_refused.load(), 2u);
    std::vector<uint8_t> wire = Take_Tx();
    ASSERT_EQ(wire.size(), static_cast<size_t>(RING_SIZE - 1));
    EXPECT_EQ(std::vector<uint8_t>(wire.end() - 5, wire.end()), std::vector<uint8_t>(frame, frame + 5));
}

TEST(Rings_Threads, Producer_And_Consumer_Every_Byte_Once_In_Order)
{
    Channel_Reset();
    constexpr uint32_t total = 2'000'000;
    std::thread producer([] {
        uint8_t chunk[7];
        uint32_t sent = 0;
        while (sent < total) {
            // Put only what fits, so nothing is dropped and order is checkable.
            int32_t free_cells = Channel.rx_tail.load(std::memory_order_acquire) -
                                 Channel.rx_head.load(std::memory_order_relaxed) - 1;
            // With equal indices the difference is -1, which becomes 1023 free cells. With the
            // tail at 5 and the head at 3 it is 1 and needs no correction.
            if (free_cells < 0)
                free_cells += RING_SIZE;
            uint32_t n = std::min<uint32_t>({7u, total - sent, static_cast<uint32_t>(free_cells)});
            if (n == 0) {
                std::this_thread::yield();
                continue;
            }
            // The shifted term makes the pattern differ from one block of 256 to the next: byte 0
            // is 0 but byte 256 is 1. A byte left over from the previous turn of the ring is
            // therefore noticed.
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = static_cast<uint8_t>((sent + i) * 31 + ((sent + i) >> 8));
            Rx_Put_Bytes(chunk, n);
            sent += n;
        }
    });
    uint32_t received = 0;
    uint32_t mismatches = 0;
    while (received < total) {
        if (!Rx_Get_Byte()) {
            std::this_thread::yield();
            continue;
        }
        // Works out the expected value from the reader's own count, so it shares nothing with the
        // producer but the ring.
        if (Channel.last_byte != static_cast<uint8_t>(received * 31 + (received >> 8)))
            ++mismatches;
        ++received;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    // After the join nothing more can arrive, so a byte found here would be one too many.
    EXPECT_EQ(Rx_Get_Byte(), 0);
}

} // namespace
