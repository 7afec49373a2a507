// A settings load over the fake port, Tick by Tick as the program drives it:
// one change a Tick, the store, the read-back and its compare against
// Device_State, and a link lost at each step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/device_state.h"
#include "core/outcome_text.h"
#include "core/settings_apply.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "tests/core/settings_frames.h"
#include "tests/link/fake_port.h"
#include "tests/core/fake_device_view.h"

namespace {

// Runs a settings load against the fake port and checks what goes out on each Tick and how the
// load ends. A frame put in with Device_Says passes through the link into Device_State, whose
// front end hands the settings on to the load. The load can end there, on a read-back, or in its
// own Tick when the link is lost; both set the same flag. A second group of tests checks the
// advice text for each kind of open failure and needs no link.
class Apply_Sequence : public ::testing::Test {
protected:
    // The front end hands each settings frame to the load, as the window does.
    struct Front : Fake_Device_View {
        // Settings_Shown follows this pointer without a check, so SetUp sets it before any frame
        // can arrive.
        Apply_Sequence *test = nullptr;
        int settings_shown = 0;
        void Settings_Shown() override
        {
            ++settings_shown;
            if (test->apply.Settings_Shown(test->state.Settings()))
                test->ended = true;
        }
    } front;
    // Declared after front because it is built with front's address; members are destroyed in
    // reverse, so front also outlives it.
    Device_State state{&front};
    Settings_Apply apply;
    // Stays true once set, whichever of the two ways ended the load. The fixture is built anew for
    // each test, which is what clears it.
    bool ended = false;

    void SetUp() override
    {
        front.test = this;
        Fake_Port::Install();
        // The link reports through this global pointer, so it must point at state before the link
        // is reset and connected.
        View = &state;
        Link_Reset();
        Link_Connect_Click();
        Tick();
        ASSERT_TRUE(Link.connected);
        Device_Says(DEVICE);
        ASSERT_EQ(state.Settings(), DEVICE);
        // Discards what connecting and the first frame made the link send, so that the first
        // Sent() of a test holds only bytes from its own Ticks.
        Take_Tx();
    }
    // state dies with the fixture, and the global pointer must not outlive it.
    void TearDown() override { View = nullptr; }

    // A settings frame, Ticked until the link has shown all of it.
    void Device_Says(const Device_Settings &settings)
    {
        // Waits for the count to rise, not for a value, so a frame that repeats the present
        // settings is still noticed. The limit of 40 Ticks turns a frame that is never shown into
        // a failure instead of an endless loop.
        const int before = front.settings_shown;
        Put_Rx(Settings_Frame(settings));
        for (int k = 0; k < 40 && front.settings_shown == before; ++k)
            Tick();
        ASSERT_GT(front.settings_shown, before);
    }

    // One Tick as the program runs it: the link's, then the load's.
    void Tick(bool link_up = true)
    {
        // The link goes first, so a settings frame completed in this Tick reaches the load through
        // Front before the load takes its own step. Passing false for link_up shows the load a
        // lost link while Link.connected stays as it is.
        Link_Tick();
        if (apply.Tick(link_up && Link.connected))
            ended = true;
    }

    // The load's command letters the port took.
    static std::string Sent()
    {
        std::string letters;
        const std::vector<uint8_t> wire = Take_Tx();
        // The command letter lies three bytes after the frame start: a frame at index 0 has it at
        // index 3. Adding to i, rather than subtracting from the size, keeps the unsigned test
        // right when fewer than three bytes were taken. Letters outside the list, such as those of
        // the link's own polls, are passed over.
        for (size_t i = 0; i + 3 < wire.size(); ++i)
            if (wire[i] == FRAME_START && std::string("IYZWR").find(char(wire[i + 3])) != std::string::npos)
                letters += char(wire[i + 3]);
        return letters;
    }
};

TEST_F(Apply_Sequence, OneChangeATickThenTheStoreThenTheReadBack)
{
    apply.Start(WANTED, state.Settings());
    std::vector<std::string> per_tick;
    // The eight entries expected below fit an APPLY_STORE_TICKS of 4: Ticks 1 to 3 send one change
    // each, Tick 4 the store, Ticks 5 to 7 nothing, and Tick 8 asks for the read-back.
    for (uint32_t k = 0; k < 4 + APPLY_STORE_TICKS && !ended; ++k) {
        Tick();
        per_tick.push_back(Sent());
    }
    EXPECT_EQ(per_tick, (std::vector<std::string>{"I", "Z", "Y", "W", "", "", "", "R"}));
    // The read-back equals what was wanted, so the load ends inside this call, through Front, and
    // not in a later Tick.
    Device_Says(WANTED);
    ASSERT_TRUE(ended);
    EXPECT_EQ(apply.Result().outcome, Apply_Outcome::APPLIED);
    EXPECT_EQ(apply.Result().changes_sent, 3);
    EXPECT_TRUE(apply.Result().stored);
    EXPECT_EQ(Apply_Result_Text(apply.Result()), "All settings applied and stored");
}

TEST_F(Apply_Sequence, ASettingReadBackOtherwiseIsNamed)
{
    apply.Start(WANTED, state.Settings());
    for (uint32_t k = 0; k < 4 + APPLY_STORE_TICKS; ++k)
        Tick();
    // A device that took everything but the first setting: only that one may be named, with the
    // file's 21.0 against the 20.0 it kept.
    Device_Settings kept = WANTED;
    kept[0] = DEVICE[0];
    Device_Says(kept);
    ASSERT_TRUE(ended);
    EXPECT_EQ(apply.Result().outcome, Apply_Outcome::NOT_TAKEN);
    EXPECT_EQ(Apply_Result_Text(apply.Result()),
              "These settings did not take:\nCurrent Limit (Amps): the file has 21.0, the device has 20.0");
}

struct Loss_Case {
    const char *name;
    int ticks_before; // Ticks the load ran before the link went
    const char *text;
    friend void PrintTo(const Loss_Case &c, std::ostream *os) { *os << c.name; }
};

// Three settings differ, so 0, 1 and 3 Ticks stop the load among the changes, and the text lists
// which were sent and which were not. From Tick 4 the store has gone out, and the text can only
// say that the result is unknown.
const Loss_Case Losses[] = {
    {"before_any_change", 0,
     "The link was lost after 0 of 3 changed settings had gone out; nothing was stored.\nNot sent: Current Limit "
     "(Amps), Enable on input at low limit, Electronic Fuse."},
    {"after_one_change", 1,
     "The link was lost after 1 of 3 changed settings had gone out; nothing was stored.\nSent: Current Limit "
     "(Amps).\nNot sent: Enable on input at low limit, Electronic Fuse."},
    {"after_every_change", 3,
     "The link was lost after 3 of 3 changed settings had gone out; nothing was stored.\nSent: Current Limit "
     "(Amps), Enable on input at low limit, Electronic Fuse."},
    {"after_the_store", 4,
     "The link was lost after all 3 changed settings and the store command had gone out, before the device could "
     "send its settings back; whether they took is not known."},
    {"during_the_read_back", 4 + int(APPLY_STORE_TICKS),
     "The link was lost after all 3 changed settings and the store command had gone out, before the device could "
     "send its settings back; whether they took is not known."},
};

// Apply_Sequence is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Apply_Link_Lost : public Apply_Sequence, public ::testing::WithParamInterface<Loss_Case> {};

TEST_P(Apply_Link_Lost, EndsTheLoadWithWhatHadGoneOut)
{
    apply.Start(WANTED, state.Settings());
    for (int k = 0; k < GetParam().ticks_before; ++k)
        Tick();
    // Shows that the load was still running, so the end seen next comes from the lost link alone.
    ASSERT_FALSE(ended);
    // The Tick that sees the loss must send no further change: with no Ticks before it, the text
    // still says 0 of 3.
    Tick(false);
    ASSERT_TRUE(ended);
    EXPECT_EQ(apply.Result().outcome, Apply_Outcome::LINK_LOST);
    EXPECT_EQ(Apply_Result_Text(apply.Result()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Steps, Apply_Link_Lost, ::testing::ValuesIn(Losses),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- what to do about a port that would not open

struct Remedy_Case {
    const char *name;
    Port_Error_Kind kind;
    const char *group;
    // 0 means the holder is not known; an empty holder name with a PID is a separate case with its
    // own text.
    int32_t pid;
    const char *holder;
    const char *text;
    // The default lets the other rows leave this field out; only busy_lock_not_a_file fills it.
    const char *lock = ""; // a lock's place that holds no lock file
    friend void PrintTo(const Remedy_Case &c, std::ostream *os) { *os << c.name; }
};

// BUSY has four texts: holder name and PID, PID alone, neither, and a lock path that is not a
// file. PERMISSION has two, depending on whether a group is known.
const Remedy_Case Remedies[] = {
    {"no_port", Port_Error_Kind::NO_PORT, "", 0, "", "Pick the port of the cable from the list."},
    {"not_found", Port_Error_Kind::NOT_FOUND, "", 0, "",
     "/dev/ttyUSB0 is not there: plug the cable in, or pick its port again from the list."},
    {"permission_with_group", Port_Error_Kind::PERMISSION, "dialout", 0, "",
     "You may not open /dev/ttyUSB0. Its group dialout may: join it with\n    sudo adduser $USER dialout\nthen log "
     "out and in again."},
    {"permission_without_group", Port_Error_Kind::PERMISSION, "", 0, "",
     "You may not open /dev/ttyUSB0, and no group may open it: a udev rule or the administrator must allow your "
     "user to use it."},
    {"busy_with_holder", Port_Error_Kind::BUSY, "", 4242, "minicom",
     "/dev/ttyUSB0 is in use by minicom (PID 4242): close that program, or pick another port."},
    {"busy_holder_unnamed", Port_Error_Kind::BUSY, "", 4242, "",
     "/dev/ttyUSB0 is in use by a program (PID 4242): close that program, or pick another port."},
    {"busy_holder_unknown", Port_Error_Kind::BUSY, "", 0, "",
     "Another program holds /dev/ttyUSB0: close it, or pick another port."},
    {"busy_lock_not_a_file", Port_Error_Kind::BUSY, "", 0, "",
     "/run/lock/LCK..ttyUSB0 is not a lock file (a FIFO, a folder, a device or a link), so no program can lock "
     "/dev/ttyUSB0: whoever made it, or the administrator, must remove it.",
     "/run/lock/LCK..ttyUSB0"},
    {"not_a_terminal", Port_Error_Kind::NOT_A_TERMINAL, "", 0, "",
     "/dev/ttyUSB0 is not a serial port: pick a tty device."},
    {"line_refused", Port_Error_Kind::LINE_REFUSED, "", 0, "",
     "/dev/ttyUSB0 refused 19200 baud, 8 data bits, no parity, one stop bit."},
    {"no_resources", Port_Error_Kind::NO_RESOURCES, "", 0, "",
     "The system is short of resources: close other programs and try again."},
    {"other", Port_Error_Kind::OTHER, "", 0, "", "/dev/ttyUSB0 could not be opened."},
};

class Open_Remedy : public ::testing::TestWithParam<Remedy_Case> {};

TEST_P(Open_Remedy, SaysWhatToDo)
{
    const Remedy_Case &c = GetParam();
    Port_Error error;
    error.kind = c.kind;
    // The same device goes into each case, even no_port, whose text must not mention it.
    std::snprintf(error.device, sizeof error.device, "%s", "/dev/ttyUSB0");
    std::snprintf(error.device_group, sizeof error.device_group, "%s", c.group);
    std::snprintf(error.holder_name, sizeof error.holder_name, "%s", c.holder);
    std::snprintf(error.lock_path, sizeof error.lock_path, "%s", c.lock);
    error.holder_pid = c.pid;
    EXPECT_EQ(Remedy(error), c.text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Open_Remedy, ::testing::ValuesIn(Remedies),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
