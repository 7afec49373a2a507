// The channel's workers and open over a scripted port: the error paths that
// a real device rarely shows on demand.
#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"
#include "platform/serial_script.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Byte_Run(size_t count, uint8_t first = 0)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    return out;
}

// Polls a condition that another thread makes true; a hang guard, not a
// speed goal.
template <typename F>
bool Eventually(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Bytes Take_All_Rx()
{
    Bytes out;
    while (Rx_Get_Byte())
        out.push_back(Channel.last_byte);
    return out;
}

class Scripted : public ::testing::Test {
protected:
    void SetUp() override { Script::Reset(); }
    void TearDown() override
    {
        Comm_Close();
        const Script::Calls calls = Script::Counted();
        EXPECT_EQ(calls.closes, calls.opens) << "every opened port closed";
        EXPECT_EQ(calls.wake_closes, calls.wake_creates) << "every wake object closed";
    }
    void Queue(const Bytes &b) { ASSERT_EQ(Tx_Put_Bytes(b.data(), static_cast<uint32_t>(b.size())), 1); }
};

// ---- writes

struct Write_Case {
    const char *name;
    std::vector<Script_Write> script;
    size_t queued;
    size_t lost; // leading bytes that never reach the line
    friend void PrintTo(const Write_Case &c, std::ostream *os) { *os << c.name; }
};

class Write_Script : public Scripted, public ::testing::WithParamInterface<Write_Case> {};

TEST_P(Write_Script, LineGetsEveryByteOnceInOrderAndDrainTellsTheTruth)
{
    Script::Writes(GetParam().script);
    ASSERT_EQ(Comm_Open("COM3"), 1);
    const Bytes bytes = Byte_Run(GetParam().queued, 0x40);
    Queue(bytes);
    // Drain reports all sent only once the tail has passed every byte; a
    // port that hung up, at once, as gone.
    const int32_t drained = GetParam().lost > 0 ? -1 : 1;
    EXPECT_EQ(Comm_Drain(5000), drained);
    const Bytes expected(bytes.begin() + static_cast<long>(GetParam().lost), bytes.end());
    ASSERT_TRUE(Eventually([&] { return Script::Written().size() >= expected.size(); }));
    EXPECT_EQ(Script::Written(), expected);
    // The next frame goes out whole after whatever happened to the first.
    Queue({0xFD, 0, 0, 'A', 0xFE});
    EXPECT_EQ(Comm_Drain(5000), drained);
    ASSERT_TRUE(Eventually([&] { return Script::Written().size() >= expected.size() + 5; }));
    const Bytes line = Script::Written();
    EXPECT_EQ(Bytes(line.end() - 5, line.end()), (Bytes{0xFD, 0, 0, 'A', 0xFE}));
    if (GetParam().lost == 0) {
        EXPECT_EQ(Channel.tx_taken.load(), bytes.size() + 5) << "taken, whichever thread wrote it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Write_Script,
    ::testing::Values(
        Write_Case{"Short_Writes_Resume", {{Io_Status::DONE, 3}, {Io_Status::DONE, 1}, {Io_Status::DONE, 50}}, 100, 0},
        Write_Case{"Would_Block_Then_Rest", {{Io_Status::WOULD_BLOCK}, {Io_Status::WOULD_BLOCK}, {Io_Status::DONE, 10}},
                   64, 0},
        // The first chunk is the 64 oldest bytes; the 6 behind it still go.
        Write_Case{"Hang_Up_Drops_Its_Chunk", {{Io_Status::GONE}}, 70, 64},
        // A frame on an idle line is written from the queuing thread; what
        // the port does not take then, the worker writes after it.
        Write_Case{"Frame_Taken_In_Part_At_Once", {{Io_Status::DONE, 2}, {Io_Status::WOULD_BLOCK}, {Io_Status::DONE, 1}},
                   5, 0},
        Write_Case{"Frame_Failed_At_Once_Goes_To_The_Worker", {{Io_Status::FAILED}}, 5, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Each frame the port does not take at once wakes the transmit worker: one
// missed wake-up would leave the frame, and every frame and close after it,
// waiting.
TEST_F(Scripted, EveryFrameQueuedOnAnIdleLineIsWritten)
{
    constexpr size_t FRAMES = 5000; // a rare miss needs many tries to show
    std::vector<Script_Write> refused_at_once;
    for (size_t k = 0; k < FRAMES; ++k) {
        refused_at_once.push_back({Io_Status::WOULD_BLOCK});
        refused_at_once.push_back({Io_Status::DONE});
    }
    Script::Writes(refused_at_once);
    ASSERT_EQ(Comm_Open("COM3"), 1);
    for (size_t k = 1; k <= FRAMES; ++k) {
        const uint8_t byte = static_cast<uint8_t>(k);
        ASSERT_EQ(Tx_Put_Bytes(&byte, 1), 1);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Script::Written().size() < k) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "frame " << k << " was not written";
            std::this_thread::yield();
        }
    }
}

// A write that fails outright (an I/O error, no hang-up) loses the rest of
// its chunk; the line goes on, but from there on nothing counts as taken:
// the frame it cut is broken, and what follows it on the line may be read
// as part of it.
TEST_F(Scripted, FailedWriteDropsOnlyTheRestOfItsChunkAndTakenStopsAtIt)
{
    Script::Writes({{Io_Status::DONE, 10}, {Io_Status::FAILED}});
    ASSERT_EQ(Comm_Open("COM3"), 1);
    const Bytes bytes = Byte_Run(100);
    Queue(bytes);
    EXPECT_EQ(Comm_Drain(5000), 1);
    Bytes expected(bytes.begin(), bytes.begin() + 10);
    expected.insert(expected.end(), bytes.begin() + 64, bytes.end());
    EXPECT_EQ(Script::Written(), expected);
    EXPECT_EQ(Channel.tx_taken.load(), 10u);
    Queue({0xFD, 0, 0, 'W', 0xFE});
    EXPECT_EQ(Comm_Drain(5000), 1);
    EXPECT_EQ(Script::Written().size(), expected.size() + 5) << "the port takes the next frame";
    EXPECT_EQ(Channel.tx_taken.load(), 10u) << "but it does not count as taken";
    EXPECT_EQ(Channel.hung_up.load(), 0);
}

// ---- reads

TEST_F(Scripted, ReadsAfterHangUpsAndErrorsRestThenGoOn)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    Script::Reads({{Io_Status::DONE, {1, 2, 3}}, {Io_Status::GONE, {}}, {Io_Status::FAILED, {}}, {Io_Status::DONE, {4, 5}}});
    ASSERT_TRUE(Eventually([] { return Channel.rx_head.load() == 5; }));
    EXPECT_EQ(Take_All_Rx(), (Bytes{1, 2, 3, 4, 5}));
    // Each failure sat out the rest of a 500 ms pass rather than retrying.
    EXPECT_LE(Script::Counted().reads, 8);
}

// A read that leaves the port empty is followed by a wait, not by another
// read that finds nothing: a frame that arrives whole costs one read.
TEST_F(Scripted, AReadThatEmptiesThePortIsFollowedByAWait)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    ASSERT_TRUE(Eventually([] { return Script::Counted().input_waits >= 1; }));
    struct Burst {
        size_t bytes;
        int reads;
    };
    size_t total = 0;
    for (const Burst burst : {Burst{15, 1}, Burst{100, 2}, Burst{TRANSFER_SIZE, 2}}) {
        const Script::Calls before = Script::Counted();
        Script::Reads({{Io_Status::DONE, Byte_Run(burst.bytes, static_cast<uint8_t>(total))}});
        total += burst.bytes;
        ASSERT_TRUE(Eventually([&] { return Channel.rx_head.load() == static_cast<int32_t>(total); }));
        // A wait begun after the bytes were in: any read that follows them
        // came before it.
        const int waits = Script::Counted().input_waits;
        ASSERT_TRUE(Eventually([&] { return Script::Counted().input_waits > waits; }));
        EXPECT_EQ(Script::Counted().reads - before.reads, burst.reads) << burst.bytes << " bytes";
    }
    EXPECT_EQ(Take_All_Rx(), Byte_Run(total));
}

TEST_F(Scripted, InterruptedWaitsAreNoFailure)
{
    Script::Interrupted_Waits(3);
    ASSERT_EQ(Comm_Open("COM3"), 1);
    ASSERT_TRUE(Eventually([] { return Script::Counted().input_waits >= 4; }));
    Script::Reads({{Io_Status::DONE, {9, 8}}});
    ASSERT_TRUE(Eventually([] { return Channel.rx_head.load() == 2; }));
    EXPECT_EQ(Take_All_Rx(), (Bytes{9, 8}));
}

TEST_F(Scripted, FullRxRingCountsWhatItDropped)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    Script::Reads({{Io_Status::DONE, Bytes(RING_SIZE + 99, 0x55)}});
    ASSERT_TRUE(Eventually([] { return Channel.rx_dropped.load() == 100u; }));
    EXPECT_EQ(Take_All_Rx().size(), static_cast<size_t>(RING_SIZE - 1));
}

// ---- the open's clean-up

struct Open_Case {
    const char *name;
    void (*arrange)();
    Port_Error_Kind kind;
    friend void PrintTo(const Open_Case &c, std::ostream *os) { *os << c.name; }
};

class Failed_Open : public Scripted, public ::testing::WithParamInterface<Open_Case> {};

TEST_P(Failed_Open, LeavesNothingOpenAndSaysWhy)
{
    GetParam().arrange();
    Queue({1, 2, 3});
    EXPECT_EQ(Comm_Open("COM3"), 0);
    EXPECT_EQ(Comm_Last_Error().kind, GetParam().kind);
    EXPECT_STRNE(Comm_Last_Error().text, "");
    EXPECT_EQ(Channel.port, SERIAL_INVALID);
    EXPECT_EQ(Channel.wake, SERIAL_INVALID);
    EXPECT_FALSE(Channel.receive_thread.joinable());
    EXPECT_FALSE(Channel.transmit_thread.joinable());
    EXPECT_EQ(Rx_Get_Byte(), 0);
    // The next open, with nothing in the way, works.
    Script::Reset();
    EXPECT_EQ(Comm_Open("COM3"), 1);
    EXPECT_EQ(Comm_Last_Error().kind, Port_Error_Kind::NONE);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Failed_Open,
    ::testing::Values(Open_Case{"Busy", [] { Script::Fail_Open(Port_Error_Kind::BUSY, EWOULDBLOCK); },
                                Port_Error_Kind::BUSY},
                      Open_Case{"Line_Settings_Refused", Script::Refuse_Line_Settings, Port_Error_Kind::LINE_REFUSED},
                      Open_Case{"No_Wake_Object", Script::Fail_Wake_Create, Port_Error_Kind::NO_RESOURCES}),
    [](const auto &info) { return std::string(info.param.name); });

// A close of an idle channel wakes the receive worker out of its wait
// rather than sitting the wait out: the window waits on that join.
TEST_F(Scripted, CloseWakesTheIdleReceiveWorker)
{
    Script::Hold_Waits();
    ASSERT_EQ(Comm_Open("COM3"), 1);
    ASSERT_TRUE(Eventually([] { return Script::Counted().input_waits >= 1; }));
    Comm_Close();
    const Script::Calls calls = Script::Counted();
    EXPECT_EQ(calls.waits_woken, 1);
    EXPECT_EQ(calls.waits_timed_out, 0);
}

// A hang-up seen by the workers is told to the window's thread, and what
// the port took stops at the first byte it had to drop.
TEST_F(Scripted, HangUpIsToldAndTakenStopsAtIt)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    Script::Hang_Up_After(1, "I");
    Queue({0xFD, 0, 0, 'I', 1, 2, 0xFE, 0xFD, 0, 0, 'A', 0xFE});
    // The driver says nothing is left (it always does here): only the
    // hang-up tells the drain that the 'A' never went.
    EXPECT_EQ(Comm_Drain(5000), -1);
    EXPECT_EQ(Channel.hung_up.load(), 1);
    EXPECT_EQ(Channel.tx_taken.load(), 7u);
    EXPECT_EQ(Channel.tx_queued, 12u);
    Queue({0xFD, 0, 0, 'A', 0xFE});
    EXPECT_EQ(Comm_Drain(5000), -1);
    EXPECT_EQ(Channel.tx_taken.load(), 7u);
    // The next open starts afresh.
    Comm_Close();
    Script::Reset();
    ASSERT_EQ(Comm_Open("COM3"), 1);
    EXPECT_EQ(Channel.hung_up.load(), 0);
    EXPECT_EQ(Channel.tx_queued, 0u);
    EXPECT_EQ(Channel.tx_taken.load(), 0u);
}

} // namespace
