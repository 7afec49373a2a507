// A test with a fresh pseudo-terminal as COM3 and a check, at the end, that
// the channel is closed and left no descriptor open.
#pragma once

#include "tests/comm/pty_fixture.h"

#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <vector>

#include <dirent.h>

inline int Entries_In(const char *path)
{
    int count = 0;
    if (DIR *dir = ::opendir(path)) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

inline int Open_Descriptors() { return Entries_In("/proc/self/fd"); }
inline int Running_Threads() { return Entries_In("/proc/self/task"); }

inline double Process_Cpu_Seconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds that f takes.
template <typename F>
double Seconds_Of(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void Queue(const std::vector<uint8_t> &bytes)
{
    Tx_Put_Bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline std::vector<uint8_t> Take_All_Rx()
{
    std::vector<uint8_t> out;
    while (Rx_Get_Byte())
        out.push_back(Channel.last_byte);
    return out;
}

inline std::vector<uint8_t> Byte_Run(size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    return out;
}

// A hang guard, not a speed goal: Comm_Close is meant to take well under 1 s.
constexpr double CLOSE_LIMIT_S = 2.0;

class Channel_Test : public testing::Test {
protected:
    void SetUp() override { fds_before_ = Open_Descriptors(); }

    void TearDown() override
    {
        pty_.Hold_Output(false);
        Comm_Close();
        EXPECT_EQ(Channel.rx_running.load(), 0);
        EXPECT_EQ(Channel.tx_running.load(), 0);
        const int hung_up = pty_.Master() < 0 ? 1 : 0;
        EXPECT_EQ(Open_Descriptors(), fds_before_ - hung_up) << "a descriptor was left open";
    }

    Pty_Device pty_;
    int fds_before_ = 0;
};
