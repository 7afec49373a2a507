// The session over the fake port, Tick by Tick, with a recording front end:
// each operator action's frame, the Tick's sleep rule, the close rule during
// a load, a lost link, reconnecting and the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/session.h"
#include "core/tick_pacer.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "tests/core/settings_frames.h"
#include "tests/link/fake_port.h"
#include "tests/core/fake_device_view.h"

namespace {

struct Recording_Events : Session_Events {
    std::vector<std::string> log;
    bool ticking = false;
    void Start_Ticks() override { ticking = true; }
    void Stop_Ticks() override { ticking = false; }
    void Close_Now() override { log.push_back("Close_Now"); }
    void Open_Failed(const Port_Error &error) override { log.push_back(std::string("Open_Failed ") + error.text); }
    void Link_Lost(const std::string &line) override { log.push_back(line); }
    void Reconnect_Changed(bool waiting) override { log.push_back(waiting ? "Reconnect on" : "Reconnect off"); }
    void Apply_Ended() override { log.push_back("Apply_Ended"); }
    void Record_Failed(const std::string &text) override { log.push_back("Record_Failed " + text); }
    void Quiet_Ended() override { ++quiet_ended; }
    void Menu_Changed() override { ++menu_changes; }
    int quiet_ended = 0;
    int menu_changes = 0;
    bool Saw(const std::string &entry) const
    {
        for (const std::string &line : log)
            if (line == entry)
                return true;
        return false;
    }
};

// 12.5 V in, 13.8 V out, 4.2 A: each reading is its decimals, then its whole part.
std::vector<uint8_t> Status_Frame()
{
    return {FRAME_START, 0x11, 0, RSP_STATUS, 5, 12, 8, 13, 2, 4, 0, 5, 0, 3, FRAME_END};
}

class Session_Fixture : public ::testing::Test {
protected:
    Fake_Device_View view;
    Recording_Events events;
    Session session{&view, events};

    void SetUp() override
    {
        Fake_Port::Install();
        session.Start();
    }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            session.Tick();
    }

    // Connect, and the device answers with its settings.
    void Connect()
    {
        session.Connect_Click();
        Tick();
        ASSERT_TRUE(Link.connected);
        Put_Rx(Settings_Frame(DEVICE));
        for (int k = 0; k < 40 && !session.Settings_Read(); ++k)
            Tick();
        ASSERT_TRUE(session.Settings_Read());
        Take_Tx();
    }

    // A fresh file name for a recording, gone before the test uses it.
    static std::filesystem::path Recording_File(const std::string &name)
    {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".csv");
        std::filesystem::remove(file);
        return file;
    }

    // The frames on the wire since the last call, polls left out: when
    // they fall depends on the time alone.
    static std::vector<std::vector<uint8_t>> Frames_But_Polls()
    {
        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint8_t> frame;
        for (uint8_t b : Take_Tx()) {
            frame.push_back(b);
            if (b != FRAME_END)
                continue;
            if (frame.size() < 4 || frame[3] != CMD_POLL)
                frames.push_back(frame);
            frame.clear();
        }
        return frames;
    }

    // Command letters on the wire since the last call.
    static std::string Sent()
    {
        std::string letters;
        const std::vector<uint8_t> wire = Take_Tx();
        for (size_t i = 0; i + 3 < wire.size(); ++i)
            if (wire[i] == FRAME_START)
                letters += char(wire[i + 3]);
        return letters;
    }
};

// ---- each action's frame

struct Action_Case {
    const char *name;
    std::function<void(Session &)> action;
    std::function<void()> same_frame; // what the control's own call sends
    friend void PrintTo(const Action_Case &c, std::ostream *os) { *os << c.name; }
};

// The row of the settings table a control shows; -1 for none.
int Row_Of(const char *control)
{
    const Control_Layout *c = Find_Control(control);
    return c ? c->row : -1;
}

const Action_Case Actions[] = {
    {"BitBtn2", [](Session &s) { s.Store_Click(); }, [] { Send_Store(); }},
    {"BitBtn3", [](Session &s) { s.Button_Click(3); }, [] { Send_Item_Down(ITEM_RESET_STATS); }},
    {"BitBtn4", [](Session &s) { s.Button_Click(4); }, [] { Send_Item_Up(ITEM_CAL_V_IN); }},
    {"BitBtn5", [](Session &s) { s.Button_Click(5); }, [] { Send_Item_Down(ITEM_CAL_V_IN); }},
    {"BitBtn6", [](Session &s) { s.Button_Click(6); }, [] { Send_Item_Up(ITEM_CAL_V_OUT); }},
    {"BitBtn7", [](Session &s) { s.Button_Click(7); }, [] { Send_Item_Up(ITEM_CAL_I_OUT); }},
    {"BitBtn8", [](Session &s) { s.Button_Click(8); }, [] { Send_Item_Down(ITEM_CAL_V_OUT); }},
    {"BitBtn9", [](Session &s) { s.Button_Click(9); }, [] { Send_Item_Down(ITEM_CAL_I_OUT); }},
    {"BitBtn10", [](Session &s) { s.Button_Click(10); }, [] { Send_Item_Up(ITEM_OUTPUT_VOLTAGE); }},
    {"BitBtn11", [](Session &s) { s.Button_Click(11); }, [] { Send_Item_Down(ITEM_OUTPUT_VOLTAGE); }},
    {"CheckBox1_on", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox1"), 1); }, [] { Send_Item_Up(ITEM_ENABLE_AT_LOW); }},
    {"CheckBox1_off", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox1"), 0); }, [] { Send_Item_Down(ITEM_ENABLE_AT_LOW); }},
    {"CheckBox2_on", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox2"), 1); }, [] { Send_Item_Up(ITEM_IGNITION_POWER); }},
    {"CheckBox3_off", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox3"), 0); }, [] { Send_Item_Down(ITEM_IGNITION_TIMER); }},
    {"CheckBox4_on", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox4"), 1); }, [] { Send_Item_Up(ITEM_SOFT_START); }},
    {"CheckBox6_off", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox6"), 0); }, [] { Send_Item_Down(ITEM_LOW_ALARM); }},
    {"RadioGroup1_fast", [](Session &s) { s.Setting_Changed(Row_Of("RadioGroup1"), 0); }, [] { Send_Item_Down(ITEM_FUSE_TYPE); }},
    {"RadioGroup1_slow", [](Session &s) { s.Setting_Changed(Row_Of("RadioGroup1"), 1); }, [] { Send_Item_Up(ITEM_FUSE_TYPE); }},
    {"RadioGroup1_none", [](Session &s) { s.Setting_Changed(Row_Of("RadioGroup1"), -1); }, [] { Send_Item_Up(ITEM_FUSE_TYPE); }},
    {"ComboBox2", [](Session &s) { s.Setting_Changed(Row_Of("ComboBox2"), 7); }, [] { Send_Select(SETTING_CURRENT_LIMIT, 7); }},
    {"ComboBox5", [](Session &s) { s.Setting_Changed(Row_Of("ComboBox5"), 0); }, [] { Send_Select(SETTING_ENABLE_HIGH_LIMIT, 0); }},
    {"ComboBox7_none", [](Session &s) { s.Setting_Changed(Row_Of("ComboBox7"), -1); }, [] { Send_Select(SETTING_SLOW_BLOW_TIME, 0xFF); }},
    // Controls with no frame of their own.
    {"ComboBox1", [](Session &s) { s.Setting_Changed(Row_Of("ComboBox1"), 3); }, [] {}},
    {"CheckBox5", [](Session &s) { s.Setting_Changed(Row_Of("CheckBox5"), 1); }, [] {}},
    {"BitBtn12", [](Session &s) { s.Button_Click(12); }, [] {}},
};

class Operator_Action : public Session_Fixture, public ::testing::WithParamInterface<Action_Case> {};

TEST_P(Operator_Action, PutsTheControlsOwnFrameOnTheLine)
{
    Connect();
    GetParam().same_frame();
    const std::vector<uint8_t> expected = Take_Tx();
    GetParam().action(session);
    EXPECT_EQ(Take_Tx(), expected);
}

INSTANTIATE_TEST_SUITE_P(Controls, Operator_Action, ::testing::ValuesIn(Actions),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the Tick

// The Load preview names each setting that would change, from its row:
// before the booster's settings are read, every setting, as "(not read)".
TEST_F(Session_Fixture, TheLoadPreviewListsEachChangedSettingByItsRow)
{
    for (const Session::Setting_Change &change : session.Load_Preview(DEVICE))
        EXPECT_EQ(change.now, "(not read)") << Settings_Table[change.setting].key;
    EXPECT_EQ(session.Load_Preview(DEVICE).size(), size_t(SETTING_COUNT));
    Connect();
    EXPECT_TRUE(session.Load_Preview(DEVICE).empty());
    for (int s = 0; s < SETTING_COUNT; ++s) {
        Device_Settings wanted = DEVICE;
        wanted[size_t(s)] = DEVICE[size_t(s)] == 0 ? 1 : 0;
        const auto changes = session.Load_Preview(wanted);
        ASSERT_EQ(changes.size(), 1u) << Settings_Table[s].key;
        EXPECT_EQ(changes[0].setting, s);
        EXPECT_EQ(changes[0].now, Settings_Table[s].entries[size_t(DEVICE[size_t(s)])]);
        EXPECT_EQ(changes[0].wanted, Settings_Table[s].entries[size_t(wanted[size_t(s)])]);
    }
}

TEST_F(Session_Fixture, TicksStopWhenNothingIsLeftToTimeAndConnectStartsThem)
{
    events.ticking = true;
    Tick();
    EXPECT_FALSE(events.ticking) << "a closed, idle link has nothing to time";
    session.Connect_Click();
    EXPECT_TRUE(events.ticking);
    Tick();
    EXPECT_TRUE(Link.connected);
    Tick(3);
    EXPECT_TRUE(events.ticking) << "a link that is up polls";
}

TEST_F(Session_Fixture, ALoadKeepsTheTickRunningUntilItEnds)
{
    Connect();
    session.Apply_Settings(WANTED);
    EXPECT_FALSE(session.Can_Load_Settings());
    EXPECT_EQ(session.Load_State_Text(), "A load is under way.");
    for (int k = 0; k < 8; ++k)
        Tick();
    Put_Rx(Settings_Frame(WANTED));
    for (int k = 0; k < 40 && session.Applying_Settings(); ++k)
        Tick();
    EXPECT_TRUE(events.Saw("Apply_Ended"));
    EXPECT_EQ(session.Apply_Message(), "All settings applied and stored");
    EXPECT_TRUE(session.Can_Load_Settings());
}

// ---- quiet Ticks

// What anyone could see of the session: the view, the events, the wire.
struct Seen {
    std::vector<std::string> view_log;
    std::map<int, std::string> edit;
    std::map<int, Lamp_Colour> lamp;
    size_t status_shown, events, wire;
    int menu_changes;
    bool ticking;
    bool operator==(const Seen &) const = default;
};

class Quiet_Ticks : public Session_Fixture {
protected:
    Seen Now() const
    {
        return {view.log, view.edit, view.lamp, view.status_shown.size(), events.log.size(), Fake_Port::wire.size(),
                events.menu_changes, events.ticking};
    }

    // A Tick that checks what the session foresaw of it: a Tick it called
    // quiet shows nothing, sends nothing, and leaves the link's record as
    // passing it would have.
    int quiet_ticks_seen = 0;
    void Checked_Tick()
    {
        const int quiet = Fake_Port::line.empty() ? session.Quiet_Ticks() : 0;
        if (quiet == 0) {
            session.Tick();
            return;
        }
        ++quiet_ticks_seen;
        const Link_Record before = Link;
        const Seen seen = Now();
        session.Pass_Quiet_Ticks(1);
        const Link_Record passed = Link;
        EXPECT_EQ(Now(), seen) << "passing a quiet Tick did more than count down";
        Link = before;
        session.Tick();
        EXPECT_EQ(Now(), seen) << "a Tick called quiet acted";
        EXPECT_EQ(std::memcmp(&passed, &Link, sizeof Link), 0) << "a quiet Tick and its passing differ";
        EXPECT_EQ(session.Quiet_Ticks(), quiet - 1);
    }

    // Answers each poll with a status frame: on every other one at once, as
    // a front end woken by the arrival takes it, else at the next Tick.
    int answered = 0;
    void Answer_Polls()
    {
        for (uint8_t b : Take_Tx())
            if (b == CMD_POLL) {
                // The whole stretch to the next poll, whatever timers a
                // frame that has ended left running.
                EXPECT_EQ(session.Quiet_Ticks(), static_cast<int>(PACE_POLL_TICKS) - 1);
                Put_Rx(Status_Frame());
                if (++answered % 2 == 0)
                    session.Take_Arrived();
            }
    }
};

// Between two answered polls every Tick but the poll's is foreseen as
// quiet, so a front end wakes for the polls and the answers alone.
TEST_F(Quiet_Ticks, BetweenAnsweredPollsOnlyThePollsTickActs)
{
    Connect();
    events.quiet_ended = 0;
    const int rxd_before = rxd_count;
    for (int k = 0; k < 300; ++k) {
        Checked_Tick();
        Answer_Polls();
    }
    EXPECT_EQ(rxd_count - rxd_before, answered);
    EXPECT_GE(answered, 29);
    EXPECT_GE(quiet_ticks_seen, 300 - 2 * answered - 2) << "the stretch between polls should be foreseen";
    EXPECT_EQ(events.quiet_ended, 0);
}

// A booster that falls silent is lost at the same Tick as ever: the Tick
// the watchdog runs out at is never called quiet.
TEST_F(Quiet_Ticks, ASilentBoosterIsLostAtTheSameTick)
{
    Connect();
    Put_Rx(Status_Frame());
    Checked_Tick(); // restarts the watchdog
    uint32_t ticks = 0;
    while (Link.connected && ticks <= WATCHDOG_TICKS + 2) {
        Checked_Tick();
        ++ticks;
    }
    EXPECT_FALSE(Link.connected);
    EXPECT_EQ(ticks, WATCHDOG_TICKS);
    ASSERT_FALSE(events.log.empty());
    EXPECT_NE(events.log.back().find(": no status from the booster for 5 s"), std::string::npos) << events.log.back();
    EXPECT_GT(quiet_ticks_seen, 0);
}

// Nothing is foreseen while the session counts Ticks of its own or the
// link is anywhere but the plain connected stretch.
TEST_F(Quiet_Ticks, NoneAreForeseenOutsideTheConnectedStretch)
{
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "closed";
    session.Connect_Click();
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "connect pending";
    Tick(2);
    EXPECT_TRUE(session.Settings_Unknown());
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "the settings not yet read";
    Put_Rx(Settings_Frame(DEVICE));
    Tick(12);
    ASSERT_TRUE(session.Settings_Read());
    EXPECT_GT(session.Quiet_Ticks(), 0) << "connected, between polls";

    Fake_Port::gone = true;
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "hung up: the next Tick loses the link";
    Fake_Port::gone = false;

    Put_Rx({FRAME_START, 0x11});
    session.Take_Arrived();
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "half a frame times out at a Tick";
    Put_Rx({0, RSP_STATUS, 5, 12, 8, 13, 2, 4, 0, 5, 0, 3, FRAME_END});
    session.Take_Arrived();
    EXPECT_GT(session.Quiet_Ticks(), 0);

    session.Apply_Settings(WANTED);
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "a load counts its own Ticks";
}

// The operator's controls that only send leave what was foreseen as it
// was; Connect (here a disconnect) and a load end it and say so.
TEST_P(Operator_Action, KeepsTheQuietTicksForeseen)
{
    Connect();
    for (int k = 0; k < 12 && session.Quiet_Ticks() < 5; ++k)
        Tick();
    int quiet = session.Quiet_Ticks();
    ASSERT_GE(quiet, 5);
    Tick(2);
    quiet -= 2;
    events.quiet_ended = 0;
    GetParam().action(session);
    Take_Tx();
    const std::vector<std::string> view_log = view.log;
    const std::map<int, std::string> edit = view.edit;
    for (int k = 0; k < quiet; ++k)
        Tick();
    EXPECT_EQ(Take_Tx(), std::vector<uint8_t>{});
    EXPECT_EQ(view.log, view_log);
    EXPECT_EQ(view.edit, edit);
    EXPECT_EQ(events.quiet_ended, 0);
}

TEST_F(Session_Fixture, ConnectAndALoadEndTheQuietTicks)
{
    Connect();
    Tick(3);
    ASSERT_GT(session.Quiet_Ticks(), 0);
    events.quiet_ended = 0;
    session.Apply_Settings(WANTED);
    EXPECT_EQ(events.quiet_ended, 1);
    EXPECT_EQ(session.Quiet_Ticks(), 0);
    for (int k = 0; k < 60 && session.Applying_Settings(); ++k) {
        Tick();
        if (k == 10)
            Put_Rx(Settings_Frame(WANTED));
    }
    ASSERT_FALSE(session.Applying_Settings());
    Tick(2);
    ASSERT_GT(session.Quiet_Ticks(), 0);
    session.Connect_Click();
    EXPECT_EQ(events.quiet_ended, 2);
    EXPECT_EQ(session.Quiet_Ticks(), 0) << "the disconnect acts at the next Tick";
}

// ---- the pacer: a front end's timer through quiet Ticks

// The timer sleeps through the quiet Ticks and keeps to the beat; a wake
// between them passes those whose time has come, and no more.
TEST(Tick_Pacer, SleepsThroughQuietTicksOnTheBeat)
{
    Tick_Pacer pacer;
    pacer.Restart(1000);
    EXPECT_EQ(pacer.Plan(1003, 0), 47) << "nothing quiet: the next Tick on the beat";
    EXPECT_EQ(pacer.Fired(1050), 0);
    EXPECT_EQ(pacer.Plan(1051, 9), 499) << "nine quiet Ticks slept through";
    EXPECT_EQ(pacer.Fired(1552), 9) << "passed before the Tick it fired for";
    EXPECT_EQ(pacer.Plan(1552, 9), 500);

    // An answer at 1765: four quiet Ticks (1602..1752) are due, five left.
    EXPECT_EQ(pacer.Due(1765), 4);
    EXPECT_EQ(pacer.Due(1765), 0) << "passed once only";
    EXPECT_EQ(pacer.Quiet(), 5);
    EXPECT_EQ(pacer.Plan(1766, 5), 2052 - 1766) << "the same beat after the wake";
    EXPECT_EQ(pacer.Due(5000), 5) << "never more than were foreseen";
}

// Quiet no more (a click): the Ticks already slept through are passed when
// the timer fires at the next Tick on the beat, not at the end of the stretch.
TEST(Tick_Pacer, ACutFiresAtTheNextTickOnTheBeat)
{
    Tick_Pacer pacer;
    pacer.Restart(0);
    EXPECT_EQ(pacer.Plan(0, 9), 500);
    EXPECT_EQ(pacer.Cut(130), 20);
    EXPECT_EQ(pacer.Fired(150), 2);
    pacer.Plan(150, 9);
    EXPECT_EQ(pacer.Cut(150), 50) << "none slept through yet";
    EXPECT_EQ(pacer.Fired(203), 0);
    EXPECT_EQ(pacer.Plan(203, 0), 50) << "a late Tick starts the beat again, as the timer does";
}

// The command line reads a load back as soon as its store has left the
// port (written, then drained), the window APPLY_STORE_TICKS after it. The
// load's frames, polls aside, are the same in order and content either way.
struct Read_Back_Case {
    const char *name;
    bool when_stored;
    int unwritten; // Ticks after the store's during which the port has not written it
    int undrained; // Ticks after those during which its driver still holds it
    int gap;       // Ticks from the store to the read-back
};

TEST_F(Session_Fixture, AReadBackWhenStoredSendsTheLoadsOwnFramesSooner)
{
    const Read_Back_Case cases[] = {
        {"window", false, 0, 0, int(APPLY_STORE_TICKS)},
        {"command_line", true, 0, 0, 1},
        {"command_line_slow_port", true, 1, 1, 3},
    };
    std::vector<std::vector<uint8_t>> window_frames;
    for (const Read_Back_Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.Set_Read_Back_When_Stored(c.when_stored);
        Connect();
        session.Apply_Settings(WANTED);
        std::vector<std::vector<uint8_t>> frames;
        int store_tick = -1;
        int read_back_tick = -1;
        uint64_t before_store = 0;
        for (int tick = 0; tick < 40 && read_back_tick < 0; ++tick) {
            const int since = tick - store_tick;
            if (store_tick >= 0) {
                Fake_Port::takes = since <= c.unwritten ? before_store : UINT64_MAX;
                Fake_Port::drained = since > c.unwritten + c.undrained;
            }
            const uint64_t sent_before = Fake_Port::sent;
            Tick();
            for (const std::vector<uint8_t> &frame : Frames_But_Polls()) {
                if (frame[3] == CMD_STORE) {
                    store_tick = tick;
                    before_store = sent_before;
                }
                if (frame[3] == CMD_READ_SETTINGS)
                    read_back_tick = tick;
                frames.push_back(frame);
            }
        }
        Fake_Port::takes = UINT64_MAX;
        Fake_Port::drained = true;
        ASSERT_GE(store_tick, 0);
        EXPECT_EQ(read_back_tick - store_tick, c.gap);
        if (window_frames.empty())
            window_frames = frames;
        EXPECT_EQ(frames, window_frames);
        Put_Rx(Settings_Frame(WANTED));
        for (int k = 0; k < 40 && session.Applying_Settings(); ++k)
            Tick();
        EXPECT_EQ(session.Apply_Message(), "All settings applied and stored");
        session.Connect_Click();
        for (int k = 0; k < 40 && Fake_Port::is_open; ++k)
            Tick();
        ASSERT_FALSE(Fake_Port::is_open);
    }
    EXPECT_EQ(window_frames.size(), 5u) << "three changes, the store and the read-back";
}

// ---- close

TEST_F(Session_Fixture, ACloseDuringALoadWaitsForItsChangesThenStores)
{
    Connect();
    session.Apply_Settings(WANTED);
    EXPECT_FALSE(session.Close_Requested());
    EXPECT_TRUE(session.Close_Waits_For_Load());
    std::string letters;
    int ticks = 0;
    while (!events.Saw("Close_Now") && ticks < 20) {
        Tick();
        ++ticks;
        letters += Sent();
    }
    EXPECT_EQ(ticks, 3) << "one change a Tick, then the close";
    EXPECT_EQ(letters.find_first_not_of("IYZA"), std::string::npos) << letters;
    EXPECT_TRUE(session.Close_Requested());
    session.Close();
    EXPECT_EQ(Sent(), "W");
    EXPECT_FALSE(Fake_Port::is_open);
    EXPECT_FALSE(events.ticking);
    Tick(5);
    EXPECT_EQ(Sent(), "") << "no Tick runs after the close";
}

// The command line's first poll is not lost to the open: it comes at the
// Tick after it, the settings request at the next; the window's at 11.
TEST_F(Session_Fixture, APollAtOpenOnlyWhenAsked)
{
    for (bool at_open : {false, true}) {
        session.Set_Poll_At_Open(at_open);
        if (Link.connected) {
            session.Connect_Click();
            for (int k = 0; k < 40 && Fake_Port::is_open; ++k)
                Tick();
        }
        session.Connect_Click();
        Tick(); // the open
        std::vector<std::string> by_tick;
        for (int k = 0; k < 12; ++k) {
            Tick();
            by_tick.push_back(Sent());
        }
        if (at_open)
            EXPECT_EQ(by_tick[0] + by_tick[1], "AR");
        else
            EXPECT_EQ(by_tick[0] + by_tick[10], "RA");
    }
}

// The command line lets the port go as soon as its 'X' is out; the window
// keeps the link's close wait. The frames are the same either way.
TEST_F(Session_Fixture, TheCloseWaitEndsOnceTheExitIsOutOnlyWhenAsked)
{
    for (bool hurry : {false, true}) {
        session.Set_Close_When_Exit_Sent(hurry);
        Connect();
        session.Connect_Click();
        int ticks = 0;
        std::string letters;
        while (Fake_Port::is_open && ticks < 100) {
            Tick();
            ++ticks;
            letters += Sent();
        }
        EXPECT_EQ(letters.find('X') != std::string::npos, true) << letters;
        EXPECT_FALSE(Fake_Port::is_open);
        if (hurry)
            EXPECT_LE(ticks, 3) << "the 'X' and the close at the next Tick";
        else
            EXPECT_GT(ticks, int(PACE_EXIT_TICKS)) << "the link's own close wait";
    }
}

TEST_F(Session_Fixture, ACloseWithNoLoadGoesAtOnce)
{
    Connect();
    EXPECT_TRUE(session.Close_Requested());
    EXPECT_FALSE(session.Close_Waits_For_Load());
    session.Close();
    EXPECT_EQ(Sent(), "W");
    EXPECT_EQ(Fake_Port::releases, 1);
}

// ---- a lost link and reconnecting

TEST_F(Session_Fixture, AQuietDeviceIsALostLinkAndSaysSo)
{
    Connect();
    for (uint32_t k = 0; k <= WATCHDOG_TICKS + 2 && Link.connected; ++k)
        Tick();
    ASSERT_FALSE(Link.connected);
    ASSERT_FALSE(events.log.empty());
    EXPECT_TRUE(std::regex_match(events.log.back(),
                                 std::regex("Link lost at [0-2][0-9]:[0-5][0-9]:[0-6][0-9]: "
                                            "no status from the booster for 5 s")))
        << events.log.back();
    EXPECT_FALSE(session.Settings_Read());
    EXPECT_FALSE(session.Reconnecting()) << "off, a lost link stays down";
}

TEST_F(Session_Fixture, AHangUpIsALostLinkAtOnceAndSaysSo)
{
    Connect();
    Fake_Port::gone = true;
    Tick();
    EXPECT_FALSE(Link.connected) << "no wait for the watchdog";
    ASSERT_FALSE(events.log.empty());
    EXPECT_TRUE(std::regex_match(events.log.back(),
                                 std::regex("Link lost at [0-2][0-9]:[0-5][0-9]:[0-6][0-9]: the port hung up")))
        << events.log.back();
    EXPECT_EQ(view.label[21], "") << "the status line no longer says Connected";
}

// A lost answer to the settings request is asked for again every 2 s for as
// long as the booster answers polls; once the settings are in, never again.
TEST_F(Session_Fixture, ALostSettingsAnswerIsAskedForAgain)
{
    session.Connect_Click();
    Tick(2);
    ASSERT_EQ(Sent(), "R");
    EXPECT_TRUE(session.Settings_Unknown());
    std::string letters;
    for (int k = 0; k < 2 * SETTINGS_RETRY_TICKS + 2; ++k) {
        if (k % 10 == 0)
            Put_Rx(Status_Frame());
        Tick();
        letters += Sent();
    }
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 'R'), 2) << letters;
    ASSERT_TRUE(Link.connected);
    Put_Rx(Settings_Frame(DEVICE));
    Tick(2);
    EXPECT_FALSE(session.Settings_Unknown());
    letters.clear();
    for (int k = 0; k < 3 * SETTINGS_RETRY_TICKS; ++k) {
        if (k % 10 == 0)
            Put_Rx(Status_Frame());
        Tick();
        letters += Sent();
    }
    EXPECT_EQ(letters.find('R'), std::string::npos) << letters;
}

// The first try comes after half a second, and each failed try doubles the
// wait up to 5 s; an open that works starts the count again.
TEST_F(Session_Fixture, ReconnectingWaitsLongerAfterEachFailedTry)
{
    session.Set_Reconnect(true);
    Fake_Port::open_succeeds = false;
    session.Connect_Click();
    Tick();
    std::vector<int> waits;
    int since = 0;
    for (size_t opens = Fake_Port::opened.size(); waits.size() < 6 && since < 1000; ++since) {
        Tick();
        if (Fake_Port::opened.size() != opens) {
            opens = Fake_Port::opened.size();
            waits.push_back(since + 1);
            since = -1;
        }
    }
    EXPECT_EQ(waits, (std::vector<int>{RECONNECT_FIRST_TICKS, 2 * RECONNECT_FIRST_TICKS, 4 * RECONNECT_FIRST_TICKS,
                                       8 * RECONNECT_FIRST_TICKS, RECONNECT_TICKS, RECONNECT_TICKS}));
}

TEST_F(Session_Fixture, ReconnectingTriesTheSamePortUntilDisconnect)
{
    session.Set_Reconnect(true);
    Connect();
    for (uint32_t k = 0; k <= WATCHDOG_TICKS + 2 && Link.connected; ++k)
        Tick();
    Tick();
    ASSERT_TRUE(session.Reconnecting());
    EXPECT_TRUE(events.Saw("Reconnect on"));
    EXPECT_EQ(view.button, "Disconnect");
    EXPECT_TRUE(events.ticking);
    Tick(RECONNECT_TICKS);
    ASSERT_EQ(Fake_Port::opened.size(), 2u);
    EXPECT_EQ(Fake_Port::opened.back(), "COM3");
    EXPECT_TRUE(Link.connected);

    // Lost again; Disconnect while the try waits ends the tries.
    for (uint32_t k = 0; k <= WATCHDOG_TICKS + 2 && Link.connected; ++k)
        Tick();
    Tick();
    ASSERT_TRUE(session.Reconnecting());
    session.Connect_Click();
    EXPECT_FALSE(session.Reconnecting());
    EXPECT_EQ(view.button, "Connect");
    Tick(RECONNECT_TICKS + 5);
    EXPECT_EQ(Fake_Port::opened.size(), 2u);
}

TEST_F(Session_Fixture, APortThatComesBackIsTriedAtTheNextTick)
{
    session.Set_Reconnect(true);
    Fake_Port::open_succeeds = false;
    session.Connect_Click();
    Tick(2);
    ASSERT_TRUE(session.Reconnecting());
    const int left = session.Reconnect_Ticks_Left();
    session.Ports_Changed(false);
    EXPECT_EQ(session.Reconnect_Ticks_Left(), left) << "the chosen port is still absent";
    Fake_Port::open_succeeds = true;
    session.Ports_Changed(true);
    Tick(2);
    EXPECT_TRUE(Link.connected);
    EXPECT_FALSE(session.Reconnecting());
}

// One value says where the link is, whatever the front end: every step
// from Connect to a loss, the wait before the next try with its seconds
// counting down, and the let-go that ends it.
TEST_F(Session_Fixture, TheLinkPhaseFollowsConnectLossRetryAndLetGo)
{
    using Phase = Session::Phase;
    EXPECT_EQ(session.Link_Phase(), Phase::DOWN);
    session.Set_Reconnect(true);
    session.Connect_Click();
    EXPECT_EQ(session.Link_Phase(), Phase::OPENING);
    Tick();
    EXPECT_EQ(session.Link_Phase(), Phase::UP);

    for (uint32_t k = 0; k <= WATCHDOG_TICKS + 2 && Link.connected; ++k)
        Tick();
    Tick();
    ASSERT_EQ(session.Link_Phase(), Phase::RECONNECTING);
    EXPECT_EQ(session.Reconnect_Seconds_Left(), 1) << "the first try comes after half a second";
    EXPECT_EQ(session.Retry_Text(), "trying again, at most " + std::to_string(RECONNECT_MAX_S) + " s apart");

    // The try fails, and the next wait is the longer one.
    Fake_Port::open_succeeds = false;
    for (int k = 0; k < 40 && session.Reconnect_Ticks_Left() < RECONNECT_FIRST_TICKS; ++k)
        Tick();
    ASSERT_EQ(session.Link_Phase(), Phase::RECONNECTING);
    EXPECT_EQ(session.Reconnect_Seconds_Left(), 1);
    Fake_Port::open_succeeds = true;
    for (int k = 0; k < 3 * RECONNECT_FIRST_TICKS && session.Link_Phase() != Phase::UP; ++k)
        Tick();
    ASSERT_EQ(session.Link_Phase(), Phase::UP);

    session.Let_Go();
    EXPECT_EQ(session.Link_Phase(), Phase::CLOSING);
    for (int k = 0; k < 100 && session.Link_Phase() != Phase::DOWN; ++k)
        Tick();
    EXPECT_EQ(session.Link_Phase(), Phase::DOWN);
    EXPECT_EQ(Sent().back(), 'X');
    Tick(RECONNECT_TICKS + 5);
    EXPECT_EQ(session.Link_Phase(), Phase::DOWN) << "a let-go is no loss: no try follows";
}

// The wait before a try counts down in whole seconds, rounded up.
TEST_F(Session_Fixture, TheSecondsLeftBeforeATryRoundUp)
{
    session.Set_Reconnect(true);
    Fake_Port::open_succeeds = false;
    session.Connect_Click();
    // Fail until the wait has grown to its longest.
    for (int k = 0; k < 2000 && session.Reconnect_Ticks_Left() < RECONNECT_TICKS - 1; ++k)
        Tick();
    ASSERT_EQ(session.Reconnect_Ticks_Left(), RECONNECT_TICKS - 1);
    EXPECT_EQ(session.Reconnect_Seconds_Left(), RECONNECT_MAX_S);
    constexpr int TICKS_PER_SECOND = 1000 / TICK_INTERVAL_MS;
    Tick(RECONNECT_TICKS - 1 - TICKS_PER_SECOND);
    EXPECT_EQ(session.Reconnect_Ticks_Left(), TICKS_PER_SECOND);
    EXPECT_EQ(session.Reconnect_Seconds_Left(), 1);
    Tick();
    EXPECT_EQ(session.Reconnect_Seconds_Left(), 1);
    session.Connect_Click();
    EXPECT_EQ(session.Link_Phase(), Session::Phase::DOWN);
    EXPECT_EQ(session.Reconnect_Seconds_Left(), 0);
}

// ---- readings

TEST_F(Session_Fixture, EachStatusFrameGoesToTheTrendAndTheRecording)
{
    const std::filesystem::path file = Recording_File("session-test");
    ASSERT_TRUE(session.Start_Recording(file.string(), Readings_File::Open_Mode::REPLACE));
    Connect();
    for (int frame = 0; frame < 3; ++frame) {
        Put_Rx(Status_Frame());
        Tick();
    }
    EXPECT_EQ(session.Readings().Rows(), 3);
    ASSERT_EQ(session.Trend().Size(), 3u);
    EXPECT_FLOAT_EQ(session.Trend().Latest().values[0], 12.5f);
    EXPECT_FLOAT_EQ(session.Trend().Latest().values[2], 4.2f);
    session.Stop_Recording();
    std::stringstream text;
    {
        std::ifstream in(file);
        text << in.rdbuf();
    }
    EXPECT_NE(text.str().find(",12.5,13.8,4.2,"), std::string::npos) << text.str();
    std::filesystem::remove(file);
}

// A status frame that is not whole is shown, but goes neither into the
// trend nor into the recording.
TEST_F(Session_Fixture, OnlyWholeStatusFramesAreReadings)
{
    const std::filesystem::path file = Recording_File("session-whole");
    ASSERT_TRUE(session.Start_Recording(file.string(), Readings_File::Open_Mode::REPLACE));
    Connect();
    const uint32_t before = Session::Malformed_Status_Count();
    std::vector<uint8_t> joined = Status_Frame();
    joined[4] = 253; // "17.253": the tenths of one frame, the whole of the next
    Put_Rx(joined);
    Tick();
    EXPECT_EQ(view.edit[1], "12.253") << "the window shows it as ever";
    Put_Rx(Status_Frame());
    Tick();
    EXPECT_EQ(session.Readings().Rows(), 1);
    EXPECT_EQ(session.Trend().Size(), 1u);
    EXPECT_EQ(Session::Malformed_Status_Count() - before, 1u);
    session.Stop_Recording();
    std::filesystem::remove(file);
}

TEST_F(Session_Fixture, ARecordingThatCannotStartSaysWhy)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(session.Start_Recording(folder, Readings_File::Open_Mode::APPEND));
    EXPECT_FALSE(session.Recording());
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.back().rfind("Record_Failed ", 0), 0u);
    EXPECT_NE(session.Record_Message().find("Nothing is being recorded."), std::string::npos);
}

// The old failure's words do not stay behind a recording that runs.
TEST_F(Session_Fixture, ARecordingThatStartsAfterAFailedOneHasNoProblemText)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("session-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-again.csv");
    std::filesystem::remove(file);
    ASSERT_FALSE(session.Start_Recording(std::filesystem::temp_directory_path().string(),
                                         Readings_File::Open_Mode::APPEND));
    ASSERT_FALSE(session.Record_Message().empty());
    const size_t told = events.log.size();
    ASSERT_TRUE(session.Start_Recording(file.string(), Readings_File::Open_Mode::REPLACE));
    EXPECT_EQ(session.Record_Message(), "");
    for (size_t k = told; k < events.log.size(); ++k)
        EXPECT_NE(events.log[k].rfind("Record_Failed ", 0), 0u) << events.log[k];
    session.Stop_Recording();
    std::filesystem::remove(file);
}

} // namespace
