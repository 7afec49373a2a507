// The real program entry with its window offscreen, against a pseudo-terminal
// playing the device through DORIRIVI_COM3 (COM3 is chosen at start).
#include "tests/e2e/program_process.h"
#include "tests/comm/pty_fixture.h"
#include "tests/e2e/wire.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using Clock = steady_clock;

const std::vector<uint8_t> STATUS = Status_Frame(0x15, {5, 12, 8, 13, 4, 2, 0, 9, 3, 1});

class Program : public ::testing::Test {
protected:
    Pty_Device device{3};
    Program_Process program{{device.Master()}};
    Wire_Reader wire{device.Master()};

    // Connect, expect 'R' first, answer it; returns when the window says so.
    void Connect()
    {
        ASSERT_EQ(program.Command("click"), "ok");
        Request first = wire.Next();
        ASSERT_EQ(first.Letter(), 'R') << "the first frame on the line";
        device.Send(Settings_Frame({20, 3, 2, 1, 4, 5}, 0x01, "E2E-1"));
        ASSERT_TRUE(program.Wait_For("label21", "Connected", 3000));
        ASSERT_TRUE(Port_Locked(device.Slave_Path()));
    }

    // Answers polls with STATUS until count polls have come; returns them.
    std::vector<Request> Answer_Polls(int count)
    {
        std::vector<Request> polls;
        while (static_cast<int>(polls.size()) < count) {
            Request r = wire.Next();
            if (!r.Letter())
                break;
            if (r.Letter() == 'A') {
                polls.push_back(r);
                device.Send(STATUS);
            }
        }
        return polls;
    }
};

TEST_F(Program, Connect_Reads_Settings_Then_Polls_Every_Half_Second_And_Shows_Readings)
{
    Connect();
    std::vector<Request> polls = Answer_Polls(3);
    ASSERT_EQ(polls.size(), 3u);
    // Polls are paced by Ticks: never closer than the pacing allows.
    for (size_t i = 1; i < polls.size(); ++i)
        EXPECT_GE(duration_cast<milliseconds>(polls[i].at - polls[i - 1].at).count(), 400);

    ASSERT_TRUE(program.Wait_For("edit1", "12.5", 2000));
    auto state = program.State();
    EXPECT_EQ(state["edit2"], "13.8");
    EXPECT_EQ(state["edit3"], "2.4");
    EXPECT_EQ(state["edit4"], "9.0");
    EXPECT_EQ(state["edit5"], "1.3");
    EXPECT_EQ(state["label33"], "E2E-1");
    EXPECT_EQ(state["button"], "Disconnect");
    EXPECT_NE(state["label22"], "0"); // at least two status frames handled
}

// Between two polls the window sleeps through the Ticks that could only
// count down: each answer wakes it and is shown as it comes, and the timer
// then waits for the next poll's Tick rather than firing every 50 ms.
TEST_F(Program, Between_Polls_The_Window_Sleeps_And_Each_Answer_Wakes_It)
{
    Connect();
    Answer_Polls(3); // past the settings, which count Ticks of their own
    int longer = 0, shown_before_next_poll = 0;
    std::vector<Request> polls;
    Clock::time_point shown_at{};
    for (int k = 0; k < 5; ++k) {
        Request r = wire.Next();
        ASSERT_EQ(r.Letter(), 'A');
        // Shown at a Tick, an answer would show with the next poll.
        if (k > 0 && r.at > shown_at)
            ++shown_before_next_poll;
        polls.push_back(r);
        if (k == 4)
            break;
        const uint8_t volts = static_cast<uint8_t>(20 + k);
        device.Send(Status_Frame(0x15, {5, volts, 8, 13, 4, 2, 0, 9, 3, 1}));
        ASSERT_TRUE(program.Wait_For("edit1", std::to_string(volts) + ".5", 2000));
        shown_at = Clock::now();
        if (std::stoi(program.Command("tick-interval")) > 50)
            ++longer;
    }
    EXPECT_GE(longer, 3) << "the timer should sleep through the quiet Ticks after an answer";
    EXPECT_GE(shown_before_next_poll, 3) << "an answer should wake the window";
    for (size_t i = 1; i < polls.size(); ++i) {
        const auto gap = duration_cast<milliseconds>(polls[i].at - polls[i - 1].at).count();
        EXPECT_GE(gap, 400) << "poll " << i;
        EXPECT_LE(gap, 1500) << "poll " << i;
    }
}

TEST_F(Program, Silence_Closes_The_Port_After_Five_Seconds)
{
    const auto start = Clock::now();
    Connect();
    ASSERT_TRUE(program.Wait_For("button", "Connect", 10000));
    const auto lost_after = duration_cast<milliseconds>(Clock::now() - start).count();
    EXPECT_GE(lost_after, 4500);
    EXPECT_FALSE(Port_Locked(device.Slave_Path()));
    auto state = program.State();
    EXPECT_EQ(state["label21"], "");
    EXPECT_EQ(state["edit1"], "0.0");
}

TEST_F(Program, Disconnect_Sends_Exit_And_Closes_One_Second_Later)
{
    Connect();
    Answer_Polls(2);
    ASSERT_EQ(program.Command("click"), "ok");
    Request r = wire.Next();
    if (r.Letter() == 'A') // a poll due in the click's Tick still goes out
        r = wire.Next();
    ASSERT_EQ(r.Letter(), 'X');
    const auto exit_at = r.at;
    EXPECT_TRUE(Port_Locked(device.Slave_Path()));
    ASSERT_TRUE(program.Wait_For("button", "Connect", 5000));
    EXPECT_GE(duration_cast<milliseconds>(Clock::now() - exit_at).count(), 800);
    EXPECT_FALSE(Port_Locked(device.Slave_Path()));
    EXPECT_EQ(wire.Letters(700), ""); // nothing more once closed
}

TEST_F(Program, Closing_The_Window_Stores_Settings_And_Exits_With_0)
{
    Connect();
    Answer_Polls(1);
    ASSERT_EQ(program.Command("close"), "ok");
    std::string letters;
    for (Request r = wire.Next(2000); r.Letter(); r = wire.Next(500)) {
        letters += r.Letter();
        if (r.Letter() == 'W')
            break;
    }
    ASSERT_FALSE(letters.empty());
    EXPECT_EQ(letters.back(), 'W');
    EXPECT_EQ(letters.find('X'), std::string::npos); // the device is not told the link ends
    EXPECT_EQ(program.Wait_Exit(5000), 0);
    EXPECT_FALSE(Port_Locked(device.Slave_Path()));
}

TEST_F(Program, Closing_Without_A_Connection_Sends_Nothing_And_Exits_With_0)
{
    ASSERT_EQ(program.Command("close"), "ok");
    EXPECT_EQ(program.Wait_Exit(5000), 0);
    EXPECT_EQ(wire.Letters(300), "");
}

// A close that comes within one Tick of a Connect click, at every phase of
// the Tick: no Tick may reopen the port after the close, and the program
// ends cleanly.
TEST(Program_Shutdown, Click_Then_Close_Within_A_Tick_Exits_0)
{
    for (int delay_ms = 0; delay_ms <= 60; delay_ms += 5) {
        SCOPED_TRACE(delay_ms);
        Pty_Device device{3};
        Program_Process program{{device.Master()}};
        ASSERT_EQ(program.Command("click-close " + std::to_string(delay_ms)), "ok");
        EXPECT_EQ(program.Wait_Exit(5000), 0);
        EXPECT_FALSE(Port_Locked(device.Slave_Path()));
    }
}

TEST_F(Program, Leaving_The_Loop_With_The_Port_Open_Exits_0)
{
    Connect();
    ASSERT_EQ(program.Command("quit"), "ok");
    EXPECT_EQ(program.Wait_Exit(5000), 0);
    EXPECT_FALSE(Port_Locked(device.Slave_Path()));
}

} // namespace
