// The port list as the operator meets it, on devices mocked with umockdev:
// the ports after COM9 with their descriptions, cables plugged in and out
// while the window runs, a connect over a mocked ttyUSB0, --port, the port
// remembered from the last connection, and the reason for a failed open.
// The real program entry runs each case, in this process, whose sysfs,
// /dev and uevents umockdev's preload library redirects to the test bed.

// GLib's headers name fields "signals", which Qt defines as a keyword.
#include <umockdev.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/link.h"
#include "tests/support/child_process.h"
#include "link/tick.h"
#include "platform/port_lock.h"
#include "tests/ports/port_fixtures.h"
#include "tests/support/stderr_capture.h"
#include "window/form.h"
#include "window/plain_tip.h"
#include "window/port_choice.h"
#include "window/program.h"

namespace {

const char CABLE_BY_ID[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";

struct Cable {
    const char *usb_port;  // "1-1": where it is plugged in
    const char *name;      // "ttyUSB0"
    const char *dev;       // "188:0"
    const char *vendor;    // as udev encodes it
    const char *model;
    const char *serial;
    const char *by_id;
};

const Cable FTDI = {"1-1", "ttyUSB0", "188:0", "FTDI", "FT232R\\x20USB\\x20UART", "A1B2C3", CABLE_BY_ID};
const Cable FTDI_REPLUGGED = {"1-2", "ttyUSB1", "188:1", "FTDI", "FT232R\\x20USB\\x20UART", "A1B2C3", CABLE_BY_ID};
const Cable ARDUINO = {"1-3", "ttyACM0", "166:0", "Arduino\\x20(www.arduino.cc)", "Uno", "7563",
                       "/dev/serial/by-id/usb-Arduino__www.arduino.cc__Uno_7563-if00"};

class Testbed {
public:
    Testbed() : bed_(umockdev_testbed_new()) {}
    ~Testbed() { g_object_unref(bed_); }

    // Plugs a cable in; with announce, udev tells the running program.
    std::string Plug(const Cable &cable, bool announce = false)
    {
        const std::string usb = std::string("/devices/pci0000:00/0000:00:14.0/usb1/") + cable.usb_port;
        const std::string tty = usb + "/" + cable.usb_port + ":1.0/" + cable.name + "/tty/" + cable.name;
        const std::string description =
            "P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n\n" +
            "P: " + usb + "/" + cable.usb_port + ":1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" +
            "P: " + tty + "\nN: " + cable.name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + cable.name +
            "\nA: dev=" + cable.dev + "\nE: ID_VENDOR_ENC=" + cable.vendor + "\nE: ID_MODEL_ENC=" + cable.model +
            "\nE: ID_SERIAL_SHORT=" + cable.serial + "\nE: DEVLINKS=" + cable.by_id +
            " /dev/serial/by-path/pci-0000:00:14.0-usb-0:" + cable.usb_port + ":1.0\n\n";
        Add(description);
        if (announce)
            umockdev_testbed_uevent(bed_, ("/sys" + tty).c_str(), "add");
        return "/sys" + tty;
    }

    // A USB cable whose tty says of itself only what properties (udev's
    // "E: KEY=value" lines) say.
    void Plug_Saying(const char *name, const char *dev, const std::string &properties)
    {
        const std::string usb = std::string("/devices/pci0000:00/0000:00:14.0/usb1/1-9");
        Add("P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n\n" + "P: " + usb +
            "/1-9:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" + "P: " + usb + "/1-9:1.0/" + name + "/tty/" +
            name + "\nN: " + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + name + "\nA: dev=" + dev + "\n" +
            properties + "\n");
    }

    void Unplug(const std::string &syspath)
    {
        umockdev_testbed_uevent(bed_, syspath.c_str(), "remove");
        umockdev_testbed_remove_device(bed_, syspath.c_str());
    }

    // What a machine has besides cables: a real UART, a ttyS node for a UART
    // that is not there, and a virtual console.
    void Add_Machine_Ttys()
    {
        Add("P: /devices/pnp0/00:00\nE: SUBSYSTEM=pnp\n\n"
            "P: /devices/pnp0/00:00/tty/ttyS0\nN: ttyS0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS0\nA: dev=4:64\n"
            "A: type=4\n\n"
            "P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n\n"
            "P: /devices/platform/serial8250/tty/ttyS1\nN: ttyS1\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS1\n"
            "A: dev=4:65\nA: type=0\n\n"
            "P: /devices/virtual/tty/tty0\nN: tty0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/tty0\nA: dev=4:0\n\n");
    }

    // The device's end of the mocked cable.
    int Far_End(const char *devnode) { return umockdev_testbed_get_dev_fd(bed_, devnode); }

private:
    void Add(const std::string &description)
    {
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(bed_, description.c_str(), &error)) {
            ADD_FAILURE() << "umockdev: " << (error ? error->message : "?");
            g_clear_error(&error);
        }
    }

    UMockdevTestbed *bed_;
};

void Set_Remembered(const QString &port)
{
    QSettings settings(QStringLiteral("doririvi-manager"), QStringLiteral("doririvi-manager"));
    if (port.isEmpty())
        settings.remove(QStringLiteral("port"));
    else
        settings.setValue(QStringLiteral("port"), port);
    settings.sync();
}

QString Remembered()
{
    const QSettings settings(QStringLiteral("doririvi-manager"), QStringLiteral("doririvi-manager"));
    return settings.value(QStringLiteral("port")).toString();
}

// The real program entry with these arguments; body runs in its event loop
// with the window shown and the Ticks stopped (a test drives them), then
// the window closes as the operator would close it.
void Run_Program(const std::vector<std::string> &arguments, const std::function<void(TForm1 &)> &body)
{
    std::vector<std::string> words{"doririvi-manager"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    Program_Entry(argc, argv.data(), [&body](TForm1 &form) {
        QTimer::singleShot(0, &form, [&form, &body] {
            form.Timer1->stop();
            body(form);
            form.close();
        });
    });
}

QStringList Items_From_Eleventh(const Drop_Down *box, int role)
{
    QStringList items;
    for (int i = FIRST_FOUND_ITEM; i < box->count(); ++i)
        items << box->itemData(i, role).toString();
    return items;
}

// Everything the far end receives, up to count bytes or until it is quiet.
std::vector<uint8_t> Far_Read(int fd, size_t count)
{
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            break;
        uint8_t chunk[64];
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

class Ports : public ::testing::Test {
protected:
    void SetUp() override { Set_Remembered(QString()); }
    Testbed bed;
};

// ---- the list

TEST_F(Ports, CablesAndRealUartsFollowComNineWithWhatTheyAre)
{
    bed.Add_Machine_Ttys();
    bed.Plug(FTDI);
    bed.Plug(ARDUINO);
    Run_Program({}, [](TForm1 &form) {
        const Drop_Down *box = form.ComboBox1;
        for (int i = 0; i < FIRST_FOUND_ITEM; ++i)
            EXPECT_EQ(box->itemText(i), QLatin1String(Port_Names[i]));
        EXPECT_EQ(Items_From_Eleventh(box, Qt::DisplayRole), (QStringList{"ttyACM0", "ttyS0", "ttyUSB0"}))
            << "no phantom ttyS1, no virtual tty0";
        EXPECT_EQ(Items_From_Eleventh(box, Drop_Down::LIST_TEXT_ROLE),
                  (QStringList{"ttyACM0 \u2014 Arduino (www.arduino.cc) Uno", "ttyS0", "ttyUSB0 \u2014 FTDI FT232R USB UART"}));
        EXPECT_EQ(Tip_Text(box->itemData(12, Qt::ToolTipRole).toString()), QLatin1String(CABLE_BY_ID));
        EXPECT_EQ(box->currentText(), "COM3");
        // The open list is as wide as its widest line, wider than the box.
        EXPECT_GT(box->view()->minimumWidth(), box->width());
    });
}

// Vendor and model strings padded with blanks, from each place udev keeps
// them, are listed without the padding.
struct Padding_Case {
    const char *name;
    const char *properties;
    friend void PrintTo(const Padding_Case &c, std::ostream *os) { *os << c.name; }
};

class Padded_Names : public Ports, public ::testing::WithParamInterface<Padding_Case> {};

TEST_P(Padded_Names, AreListedWithoutThePadding)
{
    bed.Plug_Saying("ttyUSB7", "188:7", GetParam().properties);
    std::vector<std::string> described;
    for (const Port_Info &port : List_Serial_Ports())
        if (port.name == "ttyUSB7")
            described.push_back(port.description);
    EXPECT_EQ(described, std::vector<std::string>{"FTDI FT232R USB UART"});
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Padded_Names,
    ::testing::Values(
        Padding_Case{"encoded", "E: ID_VENDOR_ENC=\\x20FTDI\\x20\\x20\\x20\nE: ID_MODEL_ENC=FT232R\\x20USB\\x20UART\\x20\\x20\n"},
        Padding_Case{"from_the_database", "E: ID_VENDOR_FROM_DATABASE=  FTDI \nE: ID_MODEL_FROM_DATABASE= FT232R USB UART   \n"},
        Padding_Case{"plain_with_blanks_as_underscores", "E: ID_VENDOR=FTDI___\nE: ID_MODEL=_FT232R_USB_UART__\n"},
        // Nothing but blanks: the next source is asked.
        Padding_Case{"encoded_blank_then_plain",
                     "E: ID_VENDOR_ENC=\\x20\\x20\nE: ID_VENDOR=FTDI\nE: ID_MODEL_ENC=FT232R\\x20USB\\x20UART\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Ports, TheChosenCableIsFollowedThroughUnplugAndReplugUnderANewName)
{
    const std::string first = bed.Plug(FTDI);
    Run_Program({}, [&](TForm1 &form) {
        Drop_Down *box = form.ComboBox1;
        ASSERT_EQ(box->count(), FIRST_FOUND_ITEM + 1);
        box->setCurrentIndex(FIRST_FOUND_ITEM);
        EXPECT_EQ(Tip_Text(box->toolTip()), QLatin1String(CABLE_BY_ID));

        bed.Plug(ARDUINO, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->count() == FIRST_FOUND_ITEM + 2; }, 5000));
        EXPECT_EQ(box->currentText(), "ttyUSB0") << "a new cable does not move the choice";

        bed.Unplug(first);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return box->itemData(box->currentIndex(), PORT_STATE_ROLE).toInt() == PORT_ABSENT; }, 5000));
        EXPECT_EQ(box->currentText(), "ttyUSB0");
        EXPECT_TRUE(box->itemData(box->currentIndex(), Drop_Down::LIST_TEXT_ROLE).toString().endsWith("(absent)"));

        const std::string second = bed.Plug(FTDI_REPLUGGED, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == "ttyUSB1"; }, 5000));
        EXPECT_EQ(Items_From_Eleventh(box, Qt::DisplayRole), (QStringList{"ttyACM0", "ttyUSB1"}))
            << "the absent entry gave way to the cable itself";

        // Gone again, then the operator picks another port: the absent one goes.
        bed.Unplug(second);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return box->itemData(box->currentIndex(), PORT_STATE_ROLE).toInt() == PORT_ABSENT; }, 5000));
        box->setCurrentIndex(FIRST_FOUND_ITEM);
        emit box->activated(FIRST_FOUND_ITEM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->count() == FIRST_FOUND_ITEM + 1; }, 5000));
        EXPECT_EQ(box->currentText(), "ttyACM0");
    });
}

// ---- a connection over the mocked cable

TEST_F(Ports, ConnectToTheMockedCableSendsReadSettingsThenPolls)
{
    bed.Plug(FTDI);
    const int far = bed.Far_End("/dev/ttyUSB0");
    ASSERT_GE(far, 0);
    Run_Program({"--port", "ttyUSB0"}, [&](TForm1 &form) {
        ASSERT_EQ(form.ComboBox1->currentText(), "ttyUSB0");
        Link_Connect_Click();
        Link_Tick(); // the open; the poll queued before it is emptied out
        ASSERT_EQ(form.Label21->text(), "Connected");
        Link_Tick(); // 'R'
        EXPECT_EQ(Far_Read(far, 5), (std::vector<uint8_t>{0xFD, 0x00, 0x00, 'R', 0xFE}));
        for (int tick = 0; tick < static_cast<int>(PACE_READ_SETTINGS_TICKS); ++tick)
            Link_Tick();
        EXPECT_EQ(Far_Read(far, 5), (std::vector<uint8_t>{0xFD, 0x00, 0x00, 'A', 0xFE}));
        EXPECT_EQ(Remembered(), QLatin1String(CABLE_BY_ID)) << "the cable is remembered, not its name";
    });
}

// Reconnect Automatically: the cable pulled while connected is tried again
// at once when udev says it is back, not at the end of the 5 s wait.
TEST_F(Ports, AReconnectTriesAtOnceWhenTheCableComesBack)
{
    const std::string cable = bed.Plug(FTDI);
    Run_Program({"--port", "ttyUSB0", "--connect", "--reconnect"}, [&](TForm1 &form) {
        form.Timer1Timer(); // the open
        ASSERT_EQ(form.Label21->text(), "Connected");
        Drop_Down *box = form.ComboBox1;
        bed.Unplug(cable);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return box->itemData(box->currentIndex(), PORT_STATE_ROLE).toInt() == PORT_ABSENT; }, 5000));
        for (uint32_t k = 0; k <= WATCHDOG_TICKS && Link.connected; ++k)
            form.Timer1Timer();
        ASSERT_FALSE(Link.connected);
        EXPECT_EQ(form.BitBtn1->text(), "Disconnect");
        EXPECT_EQ(form.Reconnect_Ticks_Left(), RECONNECT_FIRST_TICKS - 1);

        // The same cable, in another USB socket: a new name.
        bed.Plug(FTDI_REPLUGGED, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Reconnect_Ticks_Left() == 1; }, 5000));
        EXPECT_EQ(box->currentText(), "ttyUSB1");
        form.Timer1Timer(); // asks
        form.Timer1Timer(); // opens
        EXPECT_EQ(form.Label21->text(), "Connected");
        EXPECT_TRUE(Link.connected);
    });
}

// ---- the port chosen at start

struct Start_Case {
    const char *name;
    std::vector<std::string> arguments;
    const char *remembered;
    const char *chosen;
    friend void PrintTo(const Start_Case &c, std::ostream *os) { *os << c.name; }
};

class Start_Port : public Ports, public ::testing::WithParamInterface<Start_Case> {};

TEST_P(Start_Port, IsTheNamedThenTheRememberedThenCom3)
{
    bed.Plug(FTDI);
    Set_Remembered(QString::fromLatin1(GetParam().remembered));
    Run_Program(GetParam().arguments, [](TForm1 &form) {
        EXPECT_EQ(form.ComboBox1->currentText().toStdString(), GetParam().chosen);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Start_Port,
    ::testing::Values(
        Start_Case{"nothing_named_nothing_remembered", {}, "", "COM3"},
        Start_Case{"port_names_a_listed_device", {"--port", "ttyUSB0"}, "", "ttyUSB0"},
        Start_Case{"port_gives_the_path_of_a_listed_device", {"--port=/dev/ttyUSB0"}, "", "ttyUSB0"},
        Start_Case{"port_gives_the_by_id_link", {"--port", CABLE_BY_ID}, "", "ttyUSB0"},
        Start_Case{"port_names_a_com_port", {"--port", "COM5"}, "", "COM5"},
        Start_Case{"port_gives_a_path_not_listed", {"--port", "/tmp/doririvi-cable"}, "", "/tmp/doririvi-cable"},
        Start_Case{"port_wins_over_the_remembered", {"--port", "COM2"}, CABLE_BY_ID, "COM2"},
        Start_Case{"remembered_cable_present", {}, CABLE_BY_ID, "ttyUSB0"},
        Start_Case{"remembered_cable_absent", {}, "/dev/serial/by-id/usb-Gone_Cable_0-if00-port0", "COM3"},
        Start_Case{"remembered_com_port", {}, "COM7", "COM7"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- why an open failed

struct Reason_Case {
    const char *name;
    std::vector<std::string> arguments;
    int item; // -2: the item --port chose
    bool busy_lock; // another live process holds ttyUSB0's lock
    const char *label;
    const char *remedy_part;
    friend void PrintTo(const Reason_Case &c, std::ostream *os) { *os << c.name; }
};

class Failure_Reason : public Ports, public ::testing::WithParamInterface<Reason_Case> {};

TEST_P(Failure_Reason, ShowsInLabel21WithTheRemedyInItsTooltipAndOnStandardError)
{
    const Reason_Case &c = GetParam();
    bed.Plug(FTDI);
    std::unique_ptr<Holder_Process> other;
    std::string lock;
    std::string label = c.label;
    std::string line = c.label; // on standard error, in full
    if (c.busy_lock) {
        other = std::make_unique<Holder_Process>("/dev/null", Holder_Process::OPEN, -1);
        const char *folder = Port_Lock_Folder();
        if (!folder || ::access(folder, W_OK) != 0)
            GTEST_SKIP() << "no lock folder this user can write";
        // Named after the device behind /dev/ttyUSB0 (here umockdev's pty).
        char device[PATH_MAX], name[NAME_MAX];
        ASSERT_TRUE(Port_Device_Path("/dev/ttyUSB0", device, sizeof device));
        ASSERT_TRUE(Port_Lock_Name(device, name, sizeof name));
        lock = std::string(folder) + "/" + name;
        char text[12];
        Port_Lock_Text(other->Pid(), text);
        FILE *file = std::fopen(lock.c_str(), "w");
        std::fputs(text, file);
        std::fclose(file);
        const std::string holder = Command_Name(other->Pid()) + ", PID " + std::to_string(other->Pid()) + ")";
        line += holder;
    }
    Run_Program(c.arguments, [&](TForm1 &form) {
        if (c.item != -2)
            form.ComboBox1->setCurrentIndex(c.item);
        // A holder's name and PID too long for the room before Bevel7 leave
        // the reason standing alone ("Busy (…)"); how long they are depends
        // on the machine that runs the test.
        const int room = form.Bevel7->x() - 2 - form.Label21->x();
        if (c.busy_lock &&
            form.Label21->fontMetrics().horizontalAdvance(QString::fromStdString(line)) > room)
            label = "Busy (" + line.substr(line.find("busy (") + 6);
        Stderr_Capture caught;
        Link_Connect_Click();
        Link_Tick();
        EXPECT_EQ(form.Label21->text().toStdString(), label);
        EXPECT_EQ(form.BitBtn1->text(), "Connect");
        const std::string said = caught.Text();
        if (std::strlen(c.remedy_part) == 0) {
            EXPECT_EQ(form.Label21->toolTip(), "");
            EXPECT_EQ(said, "");
        } else {
            const std::string tip = Tip_Text(form.Label21->toolTip()).toStdString();
            EXPECT_NE(tip.find(c.remedy_part), std::string::npos) << tip;
            EXPECT_EQ(said, line + "\n");
        }
        // Within its frame, however long the reason.
        EXPECT_LE(form.Label21->geometry().right(), form.Bevel7->x());
    });
    if (!lock.empty())
        ::unlink(lock.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Failure_Reason,
    ::testing::Values(
        Reason_Case{"no_such_device", {"--port", "/dev/ttyUSB9"}, -2, false, "Failed to Connect: no such device",
                    "plug the cable in"},
        Reason_Case{"not_a_terminal", {"--port", "/dev/null"}, -2, false, "Failed to Connect: not a terminal",
                    "not a serial port"},
        Reason_Case{"busy", {"--port", "ttyUSB0"}, -2, true, "Failed to Connect: busy (",
                    "close that program"},
        Reason_Case{"none_chosen", {}, 0, false, "Failed to Connect: no such port", "Pick the port"},
        Reason_Case{"no_item_selected", {}, -1, false, "Failed to Connect", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// What to do about "permission denied" depends on who may open the device.
struct Permission_Case {
    const char *name;
    mode_t mode;
    const char *group; // the device's group; nullptr: as it is
    const char *remedy_part;
    friend void PrintTo(const Permission_Case &c, std::ostream *os) { *os << c.name; }
};

class Permission_Remedy : public Ports, public ::testing::WithParamInterface<Permission_Case> {};

TEST_P(Permission_Remedy, NamesTheGroupThatMayOpenTheDeviceOrSaysNoneMay)
{
    const Permission_Case &c = GetParam();
    if (::geteuid() != 0 && c.group)
        GTEST_SKIP() << "only root can give the device to another group";
    if (c.group && !::getgrnam(c.group))
        GTEST_SKIP() << "no group " << c.group;
    Pty_Pair pty;
    std::string skip;
    const std::string reply = Shut_Out_Of(pty.Path(), [&] {
        std::string shown;
        Run_Program({"--port", pty.Path()}, [&](TForm1 &form) {
            Link_Connect_Click();
            Link_Tick();
            shown = form.Label21->text().toStdString() + "\n" + Tip_Text(form.Label21->toolTip()).toStdString();
        });
        return shown;
    }, skip, c.mode, c.group);
    if (!skip.empty())
        GTEST_SKIP() << "no user that is not root: " << skip;
    EXPECT_EQ(reply.substr(0, reply.find('\n')), "Failed to Connect: permission denied");
    EXPECT_NE(reply.find(c.remedy_part), std::string::npos) << reply;
    if (std::string(c.remedy_part).find("adduser") == std::string::npos) {
        EXPECT_EQ(reply.find("adduser"), std::string::npos) << reply;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Permission_Remedy,
    ::testing::Values(
        Permission_Case{"group_dialout_may", 0660, "dialout", "sudo adduser $USER dialout"},
        Permission_Case{"group_plugdev_may", 0660, "plugdev", "sudo adduser $USER plugdev"},
        Permission_Case{"owner_only", 0600, nullptr, "no group may open it: a udev rule or the administrator"},
        // A pty's own mode: its group may write but not read.
        Permission_Case{"group_may_only_write", 0620, "tty", "no group may open it"}),
    [](const auto &info) { return std::string(info.param.name); });

// A connect that has nothing to open, after one that failed with a reason,
// says only "Failed to Connect": the old reason and remedy are gone.
TEST_F(Ports, PlainFailureAfterAFailureWithAReason)
{
    Run_Program({"--port", "/dev/null"}, [&](TForm1 &form) {
        Link_Connect_Click();
        Link_Tick();
        ASSERT_EQ(form.Label21->text(), "Failed to Connect: not a terminal");
        ASSERT_NE(form.Label21->toolTip(), "");
        form.ComboBox1->setCurrentIndex(-1);
        Stderr_Capture caught;
        Link_Connect_Click();
        Link_Tick();
        EXPECT_EQ(form.Label21->text(), "Failed to Connect");
        EXPECT_EQ(form.Label21->toolTip(), "");
        EXPECT_EQ(caught.Text(), "");
    });
}

// A logout or kill ends the program as a close of its window does: the port
// and its lock file are let go.
TEST_F(Ports, TerminatedProgramRemovesItsLock)
{
    Pty_Pair pty;
    const char *folder = Port_Lock_Folder();
    if (!folder || ::access(folder, W_OK) != 0)
        GTEST_SKIP() << "no lock folder this user can write";
    char name[NAME_MAX];
    ASSERT_TRUE(Port_Lock_Name(pty.Path().c_str(), name, sizeof name));
    const std::string lock = std::string(folder) + "/" + name;
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    Child_Process child([&] {
        ::close(answer[0]);
        std::vector<std::string> words{"doririvi-manager", "--port", pty.Path()};
        char *argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
        int argc = 3;
        return Program_Entry(argc, argv, [&](TForm1 &form) {
            QTimer::singleShot(0, &form, [&form, &answer] {
                Link_Connect_Click();
                Link_Tick();
                const char opened = form.Label21->text() == "Connected" ? 'y' : 'n';
                (void)!::write(answer[1], &opened, 1);
            });
        });
    });
    ::close(answer[1]);
    char opened = 0;
    ASSERT_EQ(::read(answer[0], &opened, 1), 1);
    ::close(answer[0]);
    EXPECT_EQ(opened, 'y');
    EXPECT_EQ(::access(lock.c_str(), F_OK), 0);
    child.Signal(SIGTERM);
    const int status = child.Wait();
    EXPECT_TRUE(child.End_Signal() == 0 && status == 0) << "status " << status;
    EXPECT_NE(::access(lock.c_str(), F_OK), 0) << "the lock file is left behind";
}

} // namespace

int main(int argc, char **argv)
{
    // umockdev's preload must be in place before the program starts; run
    // this binary again under it when it is not.
    const char *preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) {
        std::string value = std::string("libumockdev-preload.so.0") + (preload ? std::string(":") + preload : "");
        ::setenv("LD_PRELOAD", value.c_str(), 1);
        // A sanitizer's runtime would want to come first; it need not here.
        const char *asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror("port_window_tests: cannot run again under umockdev");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of this run only, never the user's.
    char config[] = "/tmp/port-window-config-XXXXXX";
    if (!::mkdtemp(config))
        return 1;
    ::chmod(config, 0755);
    ::setenv("XDG_CONFIG_HOME", config, 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::system((std::string("rm -rf '") + config + "'").c_str());
    return status;
}
