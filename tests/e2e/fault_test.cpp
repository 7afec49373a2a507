// The program under line faults: a device that hangs up and comes back, a
// flood of noise, a port held by another program.
#include "tests/e2e/program_process.h"
#include "tests/comm/pty_fixture.h"
#include "tests/e2e/wire.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// CPU seconds a process has used (user + system).
double Cpu_Seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// COM3 as a symlink, the way udev names an adapter: it can be pointed at a
// new device while the program runs.
class Com3_Link {
public:
    Com3_Link() : dir_(fs::temp_directory_path() / ("doririvi-e2e-" + std::to_string(::getpid())))
    {
        fs::create_directories(dir_);
        ::setenv("DORIRIVI_COM3", Path().c_str(), 1);
    }
    ~Com3_Link() { fs::remove_all(dir_); }
    std::string Path() const { return (dir_ / "com3").string(); }
    void Point_At(const std::string &device)
    {
        const fs::path next = dir_ / "com3.next";
        fs::remove(next);
        fs::create_symlink(device, next);
        fs::rename(next, Path());
    }

private:
    fs::path dir_;
};

void Answer_Connect(Pty_Device &device, Wire_Reader &wire, Program_Process &program)
{
    ASSERT_EQ(program.Command("click"), "ok");
    Request r = wire.Next();
    if (r.Letter() == 'A') // after a lost link the pacing may still run: poll first
        r = wire.Next();
    ASSERT_EQ(r.Letter(), 'R');
    device.Send(Status_Frame(0x11, {1, 12, 2, 13, 3, 4, 4, 5, 5, 6}));
    ASSERT_TRUE(program.Wait_For("edit1", "12.1", 3000));
}

TEST(Faults, Device_Hangs_Up_Link_Is_Lost_Without_Spinning_And_Comes_Back)
{
    Com3_Link com3;
    auto first = std::make_unique<Pty_Device>(7);
    com3.Point_At(first->Slave_Path());
    Program_Process program({first->Master(), first->Slave()});
    auto first_wire = std::make_unique<Wire_Reader>(first->Master());
    Answer_Connect(*first, *first_wire, program);

    first_wire.reset();
    first->Hang_Up();
    const double cpu_before = Cpu_Seconds(program.Pid());
    const auto hung_at = steady_clock::now();
    ASSERT_TRUE(program.Wait_For("button", "Connect", 10000)) << "the watchdog must declare the link lost";
    const double wall = duration<double>(steady_clock::now() - hung_at).count();
    // A worker spinning on the hung-up port would burn a whole core. The
    // hang-up now ends the link at once, so the wait can be a few ms: the
    // CPU is judged over at least a second.
    EXPECT_LT(Cpu_Seconds(program.Pid()) - cpu_before, 0.25 * std::max(wall, 1.0));
    EXPECT_EQ(program.State()["label21"], "");
    first.reset();

    Pty_Device second(8);
    com3.Point_At(second.Slave_Path());
    Wire_Reader second_wire(second.Master());
    Answer_Connect(second, second_wire, program);
    EXPECT_EQ(program.State()["label21"], "Connected");
}

TEST(Faults, Noise_Flood_At_Line_Rate_Then_Valid_Frames_Are_Shown)
{
    Pty_Device device(3);
    Program_Process program({device.Master(), device.Slave()});
    Wire_Reader wire(device.Master());
    Answer_Connect(device, wire, program);

    // 10 s at 19200 baud: about 38 bytes every 20 ms, a status frame (led by
    // FE, which closes whatever the noise opened) every 200 ms.
    std::mt19937 random(7730);
    const auto end = steady_clock::now() + seconds(10);
    for (int step = 0; steady_clock::now() < end; ++step) {
        std::vector<uint8_t> noise(38);
        for (auto &b : noise)
            b = static_cast<uint8_t>(random());
        device.Send(noise);
        if (step % 10 == 0) {
            std::vector<uint8_t> frame = Status_Frame(0x11, {0, 13, 0, 13, 0, 1, 0, 2, 0, 3});
            frame.insert(frame.begin(), 0xFE);
            device.Send(frame);
        }
        ::usleep(20000);
        wire.Letters(0); // keep the program's output flowing
    }
    ASSERT_FALSE(program.State().empty()) << "the program must survive the flood";

    if (program.State()["button"] == "Connect") // the noise may have cost the link
        Answer_Connect(device, wire, program);
    bool shown = false;
    for (int i = 0; i < 25 && !shown; ++i) {
        device.Send(Status_Frame(0x15, {7, 12, 3, 14, 0, 1, 0, 2, 0, 3}));
        shown = program.Wait_For("edit1", "12.7", 200);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(program.State()["edit2"], "14.3");
}

TEST(Faults, Port_Held_By_Another_Program_Fails_And_Its_Line_Is_Left_Alone)
{
    Pty_Device device(3);
    // The other program: the port open, locked, exclusive, at its own speed.
    const int other = ::open(device.Slave_Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    termios line;
    ::tcgetattr(other, &line);
    ::cfsetspeed(&line, B9600);
    line.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &line), 0);
    ::tcgetattr(other, &line); // as the driver took it
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    const uint8_t pending[] = {'h', 'i'};
    ASSERT_EQ(::write(other, pending, 2), 2); // its output, not yet read by the device

    Program_Process program({device.Master(), device.Slave(), other});
    ASSERT_EQ(program.Command("click"), "ok");
    // The other program is this test, which holds the master too: its flock
    // is what makes the port busy.
    ASSERT_TRUE(program.Wait_For("label21", "Failed to Connect: busy", 3000));
    EXPECT_EQ(program.State()["button"], "Connect");

    termios after;
    ::tcgetattr(other, &after);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(after.c_cflag, line.c_cflag);
    EXPECT_EQ(after.c_iflag, line.c_iflag);
    EXPECT_EQ(after.c_lflag, line.c_lflag);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_TRUE(Port_Locked(device.Slave_Path()));
    // Its queued output is still there for the device, and nothing else.
    EXPECT_EQ(device.Receive(16, 300), (std::vector<uint8_t>{'h', 'i'}));
    ::close(other);
}

} // namespace
