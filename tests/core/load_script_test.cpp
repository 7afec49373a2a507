// A settings load on the real channel over the scripted port: what counts as
// gone out is what the port took, and a far end that hangs up part way ends
// the load at once with that count.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"
#include "core/session.h"
#include "core/settings_apply.h"
#include "link/link.h"
#include "link/tick.h"
#include "platform/serial_script.h"
#include "tests/link/fake_view.h"

namespace {

// Command frames the port took, by letter, polls and read-backs left out.
std::string Commands_Taken()
{
    std::string letters;
    const std::vector<uint8_t> line = Script::Written();
    for (size_t i = 0; i + 3 < line.size(); ++i)
        if (line[i] == 0xFD && line[i + 3] != 'A' && line[i + 3] != 'R')
            letters += static_cast<char>(line[i + 3]);
    return letters;
}

struct Hang_Up_Case {
    const char *name;
    int frames;          // the port takes this many frames of letters, then hangs up
    const char *letters;
    int changes_sent;
    bool stored;
    friend void PrintTo(const Hang_Up_Case &c, std::ostream *os) { *os << c.name; }
};

class Load_Fixture : public ::testing::Test {
protected:
    Fake_View view;

    void SetUp() override
    {
        Script::Reset();
        Bind_Link_To_Channel();
        View = &view;
        Link_Reset();
    }
    void TearDown() override
    {
        Comm_Close();
        View = nullptr;
    }

    // One Tick of the window, then until the workers have written (or
    // dropped) all it queued. True when the load ended.
    bool Tick()
    {
        Link_Tick();
        const bool ended = apply.Tick(Link.connected && !Link.disconnect_pending);
        Comm_Drain(5000);
        // The receive worker sees a hang-up as soon as it runs; on a busy
        // machine that may be later than the transmit side's drain.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Script::Gone() && !Channel.hung_up.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        return ended;
    }

    Settings_Apply apply;
};

class Load_Hang_Up : public Load_Fixture, public ::testing::WithParamInterface<Hang_Up_Case> {};

TEST_P(Load_Hang_Up, EndsAtOnceWithWhatThePortTook)
{
    const Hang_Up_Case &c = GetParam();
    Link_Connect_Click();
    Link_Tick();
    ASSERT_TRUE(Link.connected);
    Script::Hang_Up_After(c.frames, c.letters);

    Device_Settings now;
    now.fill(-1); // nothing read yet: all 12 go
    const Device_Settings wanted = {20, 3, 2, 0, 1, 4, 0, 0, 0, 0, 1, 0};
    apply.Start(wanted, now);
    int ticks = 0;
    while (ticks < 80 && !Tick())
        ++ticks;

    ASSERT_FALSE(apply.Running());
    const Apply_Result &r = apply.Result();
    EXPECT_EQ(r.outcome, Apply_Outcome::HUNG_UP);
    EXPECT_EQ(r.changes_sent, c.changes_sent);
    EXPECT_EQ(r.stored, c.stored);
    const std::string taken = Commands_Taken();
    EXPECT_EQ(taken.size(), static_cast<size_t>(c.changes_sent + (c.stored ? 1 : 0))) << taken;
    // Within two Ticks of the hang-up: the Tick that finds the port gone
    // may be the one after the next frame bounced off it.
    const int hang_up_tick = c.changes_sent + (c.stored ? 1 : 0);
    EXPECT_LE(ticks, hang_up_tick + 2);
    // The link ends with the hang-up too, without waiting for its watchdog.
    EXPECT_FALSE(Link.connected);
}

INSTANTIATE_TEST_SUITE_P(Table, Load_Hang_Up,
                         ::testing::Values(Hang_Up_Case{"at_the_open", 0, "IYZ", 0, false},
                                           Hang_Up_Case{"after_the_first", 1, "IYZ", 1, false},
                                           Hang_Up_Case{"after_five", 5, "IYZ", 5, false},
                                           Hang_Up_Case{"after_nine", 9, "IYZ", 9, false},
                                           Hang_Up_Case{"after_the_last_change", 12, "IYZ", 12, false},
                                           Hang_Up_Case{"after_the_store", 13, "IYZW", 12, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A write that fails outright part way (an I/O error, no hang-up): the
// port takes the frames after it, but the load counts only the changes
// before it, and never says the store went out.
struct Write_Failure_Case {
    const char *name;
    int frame;           // the frame of letters whose write fails
    const char *letters;
    int changes_sent;
    friend void PrintTo(const Write_Failure_Case &c, std::ostream *os) { *os << c.name; }
};

class Load_Write_Failure : public Load_Fixture, public ::testing::WithParamInterface<Write_Failure_Case> {};

TEST_P(Load_Write_Failure, CountsOnlyTheChangesBeforeIt)
{
    const Write_Failure_Case &c = GetParam();
    Link_Connect_Click();
    Link_Tick();
    ASSERT_TRUE(Link.connected);
    Script::Fail_Write_At(c.frame, c.letters);

    Device_Settings now;
    now.fill(-1);
    const Device_Settings wanted = {20, 3, 2, 0, 1, 4, 0, 0, 0, 0, 1, 0};
    apply.Start(wanted, now);
    int ticks = 0;
    while (ticks < 90 && !Tick())
        ++ticks;

    ASSERT_FALSE(apply.Running());
    const Apply_Result &r = apply.Result();
    // No device answers the read-back here.
    EXPECT_EQ(r.outcome, Apply_Outcome::NO_READ_BACK);
    EXPECT_EQ(r.changes_sent, c.changes_sent);
    EXPECT_FALSE(r.stored);
    const std::string taken = Commands_Taken();
    EXPECT_EQ(taken.size(), 13u) << taken << ": the frames after the failure went on the line";
    EXPECT_EQ(Channel.hung_up.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Load_Write_Failure,
                         ::testing::Values(Write_Failure_Case{"at_the_first_change", 1, "IYZ", 0},
                                           Write_Failure_Case{"at_the_sixth_change", 6, "IYZ", 5},
                                           Write_Failure_Case{"at_the_last_change", 12, "IYZ", 11},
                                           Write_Failure_Case{"at_the_store", 1, "W", 12}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
