// The CLI's Tick clock on Linux: it wakes for Ticks while running, and a
// stop request (SIGINT, SIGTERM) ends a wait, running or not, once each.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/tick_clock.h"

namespace {

TEST(Tick_Clock, TicksWhileRunning)
{
    Tick_Clock clock;
    ASSERT_TRUE(clock.Ok());
    clock.Start(10);
    EXPECT_TRUE(clock.Running());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::TICK);
    clock.Stop();
    EXPECT_FALSE(clock.Running());
}

class Stop_Request : public ::testing::TestWithParam<int> {};

TEST_P(Stop_Request, EndsOneWaitRunningOrNot)
{
    Tick_Clock clock;
    ASSERT_TRUE(clock.Ok());
    // Stopped: only the request can end the wait.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::STOP);
    EXPECT_EQ(clock.Stop_Signal(), GetParam());
    // Running: the request wins over a Tick that is due as well, and is
    // taken once.
    clock.Start(10);
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::TICK);
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::STOP);
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::TICK);
}

// A nudge from another thread ends one wait, stopped or running; nudges
// before that wait are one.
TEST(Tick_Clock, NudgeEndsOneWait)
{
    Tick_Clock clock;
    ASSERT_TRUE(clock.Ok());
    std::thread([&clock] {
        clock.Nudge();
        clock.Nudge();
    }).join();
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::NUDGED);
    clock.Start(10);
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::TICK) << "the two nudges were one";
    // A Tick due comes first, the nudge after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    clock.Nudge();
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::TICK);
    EXPECT_EQ(clock.Wait(), Tick_Clock::Wake::NUDGED);
}

INSTANTIATE_TEST_SUITE_P(Signals, Stop_Request, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

} // namespace
