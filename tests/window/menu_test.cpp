// The menu bar and settings loaded onto the device: when each item can be
// used, and a load's commands, pace and outcome, Tick by Tick against a fake
// port with the frames read back from Tx_Ring.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "doririvi_version.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "tests/link/fake_port.h"
#include "tests/support/full_disk.h"
#include "tests/window/dialogs.h"
#include "tests/window/form_fixture.h"
#include "tests/window/frames.h"
#include "window/form.h"
#include "window/program.h"
#include "core/settings_file.h"

namespace {

// The frames in bytes queued for the device, polls left out.
std::vector<Bytes> Commands(const Bytes &tx)
{
    // Splits the bytes at each 0xFE, which closes a frame, so it relies on no payload holding that
    // byte. Empty input gives an empty list.
    std::vector<Bytes> frames;
    for (size_t start = 0; start < tx.size();) {
        size_t end = start;
        while (end < tx.size() && tx[end] != 0xFE)
            ++end;
        // The min covers a last frame cut off before its 0xFE: end then equals tx.size(), and end
        // + 1 would run past the end. The partial frame is still returned, so a test comparing
        // commands sees it.
        const Bytes frame(tx.begin() + start, tx.begin() + std::min(end + 1, tx.size()));
        if (frame != Frame({CMD_POLL}))
            frames.push_back(frame);
        // Steps over the 0xFE. After a cut-off frame this lands beyond tx.size(), which also ends
        // the loop.
        start = end + 1;
    }
    return frames;
}

// Six list indices come first, then six switches as 0 or 1, the order in which Settings_Frame lays
// them out. It differs from From_File at 0 (15 against 20), 9 and 11 (1 against 0), and many
// expected counts of 3 rest on that.
const Device_Settings Device_Now = {15, 3, 2, 0, 1, 4, 0, 0, 0, 1, 1, 1};
// Current limit 25.0, soft start off, fast blow.
const Device_Settings From_File = {20, 3, 2, 0, 1, 4, 0, 0, 0, 0, 1, 0};
// What a load of From_File sends to a device known to hold Device_Now: only the settings that
// differ, in table order. Changing either set of settings means changing this list and the
// messages in Load_Cases.
const std::vector<Bytes> File_Commands = {Frame({CMD_SELECT, SETTING_CURRENT_LIMIT, 20}),
                                          Frame({CMD_ITEM_DOWN, ITEM_SOFT_START}),
                                          Frame({CMD_ITEM_DOWN, ITEM_FUSE_TYPE})};
const Bytes Store = Frame({CMD_STORE});
const Bytes Read_Back = Frame({CMD_READ_SETTINGS});

// Adds to the form fixture the two moves a load needs from the outside: the device reporting its
// settings, and Ticks that collect what goes out.
class Menu : public Form_Fixture {
protected:
    // Putting the frame in the receive side does nothing by itself; the Tick makes the window read
    // it. That Tick counts like the others, so call this where one more does no harm to the
    // expected pace.
    void Device_Reports(const Device_Settings &settings)
    {
        Put_Rx(Settings_Frame(settings));
        Tick();
    }

    // Ticks until the load has ended (at most limit), with the commands
    // each Tick queued.
    std::vector<std::vector<Bytes>> Tick_Until_Asked_Back(int limit = 40)
    {
        // One entry for each Tick, left empty when the Tick queued nothing but polls, so the
        // result shows the pace as well as the order. Take_Tx empties the queue each time, which
        // keeps one Tick's commands out of the next entry.
        std::vector<std::vector<Bytes>> per_tick;
        // Running out of Ticks is not reported as a failure here; the caller has to check that the
        // last entry holds Read_Back, or check what follows from it.
        while (limit-- > 0) {
            Tick();
            per_tick.push_back(Commands(Take_Tx()));
            if (!per_tick.back().empty() && per_tick.back().back() == Read_Back)
                break;
        }
        return per_tick;
    }
};

struct Menu_State {
    bool save, load;
};

Menu_State Enabled(const TForm1 &f)
{
    return {f.Save_Settings_Action->isEnabled(), f.Load_Settings_Action->isEnabled()};
}

// A macro rather than a function, so that a failure names the line of the test that used it. The
// do and while (0) make it one statement, and state stays local to each use.
#define EXPECT_MENU(form, save_on, load_on)                          \
    do {                                                             \
        const Menu_State state = Enabled(*(form));                   \
        EXPECT_EQ(state.save, save_on) << "Save Settings As";        \
        EXPECT_EQ(state.load, load_on) << "Load Settings";           \
    } while (0)

TEST_F(Menu, ItemsTextsAndKeys)
{
    QStringList menus;
    for (QAction *a : form->Menu_Bar->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&Help"}));
    QStringList file;
    for (QAction *a : form->File_Menu->actions())
        file << (a->isSeparator() ? "-" : a->text());
    // Comparing the whole list, with "-" for a separator, pins the order and the grouping as well
    // as the texts.
    EXPECT_EQ(file, QStringList({"&Save Settings As…", "&Load Settings…", "-", "&Record Readings…", "-",
                                 "Reconnect &Automatically", "-", "&Quit"}));
    EXPECT_TRUE(form->Reconnect_Action->isCheckable());
    EXPECT_EQ(form->Save_Settings_Action->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(form->Load_Settings_Action->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(form->Quit_Action->shortcut(), QKeySequence(QKeySequence::Quit));
    QStringList help;
    for (QAction *a : form->Help_Menu->actions())
        help << a->text();
    EXPECT_EQ(help, QStringList({"&Serial Ports", "&About"}));
    // Quit, About and Serial Ports work at any time.
    EXPECT_TRUE(form->Quit_Action->isEnabled());
    EXPECT_TRUE(form->About_Action->isEnabled());
    EXPECT_TRUE(form->Serial_Ports_Action->isEnabled());
}

// Save needs the device's settings read; Load needs a link; neither while a
// load runs or once a disconnect has been asked for.
TEST_F(Menu, ItemsAreEnabledOnlyWhenTheyCanWork)
{
    EXPECT_MENU(form, false, false);
    EXPECT_EQ(form->Load_Settings_Action->toolTip(), "Connect to the booster first.");
    Connect();
    // Until the booster has sent its settings a load could not show what it changes.
    EXPECT_MENU(form, false, false);
    EXPECT_EQ(form->Load_Settings_Action->toolTip(), "Waiting for the booster to send its settings.");
    Device_Reports(Device_Now);
    EXPECT_MENU(form, true, true);
    EXPECT_EQ(form->Load_Settings_Action->toolTip(), "Load settings from a file onto the booster.");

    // Starts the load directly, without the file and confirmation dialogs that the menu item
    // brings up.
    form->Apply_Settings(From_File);
    EXPECT_MENU(form, false, false);
    Tick_Until_Asked_Back();
    // Asking for the settings back does not end the load. The items stay off until the device's
    // answer has been read.
    EXPECT_MENU(form, false, false);
    Device_Reports(From_File);
    EXPECT_MENU(form, true, true);

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton); // Disconnect
    Tick();
    EXPECT_MENU(form, false, false);
    // A disconnect takes some Ticks to complete. The limit keeps the test from hanging if the link
    // never goes down, and the assertion after it catches that case.
    for (int k = 0; k < 30 && Link.connected; ++k)
        Tick();
    ASSERT_FALSE(Link.connected);
    EXPECT_MENU(form, false, false);

    // A new connection waits for its own settings frame.
    Connect();
    EXPECT_MENU(form, false, false);
}

TEST_F(Menu, WatchdogTakesTheItemsAway)
{
    Connect();
    Device_Reports(Device_Now);
    EXPECT_MENU(form, true, true);
    // Nothing is received during these Ticks, so the watchdog runs out. Counting from 0 up to and
    // including WATCHDOG_TICKS allows one Tick more than the limit itself.
    for (int k = 0; k <= static_cast<int>(WATCHDOG_TICKS) && Link.connected; ++k)
        Tick();
    ASSERT_FALSE(Link.connected);
    EXPECT_MENU(form, false, false);
}

TEST_F(Menu, QuitClosesLikeTheWindowAndStores)
{
    // The test makes no connection first: closing queues the store command even so, and nothing
    // besides it.
    form->Quit_Action->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Commands(Take_Tx()), std::vector<Bytes>{Store});
}

// ---- a load, Tick by Tick

TEST_F(Menu, LoadSendsOneCommandPerTickThenStoresThenReadsBack)
{
    Connect();
    Device_Reports(Device_Now);
    form->Apply_Settings(From_File);
    // Apply_Settings only prepares the load; the commands leave from Tick. Taking the queue here
    // also means that the first entry below belongs to the first Tick.
    EXPECT_EQ(Commands(Take_Tx()), std::vector<Bytes>{}) << "nothing before the next Tick";

    const auto per_tick = Tick_Until_Asked_Back();
    std::vector<std::vector<Bytes>> expected;
    for (const Bytes &command : File_Commands)
        expected.push_back({command});
    expected.push_back({Store});
    // Counting from 1 gives APPLY_STORE_TICKS - 1 silent Ticks, since the read-back itself falls
    // on the last one. With the three commands first, the store goes on Tick 4 and the read-back
    // on Tick 4 + APPLY_STORE_TICKS.
    for (uint32_t k = 1; k < APPLY_STORE_TICKS; ++k)
        expected.push_back({});
    expected.push_back({Read_Back});
    EXPECT_EQ(per_tick, expected);

    EXPECT_TRUE(form->Applying_Settings());
    Device_Reports(From_File);
    EXPECT_FALSE(form->Applying_Settings());
    EXPECT_EQ(form->Apply_Message(), "All settings applied and stored");
    EXPECT_EQ(form->State().Settings(), From_File);
    EXPECT_EQ(form->ComboBox2->currentText(), "25.0");
    // The box is looked for after the Tick that ended the load has returned, so showing the result
    // must not hold that Tick up. It is found by object name among the form's children.
    auto *box = form->findChild<QMessageBox *>("Apply_Result_Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "All settings applied and stored");
    // The device's answer ends the exchange: no second store and no further read-back may follow
    // it.
    EXPECT_EQ(Commands(Take_Tx()), std::vector<Bytes>{});
}

// Before the device has reported, nothing is known of it: every setting goes.
TEST_F(Menu, LoadBeforeTheSettingsAreReadSendsEverySetting)
{
    Connect();
    form->Apply_Settings(From_File);
    const auto per_tick = Tick_Until_Asked_Back();
    std::vector<Bytes> sent;
    for (const auto &tick : per_tick)
        sent.insert(sent.end(), tick.begin(), tick.end());
    // Twelve settings, the store and the read-back make 14 commands, one of each.
    ASSERT_EQ(sent.size(), SETTING_COUNT + 2u);
    // Commands go in table order, so the place in sent is the place in From_File: 0 to 5 are lists
    // sent as a choice, 6 to 11 are switches sent as up for 1 or down for 0. Entry 10 holds 1 and
    // goes up; entry 11 holds 0 and goes down.
    EXPECT_EQ(sent[0], Frame({CMD_SELECT, SETTING_CURRENT_LIMIT, 20}));
    EXPECT_EQ(sent[5], Frame({CMD_SELECT, SETTING_SLOW_BLOW_TIME, 4}));
    EXPECT_EQ(sent[6], Frame({CMD_ITEM_DOWN, ITEM_ENABLE_AT_LOW}));
    EXPECT_EQ(sent[10], Frame({CMD_ITEM_UP, ITEM_LOW_ALARM}));
    EXPECT_EQ(sent[11], Frame({CMD_ITEM_DOWN, ITEM_FUSE_TYPE}));
    EXPECT_EQ(sent[12], Store);
    EXPECT_EQ(sent[13], Read_Back);
}

// One way for a load to end. The run function brings that end about, and IsReported compares the
// message whole, line breaks included.
struct Load_Case {
    const char *name;
    // Runs once the load has started; the fixture then reports the result.
    std::function<void(Menu &, TForm1 &)> run;
    const char *message;
    // Lets GoogleTest print the case by its name in place of the raw bytes of the struct.
    friend void PrintTo(const Load_Case &c, std::ostream *os) { *os << c.name; }
};

// The using declarations make the protected helpers public, because the lambdas in Load_Cases are
// not members of the fixture and could not call them otherwise.
class Load_Outcome : public Menu, public ::testing::WithParamInterface<Load_Case> {
public:
    using Menu::Device_Reports;
    using Menu::Tick;
    using Menu::Tick_Until_Asked_Back;
};

void Disconnect(TForm1 &f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }

const Load_Case Load_Cases[] = {
    {"every_setting_taken",
     [](Menu &m, TForm1 &) {
         // The cast down from Menu holds because IsReported, a Load_Outcome test, passes itself as
         // the argument. The same goes for the other casts in this table.
         static_cast<Load_Outcome &>(m).Tick_Until_Asked_Back();
         static_cast<Load_Outcome &>(m).Device_Reports(From_File);
     },
     "All settings applied and stored"},
    {"two_not_taken",
     [](Menu &m, TForm1 &) {
         static_cast<Load_Outcome &>(m).Tick_Until_Asked_Back();
         // The device answers with the file's settings except for two left at their old values:
         // index 15 shows as 20.0 where the file's 20 shows as 25.0, and the fuse switch at 1
         // shows as Slow Blow. Soft start was taken, so it must not be listed.
         Device_Settings device = From_File;
         device[0] = Device_Now[0];
         device[11] = 1;
         static_cast<Load_Outcome &>(m).Device_Reports(device);
     },
     "These settings did not take:\n"
     "Current Limit (Amps): the file has 25.0, the device has 20.0\n"
     "Electronic Fuse: the file has Fast Blow, the device has Slow Blow"},
    {"device_reports_an_index_beyond_its_list",
     [](Menu &m, TForm1 &) {
         static_cast<Load_Outcome &>(m).Tick_Until_Asked_Back();
         Device_Settings device = From_File;
         // An index with no entry in the list must come out as "(none)", neither reading beyond
         // the list nor passing for a match.
         device[0] = 30;
         static_cast<Load_Outcome &>(m).Device_Reports(device);
     },
     "These settings did not take:\n"
     "Current Limit (Amps): the file has 25.0, the device has (none)"},
    {"link_lost_part_way",
     [](Menu &m, TForm1 &f) {
         // Two Ticks send two of the three commands, which leaves the fuse type as the one not
         // sent.
         static_cast<Load_Outcome &>(m).Tick();
         static_cast<Load_Outcome &>(m).Tick();
         Disconnect(f);
         // More Ticks than the disconnect needs, so the message is also shown to stay as it was
         // once the link is gone.
         for (int k = 0; k < 40; ++k)
             static_cast<Load_Outcome &>(m).Tick();
     },
     "The link was lost after 2 of 3 changed settings had gone out; nothing was stored.\n"
     "Sent: Current Limit (Amps), Soft Start Enabled.\n"
     "Not sent: Electronic Fuse."},
    {"link_lost_before_the_first",
     [](Menu &m, TForm1 &f) {
         // The disconnect comes before any Tick, so no command has left. The message then has no
         // "Sent:" line at all, rather than an empty one.
         Disconnect(f);
         static_cast<Load_Outcome &>(m).Tick();
     },
     "The link was lost after 0 of 3 changed settings had gone out; nothing was stored.\n"
     "Not sent: Current Limit (Amps), Soft Start Enabled, Electronic Fuse."},
    {"link_lost_after_the_store",
     [](Menu &m, TForm1 &f) {
         // Counting up to and including the size gives four Ticks: three commands and the store.
         // From here on the outcome on the device is unknown, and the message must claim neither
         // success nor failure.
         for (size_t k = 0; k <= File_Commands.size(); ++k)
             static_cast<Load_Outcome &>(m).Tick();
         Disconnect(f);
         static_cast<Load_Outcome &>(m).Tick();
     },
     "The link was lost after all 3 changed settings and the store command had gone out, before the "
     "device could send its settings back; whether they took is not known."},
    {"port_hangs_up_part_way",
     [](Menu &m, TForm1 &) {
         // Two commands are queued, but the port is made to have taken the bytes only up to the
         // second, a frame of 6 bytes. The report must count what the port took, so it says 1 of 3
         // and lists soft start as not sent.
         static_cast<Load_Outcome &>(m).Tick();
         static_cast<Load_Outcome &>(m).Tick();
         // The second command was queued but never reached the device.
         Fake_Port::takes = Fake_Port::sent - File_Commands[1].size();
         // The hang-up is noticed in the next Tick, so the count of bytes taken has to be set
         // before it.
         Fake_Port::gone = true;
         static_cast<Load_Outcome &>(m).Tick();
     },
     "The device went away: 1 of 3 changes went out; the store command did not.\n"
     "Sent: Current Limit (Amps).\n"
     "Not sent: Soft Start Enabled, Electronic Fuse."},
    {"port_hangs_up_after_the_store",
     [](Menu &m, TForm1 &) {
         for (size_t k = 0; k <= File_Commands.size(); ++k)
             static_cast<Load_Outcome &>(m).Tick();
         // No limit was put on what the port takes, so here the store counts as gone out; only the
         // answer is missing.
         Fake_Port::gone = true;
         static_cast<Load_Outcome &>(m).Tick();
     },
     "The device went away after all 3 changed settings and the store command had gone out, before it "
     "could send its settings back; whether they took is not known."},
    {"port_never_takes_the_store",
     [](Menu &m, TForm1 &f) {
         // A line held up for good: the store stays queued.
         for (size_t k = 0; k < File_Commands.size(); ++k)
             static_cast<Load_Outcome &>(m).Tick();
         Fake_Port::takes = Fake_Port::sent;
         // Ends as soon as the load gives up. The limit of 100 turns a load that never ends into a
         // failed expectation in IsReported instead of a hang.
         for (int k = 0; k < 100 && f.Applying_Settings(); ++k) {
             // Something has to be received while the port is stuck, or the watchdog could end the
             // link first and the message would be the one for a lost link.
             Put_Rx({0xFD, 0x10, 0x00, 'B', 0, 12, 0, 13, 0, 5, 0, 6, 0, 4, 0xFE});
             static_cast<Load_Outcome &>(m).Tick();
         }
     },
     "The port did not take everything: 3 of 3 changes went out; the store command did not, and the device "
     "did not send its settings back.\n"
     "Sent: Current Limit (Amps), Soft Start Enabled, Electronic Fuse."},
    {"no_read_back",
     [](Menu &m, TForm1 &f) {
         // Unlike the case before, the port takes everything here; only the settings frame never
         // comes, so the load ends by giving up on its read-back.
         for (int k = 0; k < 100 && f.Applying_Settings(); ++k) {
             // Status frames keep the link up meanwhile.
             Put_Rx({0xFD, 0x10, 0x00, 'B', 0, 12, 0, 13, 0, 5, 0, 6, 0, 4, 0xFE});
             static_cast<Load_Outcome &>(m).Tick();
         }
     },
     "All 3 changed settings and the store command went out, but the device did not send its "
     "settings back; whether they took is not known."},
};

TEST_P(Load_Outcome, IsReported)
{
    // The order matters: the settings must be reported before the load starts, or all twelve would
    // count as changed and the "of 3" in the messages would be wrong.
    Connect();
    Device_Reports(Device_Now);
    form->Apply_Settings(From_File);
    GetParam().run(*this, *form);
    EXPECT_FALSE(form->Applying_Settings());
    EXPECT_EQ(form->Apply_Message().toStdString(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Menu, Load_Outcome, ::testing::ValuesIn(Load_Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Menu, LinkLostPartWaySendsNothingMore)
{
    Connect();
    Device_Reports(Device_Now);
    form->Apply_Settings(From_File);
    Tick();
    // Taking the queue here leaves only what is queued after the disconnect for the last check.
    EXPECT_EQ(Commands(Take_Tx()), std::vector<Bytes>{File_Commands[0]});
    Disconnect(*form);
    for (int k = 0; k < 40; ++k)
        Tick();
    // The exit command alone: neither the two remaining changes nor the store may follow, so that
    // half a file is not stored.
    EXPECT_EQ(Commands(Take_Tx()), std::vector<Bytes>{Frame({CMD_EXIT})});
}

TEST_F(Menu, NoReadBackAsksThreeTimes)
{
    Connect();
    Device_Reports(Device_Now);
    form->Apply_Settings(From_File);
    std::vector<Bytes> sent;
    for (int k = 0; k < 100 && form->Applying_Settings(); ++k) {
        Put_Rx({0xFD, 0x10, 0x00, 'B', 0, 12, 0, 13, 0, 5, 0, 6, 0, 4, 0xFE});
        Tick();
        const auto tick = Commands(Take_Tx());
        sent.insert(sent.end(), tick.begin(), tick.end());
    }
    // Counts every read-back request of the load, the first one included, so the constant is the
    // total number of tries and not the number of repeats.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Read_Back), APPLY_READ_BACK_TRIES);
}

// ---- through the menu, with its dialogs answered as a person would

std::function<void(QWidget *)> Press_Apply(int &rows)
{
    // rows is held by reference, so the caller's variable must outlive the dialog. It becomes 0 if
    // the dialog has no table; a caller that starts it at -1 can tell that from a dialog that
    // never came.
    return [&rows](QWidget *w) {
        auto *table = w->findChild<QTableWidget *>();
        rows = table ? table->rowCount() : 0;
        w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply)->click();
    };
}

TEST_F(Menu, SaveAsWritesWhatTheWindowShows)
{
    Connect();
    Device_Reports(Device_Now);
    QTemporaryDir dir;
    const QString path = dir.filePath("booster.json");
    // The answers are given in the order in which the dialogs appear. The file does not exist yet,
    // so choosing its path is the only one.
    With_Dialogs([&] { form->Save_Settings_Action->trigger(); }, {Choose_File(path)});
    Settings_File file;
    std::string error;
    // Reads the file with the program's own reader, so this also shows that a saved file can be
    // loaded again.
    ASSERT_TRUE(Read_Settings_File(path.toStdString(), file, error)) << error;
    EXPECT_EQ(file.settings, Device_Now);
    // The revision is the text that Settings_Frame puts in its frame.
    EXPECT_EQ(file.device_revision, "REV 2");
    EXPECT_LE(std::chrono::system_clock::now() - file.saved, std::chrono::seconds(60));
}

// A full disk (here a file size limit) fails the write: the operator is
// told, and the file saved before stays whole.
TEST_F(Menu, SaveAsThatCannotWriteSaysSoAndKeepsTheOldFile)
{
    Connect();
    Device_Reports(Device_Now);
    QTemporaryDir dir;
    const QString path = dir.filePath("booster.json");
    QFile old(path);
    // The old file has to be written before Full_Disk takes effect, as the limit would stop this
    // write too.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();

    QString message;
    {
        // The limit lasts only for this block and is gone before the checks below. The path
        // already exists, so a question about replacing it comes between the file dialog and the
        // error message, and Press_Yes answers it.
        Full_Disk full;
        With_Dialogs([&] { form->Save_Settings_Action->trigger(); },
                     {Choose_File(path), Press_Yes(), Read_Message(message)});
    }
    // Only the start is compared, because the reason after the colon comes from the system.
    EXPECT_TRUE(message.startsWith("Cannot write " + path + ": ")) << message.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old\n");
}

TEST_F(Menu, LoadShowsTheChangesThenApplies)
{
    Connect();
    Device_Reports(Device_Now);
    QTemporaryDir dir;
    const QString path = dir.filePath("booster.json");
    Settings_File file;
    file.settings = From_File;
    file.saved = std::chrono::system_clock::now();
    std::string error;
    ASSERT_TRUE(Write_Settings_File(path.toStdString(), file, error));
    // Starts at a value no table can give, so 3 proves that the confirmation dialog was shown and
    // answered.
    int rows = -1;
    With_Dialogs([&] { form->Load_Settings_Action->trigger(); }, {Choose_File(path), Press_Apply(rows)});
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(form->Applying_Settings());
    const auto per_tick = Tick_Until_Asked_Back();
    // The first Tick after the confirmation sends the first change, so nothing was sent while the
    // dialog was open.
    EXPECT_EQ(per_tick.front(), std::vector<Bytes>{File_Commands[0]});
}

// A way to spoil a good settings file by replacing one piece of text, and the complaint it must
// bring.
struct Bad_Load_Case {
    const char *name;
    // In the saved file, the first of these replaced by the second.
    const char *from, *to;
    // After the file's path and ": ".
    const char *message;
    friend void PrintTo(const Bad_Load_Case &c, std::ostream *os) { *os << c.name; }
};

class Bad_Load : public Menu, public ::testing::WithParamInterface<Bad_Load_Case> {};

TEST_P(Bad_Load, SendsNothingAndSaysWhyInPlainText)
{
    const Bad_Load_Case &c = GetParam();
    Connect();
    Device_Reports(Device_Now);
    QTemporaryDir dir;
    const QString path = dir.filePath("booster.json");
    Settings_File file;
    file.settings = From_File;
    file.saved = std::chrono::system_clock::now();
    // QByteArray::replace changes every occurrence and leaves the text alone when there is none.
    // The first text must therefore be spelled just as Settings_File_Json writes it, spaces
    // included, or the file stays valid and a different dialog appears.
    QByteArray json = QByteArray::fromStdString(Settings_File_Json(file)).replace(c.from, c.to);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(json);
    out.close();
    QString message;
    // Starts as something other than the expected PlainText, so the check below cannot pass on an
    // untouched variable.
    Qt::TextFormat format = Qt::AutoText;
    With_Dialogs([&] { form->Load_Settings_Action->trigger(); }, {Choose_File(path), Read_Message(message, format)});
    EXPECT_EQ(message.toStdString(), path.toStdString() + ": " + c.message + "\nNothing was sent.");
    // The message quotes text from the file. With automatic detection Qt could render markup in a
    // key as formatting, so a file could dress up its own warning.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_FALSE(form->Applying_Settings());
    // Gives a load started by mistake time to queue its commands before the check that there are
    // none.
    for (int k = 0; k < 20; ++k)
        Tick();
    EXPECT_EQ(Commands(Take_Tx()), std::vector<Bytes>{});
}

// The first case leaves index 20 in place but changes its text, so the two disagree. The last uses
// 1e309, which is more than a double can hold (about 1.8e308).
const Bad_Load_Case Bad_Loads[] = {
    {"wrong_text", "\"25.0\"", "\"26.0\"",
     "Field \"settings.current_limit.text\" is \"26.0\": entry 20 of the list is \"25.0\"."},
    {"markup_in_a_key", "\"format_version\"",
     "\"<h1><font color=red>BOOSTER FAULT: unplug now</font></h1>\": 0, \"format_version\"",
     "Unknown field \"<h1><font color=red>BOOSTER FAULT: unplug now</font></h1>\" (0)."},
    {"number_out_of_range", "\"index\": 20", "\"index\": 1e309",
     "Field \"settings.current_limit.index\" is 1e309: a number out of range."},
};

INSTANTIATE_TEST_SUITE_P(Menu, Bad_Load, ::testing::ValuesIn(Bad_Loads),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- what the device ends with

// A device that holds what the commands set and stores it on 'W'.
struct Device_Model {
    // Commands change working alone; only the store copies it to stored. A store sent part way
    // through a load therefore leaves a mix in stored, which is what the close tests look for.
    Device_Settings working, stored;

    explicit Device_Model(const Device_Settings &start) : working(start), stored(start) {}

    void Play(const Bytes &tx)
    {
        for (const Bytes &frame : Commands(tx)) {
            // The shortest whole frame, a letter without arguments, has 5 bytes. Anything shorter
            // is a cut-off piece, and reading its letter or argument could go out of bounds.
            if (frame.size() < 5)
                continue;
            const uint8_t letter = frame[3];
            for (int s = 0; s < SETTING_COUNT; ++s) {
                const Setting_Info &info = Settings_Table[s];
                // Kind and number are matched together, so a list and a switch that share a number
                // are not confused. The choice in frame[5] is read only for a select, whose frame
                // has 7 bytes.
                if (letter == CMD_SELECT && info.kind == Setting_Kind::LIST && frame[4] == info.number)
                    working[s] = frame[5];
                if ((letter == CMD_ITEM_UP || letter == CMD_ITEM_DOWN) && info.kind == Setting_Kind::SWITCH &&
                    frame[4] == info.number)
                    working[s] = letter == CMD_ITEM_UP ? 1 : 0;
            }
            // A copy, so commands that come after the store leave stored as it was until the next
            // one.
            if (letter == CMD_STORE)
                stored = working;
        }
    }
};

enum class Close_Kind { CLOSE_BUTTON, QUIT, SIGTERM_SIGNAL };

struct Close_During_Load_Case {
    Close_Kind kind;
    int tick; // Ticks of the load before the close
};

void PrintTo(const Close_During_Load_Case &c, std::ostream *os)
{
    // The names must stay in the order of Close_Kind, whose value is the index. The result also
    // serves as a test name, such as "quit_at_tick_3", so it may hold only letters, digits and
    // underscores.
    const char *kinds[] = {"close_button", "quit", "sigterm"};
    *os << kinds[static_cast<int>(c.kind)] << "_at_tick_" << c.tick;
}

class Close_During_Load : public Menu, public ::testing::WithParamInterface<Close_During_Load_Case> {};

// However the window is closed in a load, the device ends up storing the
// whole file, never a mix of it and what it held before.
TEST_P(Close_During_Load, StoresTheWholeFile)
{
    const Close_During_Load_Case &c = GetParam();
    // Has to exist before the signal is raised: the default action of SIGTERM would end the whole
    // test program.
    const Quit_Signals quit_signals(*form);
    Connect();
    Device_Model device(Device_Now);
    // Straight after connecting, before the device has reported: all 12 go.
    form->Apply_Settings(From_File);
    for (int k = 0; k < c.tick; ++k)
        Tick();

    switch (c.kind) {
    // Closes through the QWindow, so the request passes through Qt's close event instead of
    // calling the form directly.
    case Close_Kind::CLOSE_BUTTON:
        form->windowHandle()->close();
        break;
    case Close_Kind::QUIT:
        // The platform's Quit keys (Ctrl+Q on a desktop; none offscreen,
        // where the item itself is chosen).
        if (form->Quit_Action->shortcut().isEmpty()) {
            form->Quit_Action->trigger();
            break;
        }
        form->activateWindow();
        // A shortcut of the window works only while that window is active, so the keys must wait
        // for this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // Through the window, so that the shortcut map sees it.
        QTest::keySequence(form->windowHandle(), form->Quit_Action->shortcut());
        break;
    case Close_Kind::SIGTERM_SIGNAL:
        std::raise(SIGTERM);
        break;
    }
    // The close may reach the form only once the event loop runs, as with a signal. Waiting until
    // the form is either hidden or holding the close back for the load keeps the Ticks below from
    // starting before the request has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Close_Waits_For_Load() || !form->isVisible(); }, 5000));
    int ticks_to_close = 0;
    for (; ticks_to_close < 20 && form->isVisible(); ++ticks_to_close)
        Tick();

    EXPECT_FALSE(form->isVisible());
    // A close during a load may take no more than 12 Ticks, even when it comes before the first of
    // the 12 commands.
    EXPECT_LE(ticks_to_close, SETTING_COUNT);
    EXPECT_FALSE(Fake_Port::is_open) << "the port is let go";
    // Nothing has been taken from the queue since the load began, so the model plays the commands
    // from before and after the close in one go, in the order they were queued.
    device.Play(Take_Tx());
    EXPECT_EQ(device.stored, From_File);
}

std::vector<Close_During_Load_Case> Close_Cases()
{
    // With all 12 settings to send, Ticks 1 to 12 carry the commands, Tick 13 the store, and Tick
    // 13 + APPLY_STORE_TICKS the read-back. The range includes 0 and that last Tick, so each point
    // of the load is tried with each way of closing.
    std::vector<Close_During_Load_Case> cases;
    for (Close_Kind kind : {Close_Kind::CLOSE_BUTTON, Close_Kind::QUIT, Close_Kind::SIGTERM_SIGNAL})
        // From before the first command to the read-back.
        for (int tick = 0; tick <= SETTING_COUNT + 1 + static_cast<int>(APPLY_STORE_TICKS); ++tick)
            cases.push_back({kind, tick});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Menu, Close_During_Load, ::testing::ValuesIn(Close_Cases()),
                         [](const auto &info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// The connect's own 'U' may come while a load's commands go out: it answers
// the connect's 'R', not the load's.
class Stray_Settings_Frame : public Menu, public ::testing::WithParamInterface<int> {};

TEST_P(Stray_Settings_Frame, DoesNotEndTheLoad)
{
    Connect();
    form->Apply_Settings(From_File);
    std::vector<Bytes> sent;
    for (int k = 0; k < 60; ++k) {
        // The frame is put in before Tick k, so that Tick reads it while the load is at that step.
        // It holds the old settings; taking it for the answer would report them as not taken.
        if (k == GetParam())
            Put_Rx(Settings_Frame(Device_Now));
        Tick();
        for (const Bytes &frame : Commands(Take_Tx()))
            sent.push_back(frame);
        if (!sent.empty() && sent.back() == Read_Back)
            break;
    }
    ASSERT_TRUE(form->Applying_Settings());
    // All 12 commands still go out, though the stray frame shows that some settings already match.
    // The list of changes is fixed when the load starts.
    ASSERT_EQ(sent.size(), SETTING_COUNT + 2u);
    EXPECT_EQ(sent[SETTING_COUNT], Store);
    EXPECT_EQ(sent[SETTING_COUNT + 1], Read_Back);
    Device_Reports(From_File);
    EXPECT_FALSE(form->Applying_Settings());
    EXPECT_EQ(form->Apply_Message(), "All settings applied and stored");
}

// Counting from 0, the first command goes at 0, the last at 11 and the store at 12, so the values
// cover the start, the middle, the last command, the store, and two Ticks after it.
INSTANTIATE_TEST_SUITE_P(Menu, Stray_Settings_Frame,
                         ::testing::Values(0, 1, 6, SETTING_COUNT - 1, SETTING_COUNT, SETTING_COUNT + 2),
                         [](const auto &info) { return "at_tick_" + std::to_string(info.param); });

TEST_F(Menu, SecondLoadStartsWithACleanResult)
{
    Connect();
    Device_Reports(Device_Now);
    form->Apply_Settings(From_File);
    Tick_Until_Asked_Back();
    Device_Settings device = From_File;
    // The device keeps its old current limit, so the first load ends with one setting not taken.
    device[0] = Device_Now[0];
    Device_Reports(device);
    ASSERT_TRUE(form->Apply_Message().startsWith("These settings did not take:"));

    form->Apply_Settings(From_File);
    const auto per_tick = Tick_Until_Asked_Back();
    // The second load is compared with what the device last reported. Soft start and fuse type
    // already match the file, which leaves the current limit alone to send.
    ASSERT_EQ(per_tick.front(), std::vector<Bytes>{File_Commands[0]}) << "only the one that did not take";
    Device_Reports(From_File);
    EXPECT_EQ(form->Apply_Message(), "All settings applied and stored");
}

TEST_F(Menu, LoadWithoutChangesSaysSoWithoutATable)
{
    Connect();
    Device_Reports(Device_Now);
    QTemporaryDir dir;
    const QString path = dir.filePath("booster.json");
    Settings_File file;
    file.settings = Device_Now;
    file.saved = std::chrono::system_clock::now();
    std::string error;
    ASSERT_TRUE(Write_Settings_File(path.toStdString(), file, error));
    // Starts as true, so the false expected below shows that the dialog was really looked at.
    bool table = true;
    QString said;
    With_Dialogs([&] { form->Load_Settings_Action->trigger(); },
                 {Choose_File(path), [&](QWidget *w) {
                      table = w->findChild<QTableWidget *>() != nullptr;
                      for (const QLabel *label : w->findChildren<QLabel *>())
                          said += label->text();
                      static_cast<QDialog *>(w)->reject();
                  }});
    EXPECT_FALSE(table);
    EXPECT_TRUE(said.contains("No setting changes")) << said.toStdString();
}

TEST_F(Menu, AboutShowsTheVersionBesideTheRevision)
{
    QString text;
    With_Dialogs([&] { form->About_Action->trigger(); }, {Read_Message(text)});
    EXPECT_TRUE(text.contains(QStringLiteral("Version %1, revision %2").arg(DORIRIVI_VERSION, Program_Revision)))
        << text.toStdString();
}

// A status frame that is not whole is counted where a person can find it.
TEST_F(Menu, AboutCountsTheStatusFramesThatWereNotWhole)
{
    Connect();
    // The count belongs to the program rather than to this form, and earlier tests may have raised
    // it. Only the increase by one can be checked.
    const uint32_t before = Session::Malformed_Status_Count();
    Put_Rx({0xFD, 0x11, 0, RSP_STATUS, 253, 17, 8, 13, 2, 4, 0, 5, 0, 3, 0xFE});
    Tick();
    QString text;
    With_Dialogs([&] { form->About_Action->trigger(); }, {Read_Message(text)});
    EXPECT_TRUE(text.contains(QStringLiteral("Status frames not whole (shown, not recorded): %1").arg(before + 1)))
        << text.toStdString();
}

} // namespace
