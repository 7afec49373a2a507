// Opening a port that someone else may hold: UUCP lock files, holders found
// through /proc, flock, a user without the right to the device, and the lock
// file gone however the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Comm_Port/comm.h"
#include "platform/port_lock.h"
#include "platform/serial_port.h"
#include "tests/ports/port_fixtures.h"

namespace {

std::string Read_File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? bytes.str() : std::string();
}

bool Exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

// How many of this process's descriptors are open on the device rdev.
int Descriptors_Of(dev_t rdev)
{
    int count = 0;
    DIR *fds = ::opendir("/proc/self/fd");
    while (const dirent *entry = fds ? ::readdir(fds) : nullptr) {
        struct stat target;
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && ::stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
            target.st_rdev == rdev)
            ++count;
    }
    if (fds)
        ::closedir(fds);
    return count;
}

void Write_File(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Lock_Text(pid_t pid)
{
    char text[12];
    Port_Lock_Text(pid, text);
    return text;
}

class Temporary_Folder {
public:
    Temporary_Folder()
    {
        char name[] = "/tmp/port-lock-XXXXXX";
        if (!::mkdtemp(name))
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~Temporary_Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

// ---- the lock file itself

TEST(Lock_File, HoldsThePidInTenCharactersAndANewline)
{
    char text[12];
    EXPECT_EQ(Port_Lock_Text(1230, text), 11);
    EXPECT_EQ(std::string(text), "      1230\n");
    EXPECT_EQ(Port_Lock_Text(4194304, text), 11);
    EXPECT_EQ(std::string(text), "   4194304\n");
}

TEST(Lock_File, TakenLockIsOursByteForByteAndReleaseRemovesIt)
{
    Temporary_Folder folder;
    char lock_path[PATH_MAX];
    Port_Holder holder;
    ASSERT_EQ(Port_Lock_Take(folder.Path().c_str(), "/dev/ttyUSB0", lock_path, sizeof lock_path, holder), 1);
    EXPECT_EQ(std::string(lock_path), folder.Path() + "/LCK..ttyUSB0");
    char expected[16];
    std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(Read_File(lock_path), std::string(expected));
    struct stat info;
    ASSERT_EQ(::stat(lock_path, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "others must be able to read whose lock it is";
    // Nothing else is left in the folder: the lock was written under a name
    // of its own first.
    EXPECT_EQ(std::system(("test $(ls -A '" + folder.Path() + "' | wc -l) -eq 1").c_str()), 0);
    Port_Lock_Release(lock_path);
    EXPECT_FALSE(Exists(lock_path));
}

TEST(Lock_File, FolderThatCannotBeWrittenMeansNoLockFile)
{
    char lock_path[PATH_MAX] = "x";
    Port_Holder holder;
    EXPECT_EQ(Port_Lock_Take("/nonexistent-lock-folder", "/dev/ttyUSB0", lock_path, sizeof lock_path, holder), 1);
    EXPECT_STREQ(lock_path, "");
}

struct Lock_Name_Case {
    const char *device, *name;
    friend void PrintTo(const Lock_Name_Case &c, std::ostream *os) { *os << c.device; }
};

class Lock_Name : public ::testing::TestWithParam<Lock_Name_Case> {};

TEST_P(Lock_Name, IsTheDeviceBelowDev)
{
    char name[64];
    ASSERT_EQ(Port_Lock_Name(GetParam().device, name, sizeof name), 1);
    EXPECT_STREQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Ports, Lock_Name,
                         ::testing::Values(Lock_Name_Case{"/dev/ttyUSB0", "LCK..ttyUSB0"},
                                           Lock_Name_Case{"/dev/ttyACM1", "LCK..ttyACM1"},
                                           Lock_Name_Case{"/dev/pts/3", "LCK..pts_3"},
                                           Lock_Name_Case{"/tmp/links/ttyFAKE", "LCK..ttyFAKE"}));

// What another program (or none) left in the lock's place.
struct Found_Lock_Case {
    const char *name;
    std::function<std::string(pid_t live)> contents;
    bool busy;
    friend void PrintTo(const Found_Lock_Case &c, std::ostream *os) { *os << c.name; }
};

class Found_Lock : public ::testing::TestWithParam<Found_Lock_Case> {};

TEST_P(Found_Lock, LiveLockIsBusyAndNamedOtherLocksAreRemoved)
{
    Temporary_Folder folder;
    Holder_Process live("/dev/null", Holder_Process::OPEN, -1);
    const std::string path = folder.Path() + "/LCK..ttyUSB0";
    const std::string contents = GetParam().contents(live.Pid());
    Write_File(path, contents);

    Port_Holder holder;
    EXPECT_EQ(Port_Lock_Check(folder.Path().c_str(), "/dev/ttyUSB0", holder), GetParam().busy ? 1 : 0);
    char lock_path[PATH_MAX];
    const int32_t taken = Port_Lock_Take(folder.Path().c_str(), "/dev/ttyUSB0", lock_path, sizeof lock_path, holder);
    if (GetParam().busy) {
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(holder.pid, live.Pid());
        EXPECT_EQ(std::string(holder.name), Command_Name(live.Pid()));
        EXPECT_EQ(Read_File(path), contents) << "a live lock is left alone";
    } else {
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(Read_File(path), Lock_Text(::getpid())) << "the stale lock is replaced by ours";
        Port_Lock_Release(lock_path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Found_Lock,
    ::testing::Values(
        Found_Lock_Case{"of_a_live_process", [](pid_t live) { return Lock_Text(live); }, true},
        Found_Lock_Case{"of_a_live_process_without_padding",
                        [](pid_t live) { return std::to_string(live) + "\n"; }, true},
        Found_Lock_Case{"of_a_process_that_is_gone", [](pid_t) { return Lock_Text(Dead_Pid()); }, false},
        Found_Lock_Case{"naming_no_process", [](pid_t) { return std::string("garbage\n"); }, false},
        Found_Lock_Case{"empty", [](pid_t) { return std::string(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Serial_Open with the system's lock folder

class Port_Open : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Port_Lock_Folder();
        if (!folder || ::access(folder, W_OK) != 0)
            GTEST_SKIP() << "no lock folder this user can write";
        char name[64];
        Port_Lock_Name(pty.Path().c_str(), name, sizeof name);
        lock = std::string(folder) + "/" + name;
        ::unlink(lock.c_str());
    }
    void TearDown() override
    {
        if (!lock.empty())
            ::unlink(lock.c_str());
    }

    Port_Error error;
    Pty_Pair pty;
    const char *folder = nullptr;
    std::string lock;
};

TEST_F(Port_Open, OpenTakesTheLockAndCloseRemovesIt)
{
    const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
    ASSERT_NE(port, SERIAL_INVALID) << error.text;
    EXPECT_EQ(Read_File(lock), Lock_Text(::getpid()));
    Serial_Close(port);
    EXPECT_FALSE(Exists(lock));
}

TEST_F(Port_Open, ThroughASymlinkTheLockIsTheDevices)
{
    Temporary_Folder links;
    const std::string link = links.Path() + "/cable";
    ASSERT_EQ(::symlink(pty.Path().c_str(), link.c_str()), 0);
    const Serial_Handle port = Serial_Open(link.c_str(), error);
    ASSERT_NE(port, SERIAL_INVALID) << error.text;
    EXPECT_TRUE(Exists(lock));
    Serial_Close(port);
}

TEST_F(Port_Open, StaleLockIsReplaced)
{
    Write_File(lock, Lock_Text(Dead_Pid()));
    const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
    ASSERT_NE(port, SERIAL_INVALID) << error.text;
    EXPECT_EQ(Read_File(lock), Lock_Text(::getpid()));
    Serial_Close(port);
}

TEST_F(Port_Open, TheDevicesOwnEndIsNoHolder)
{
    // Like the simulator: master and slave both open in one process.
    Holder_Process device_end(pty.Path(), Holder_Process::WITH_MASTER, pty.Master());
    const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
    EXPECT_NE(port, SERIAL_INVALID) << error.text;
    if (port != SERIAL_INVALID)
        Serial_Close(port);
}

struct Busy_Case {
    const char *name;
    Holder_Process::Hold hold;
    bool lock_file;    // the holder also wrote a lock file
    bool named;        // the error names the holder
    friend void PrintTo(const Busy_Case &c, std::ostream *os) { *os << c.name; }
};

class Busy_Port : public Port_Open, public ::testing::WithParamInterface<Busy_Case> {};

TEST_P(Busy_Port, IsRefusedNamingTheHolderWhereKnown)
{
    const Busy_Case &c = GetParam();
    std::unique_ptr<Holder_Process> other;
    int own_hold = -1;
    if (c.hold == Holder_Process::SHARED_FLOCK) {
        // Our own descriptor: only the flock can tell.
        own_hold = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_EQ(::flock(own_hold, LOCK_SH | LOCK_NB), 0);
    } else {
        other = std::make_unique<Holder_Process>(c.lock_file ? "/dev/null" : pty.Path(), c.hold, pty.Master());
    }
    if (c.lock_file)
        Write_File(lock, Lock_Text(other->Pid()));

    EXPECT_EQ(Serial_Open(pty.Path().c_str(), error), SERIAL_INVALID);
    EXPECT_EQ(error.kind, Port_Error_Kind::BUSY);
    if (c.named) {
        EXPECT_EQ(error.holder_pid, other->Pid());
        EXPECT_EQ(std::string(error.text),
                  "busy (" + Command_Name(other->Pid()) + ", PID " + std::to_string(other->Pid()) + ")");
    } else {
        EXPECT_EQ(error.holder_pid, 0);
        EXPECT_STREQ(error.text, "busy");
    }
    if (c.lock_file)
        EXPECT_EQ(Read_File(lock), Lock_Text(other->Pid())) << "another's lock is left alone";
    else
        EXPECT_FALSE(Exists(lock)) << "a refused open leaves no lock behind";
    if (own_hold >= 0)
        ::close(own_hold);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Busy_Port,
    ::testing::Values(Busy_Case{"live_lock_file", Holder_Process::OPEN, true, true},
                      Busy_Case{"holder_without_lock_found_in_proc", Holder_Process::OPEN, false, true},
                      Busy_Case{"holder_with_shared_flock", Holder_Process::SHARED_FLOCK, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Another program locks the port between our busy check and our lock take:
// the open fails as busy, naming it, and holds nothing of the device.
TEST_F(Port_Open, LockTakenMeanwhileIsBusyAndLeavesNothingOpen)
{
    static Holder_Process *other;
    static std::string racing_lock;
    Holder_Process holder("/dev/null", Holder_Process::OPEN, -1);
    other = &holder;
    racing_lock = lock;
    Serial_Open_Before_Lock = [](const char *) { Write_File(racing_lock, Lock_Text(other->Pid())); };
    const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
    Serial_Open_Before_Lock = nullptr;

    EXPECT_EQ(port, SERIAL_INVALID);
    EXPECT_EQ(error.kind, Port_Error_Kind::BUSY);
    EXPECT_EQ(error.holder_pid, holder.Pid());
    EXPECT_EQ(Read_File(lock), Lock_Text(holder.Pid())) << "another's lock is left alone";
    struct stat device;
    ASSERT_EQ(::stat(pty.Path().c_str(), &device), 0);
    EXPECT_EQ(Descriptors_Of(device.st_rdev), 0);
    const int probe = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "a flock of ours is left on the device";
    ::close(probe);
}

// A lock whose owner we may not signal (EPERM: another user's process) is
// as live as any: checked as a user that is not root, against root's holder.
TEST_F(Port_Open, LockOfAnotherUsersLiveProcessIsBusyAndNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hold a lock that another user may not signal";
    std::string skip;
    const passwd *user = Unprivileged_User(skip);
    if (!user)
        GTEST_SKIP() << "no user that is not root: " << skip;
    Holder_Process holder("/dev/null", Holder_Process::OPEN, -1);
    Write_File(lock, Lock_Text(holder.Pid()));
    ASSERT_EQ(::chmod(pty.Path().c_str(), 0666), 0);

    const std::string reply = Run_In_Child(user, [&] {
        Port_Error seen;
        const Serial_Handle port = Serial_Open(pty.Path().c_str(), seen);
        return port == SERIAL_INVALID ? std::string(seen.text) : std::string("opened");
    });
    EXPECT_EQ(reply, "busy (" + Command_Name(holder.Pid()) + ", PID " + std::to_string(holder.Pid()) + ")");
    EXPECT_EQ(Read_File(lock), Lock_Text(holder.Pid())) << "a live lock is left alone";
}

// However the program ends, no live lock of ours stays behind.
TEST_F(Port_Open, LockIsGoneWhenTheProgramExitsWithThePortOpen)
{
    const pid_t child = ::fork();
    if (child == 0)
        std::exit(Comm_Open(pty.Path().c_str()) == 1 && Exists(lock) ? 0 : 1); // the channel closes at exit
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not open the port";
    EXPECT_FALSE(Exists(lock));
}

TEST_F(Port_Open, LockOfAKilledProgramIsTakenOver)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const char c = Comm_Open(pty.Path().c_str()) == 1 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(Read_File(lock), Lock_Text(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
    ASSERT_NE(port, SERIAL_INVALID) << error.text;
    EXPECT_EQ(Read_File(lock), Lock_Text(::getpid()));
    Serial_Close(port);
}

// ---- reasons that are not about other programs

struct Reason_Case {
    const char *name;
    const char *port;
    Port_Error_Kind kind;
    const char *text;
    friend void PrintTo(const Reason_Case &c, std::ostream *os) { *os << c.name; }
};

class Open_Reason : public ::testing::TestWithParam<Reason_Case> {};

TEST_P(Open_Reason, SaysWhy)
{
    Port_Error error;
    EXPECT_EQ(Serial_Open(GetParam().port, error), SERIAL_INVALID);
    EXPECT_EQ(error.kind, GetParam().kind);
    EXPECT_STREQ(error.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Open_Reason,
    ::testing::Values(Reason_Case{"no_such_device", "/dev/ttyUSB-not-there", Port_Error_Kind::NOT_FOUND, "no such device"},
                      Reason_Case{"not_a_terminal", "/dev/null", Port_Error_Kind::NOT_A_TERMINAL, "not a terminal"},
                      Reason_Case{"none", "NONE", Port_Error_Kind::NO_PORT, "no such port"},
                      Reason_Case{"device_name_without_path", "ttyUSB0", Port_Error_Kind::NO_PORT,
                                  "no such port"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Open_Reason_As_User, PermissionDeniedForAUserOutsideTheDevicesGroup)
{
    Pty_Pair pty;
    std::string skip;
    const std::string reply = Shut_Out_Of(pty.Path(), [&] {
        Port_Error error;
        const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
        return std::string(1, port == SERIAL_INVALID ? static_cast<char>(error.kind) : 'o') + error.text;
    }, skip);
    if (!skip.empty())
        GTEST_SKIP() << "no user that is not root: " << skip;
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], static_cast<char>(Port_Error_Kind::PERMISSION)) << reply;
    EXPECT_EQ(reply.substr(1), "permission denied");
}

TEST(Device_Path, PathsAreTakenAsTheyAre)
{
    char path[64];
    ASSERT_EQ(Serial_Device_Path("/dev/serial/by-id/usb-FTDI_x-if00-port0", path, sizeof path), 1);
    EXPECT_STREQ(path, "/dev/serial/by-id/usb-FTDI_x-if00-port0");
    EXPECT_EQ(Serial_Device_Path("/dev/a-path-longer-than-the-room-we-give-it-here-for-sure", path, 16), 0);
}

} // namespace
