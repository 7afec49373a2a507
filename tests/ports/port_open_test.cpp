// Opening a port that someone else may hold: UUCP lock files, holders found
// through /proc, flock, a user without the right to the device, and the lock
// file gone however the program ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Comm_Port/comm.h"
#include "platform/port_list.h"
#include "platform/port_lock.h"
#include "platform/serial_port.h"
#include "tests/ports/port_fixtures.h"
#include "tests/support/child_process.h"

namespace {

std::string Read_File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? bytes.str() : std::string();
}

bool Exists(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Files_In(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *entries = ::opendir(folder.c_str());
    while (const dirent *entry = entries ? ::readdir(entries) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (entries)
        ::closedir(entries);
    std::sort(names.begin(), names.end());
    return names;
}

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
    ASSERT_EQ(Port_Lock_Take(folder.Path().c_str(), "/dev/ttyUSB0", lock_path, sizeof lock_path, holder),
              Port_Lock::TAKEN);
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
    EXPECT_EQ(Port_Lock_Take("/nonexistent-lock-folder", "/dev/ttyUSB0", lock_path, sizeof lock_path, holder),
              Port_Lock::TAKEN);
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
    bool kept_by_a_look; // a look leaves it (it may be our own)
    friend void PrintTo(const Found_Lock_Case &c, std::ostream *os) { *os << c.name; }
};

class Found_Lock : public ::testing::TestWithParam<Found_Lock_Case> {};

TEST_P(Found_Lock, LiveLockIsBusyAndNamedOtherLocksAreRemoved)
{
    const Found_Lock_Case &c = GetParam();
    Temporary_Folder folder;
    Holder_Process live("/dev/null", Holder_Process::OPEN, -1);
    const std::string path = folder.Path() + "/LCK..ttyUSB0";
    const std::string contents = c.contents(live.Pid());
    Write_File(path, contents);

    Port_Holder holder;
    EXPECT_EQ(Port_Lock_Check(folder.Path().c_str(), "/dev/ttyUSB0", holder),
              c.busy ? Port_Lock::HELD : Port_Lock::FREE);
    EXPECT_EQ(Exists(path), c.busy || c.kept_by_a_look);
    char lock_path[PATH_MAX];
    const Port_Lock taken = Port_Lock_Take(folder.Path().c_str(), "/dev/ttyUSB0", lock_path, sizeof lock_path, holder);
    if (c.busy) {
        EXPECT_EQ(taken, Port_Lock::HELD);
        EXPECT_EQ(holder.pid, live.Pid());
        EXPECT_EQ(std::string(holder.name), Command_Name(live.Pid()));
        EXPECT_EQ(Read_File(path), contents) << "a live lock is left alone";
    } else {
        EXPECT_EQ(taken, Port_Lock::TAKEN);
        EXPECT_EQ(Read_File(path), Lock_Text(::getpid())) << "the stale lock is replaced by ours";
        Port_Lock_Release(lock_path);
    }
    EXPECT_EQ(Files_In(folder.Path()), (std::vector<std::string>(c.busy ? 1 : 0, "LCK..ttyUSB0")))
        << "nothing of ours is left in the folder";
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Found_Lock,
    ::testing::Values(
        Found_Lock_Case{"of_a_live_process", [](pid_t live) { return Lock_Text(live); }, true, true},
        Found_Lock_Case{"of_a_live_process_without_padding",
                        [](pid_t live) { return std::to_string(live) + "\n"; }, true, true},
        Found_Lock_Case{"of_a_process_that_is_gone", [](pid_t) { return Lock_Text(Dead_Pid()); }, false, false},
        // A PID that was another's before: this process has not opened the
        // port, so a take replaces it; a look leaves it, as it may be ours.
        Found_Lock_Case{"of_this_process", [](pid_t) { return Lock_Text(::getpid()); }, false, true},
        Found_Lock_Case{"naming_no_process", [](pid_t) { return std::string("garbage\n"); }, false, false},
        Found_Lock_Case{"empty", [](pid_t) { return std::string(); }, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs body in a child that a hang cannot keep: one stuck for 10 s is
// killed and says nothing. A hang guard, not a time limit on the answer.
std::string Without_Hanging(const std::function<std::string()> &body)
{
    return Run_In_Child(nullptr, [&] {
        ::alarm(10);
        return body();
    });
}

// Things that can stand where a lock file goes, none of them a lock file.
struct Lock_Place_Case {
    const char *name;
    // Makes it at path (other files may go beside it, in folder).
    bool (*make)(const std::string &path, const std::string &folder);
    friend void PrintTo(const Lock_Place_Case &c, std::ostream *os) { *os << c.name; }
};

bool Make_Socket(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

const Lock_Place_Case LOCK_PLACES[] = {
    {"fifo", [](const std::string &path, const std::string &) { return ::mkfifo(path.c_str(), 0666) == 0; }},
    {"folder", [](const std::string &path, const std::string &) { return ::mkdir(path.c_str(), 0755) == 0; }},
    {"socket", [](const std::string &path, const std::string &) { return Make_Socket(path); }},
    {"symlink_to_a_fifo",
     [](const std::string &path, const std::string &folder) {
         return ::mkfifo((folder + "/pipe").c_str(), 0666) == 0 &&
                ::symlink((folder + "/pipe").c_str(), path.c_str()) == 0;
     }},
    {"symlink_to_a_stale_lock",
     [](const std::string &path, const std::string &folder) {
         Write_File(folder + "/elsewhere", Lock_Text(Dead_Pid()));
         return ::symlink((folder + "/elsewhere").c_str(), path.c_str()) == 0;
     }},
    {"dangling_symlink",
     [](const std::string &path, const std::string &) { return ::symlink("nowhere", path.c_str()) == 0; }},
    {"character_device",
     [](const std::string &path, const std::string &) {
         // Made only by root; elsewhere a link to one stands in.
         return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                ::symlink("/dev/null", path.c_str()) == 0;
     }},
};

std::string Lock_Place_Name(const ::testing::TestParamInfo<Lock_Place_Case> &info) { return info.param.name; }

// What a look and a take say, and whether the thing stayed as it was.
std::string Look_And_Take(const std::string &folder, const char *device, const std::string &path)
{
    struct stat before;
    if (::lstat(path.c_str(), &before) != 0)
        return "not made";
    Port_Holder holder;
    const Port_Lock looked = Port_Lock_Check(folder.c_str(), device, holder);
    char lock_path[PATH_MAX];
    const Port_Lock taken = Port_Lock_Take(folder.c_str(), device, lock_path, sizeof lock_path, holder);
    struct stat after;
    const bool kept = ::lstat(path.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
                      after.st_mode == before.st_mode;
    return "look " + std::to_string(static_cast<int>(looked)) + ", take " + std::to_string(static_cast<int>(taken)) +
           (kept ? ", left as it was" : ", changed");
}

class Lock_Place : public ::testing::TestWithParam<Lock_Place_Case> {};

// Nothing there is ever opened in a way that could wait, nor removed, nor
// taken for a lock that is free: the port is busy, at once.
TEST_P(Lock_Place, ThatHoldsNoLockFileIsBusyAtOnceAndLeftAlone)
{
    Temporary_Folder folder;
    const std::string path = folder.Path() + "/LCK..ttyUSB0";
    ASSERT_TRUE(GetParam().make(path, folder.Path()));
    const std::string expected = "look " + std::to_string(static_cast<int>(Port_Lock::NOT_A_FILE)) + ", take " +
                                 std::to_string(static_cast<int>(Port_Lock::NOT_A_FILE)) + ", left as it was";
    EXPECT_EQ(Without_Hanging([&] { return Look_And_Take(folder.Path(), "/dev/ttyUSB0", path); }), expected);
}

INSTANTIATE_TEST_SUITE_P(Ports, Lock_Place, ::testing::ValuesIn(LOCK_PLACES), Lock_Place_Name);

// Two programs find the same stale lock; the other clears it and takes the
// port before this one removes it. The other's fresh lock stays, and names
// it as the holder.
struct Meanwhile_Case {
    const char *name;
    bool other_takes; // else the other only clears the stale lock
    friend void PrintTo(const Meanwhile_Case &c, std::ostream *os) { *os << c.name; }
};

class Stale_Lock_Meanwhile : public ::testing::TestWithParam<Meanwhile_Case> {};

TEST_P(Stale_Lock_Meanwhile, IsRemovedOnlyWhenItIsStillTheOneFoundStale)
{
    static std::string path;
    static pid_t other_pid;
    static bool other_takes;
    static int hooked;
    Temporary_Folder folder;
    Holder_Process other("/dev/null", Holder_Process::OPEN, -1);
    path = folder.Path() + "/LCK..ttyUSB0";
    other_pid = other.Pid();
    other_takes = GetParam().other_takes;
    hooked = 0;
    Port_Lock_Before_Remove = [](const char *lock_path) {
        ++hooked;
        if (lock_path != path)
            return;
        // As another copy of this program does it: the stale file removed,
        // its own written beside and linked in.
        ::unlink(path.c_str());
        if (other_takes) {
            Write_File(path + ".other", Lock_Text(other_pid));
            (void)::link((path + ".other").c_str(), path.c_str());
            ::unlink((path + ".other").c_str());
        }
    };

    for (const bool take : {false, true}) {
        Write_File(path, Lock_Text(Dead_Pid()));
        Port_Holder holder;
        char lock_path[PATH_MAX] = "";
        const Port_Lock found = take ? Port_Lock_Take(folder.Path().c_str(), "/dev/ttyUSB0", lock_path,
                                                      sizeof lock_path, holder)
                                     : Port_Lock_Check(folder.Path().c_str(), "/dev/ttyUSB0", holder);
        SCOPED_TRACE(take ? "take" : "look");
        if (other_takes) {
            EXPECT_EQ(found, Port_Lock::HELD);
            EXPECT_EQ(holder.pid, other.Pid());
            EXPECT_EQ(Read_File(path), Lock_Text(other.Pid())) << "the other's lock is left where it was";
        } else if (take) {
            EXPECT_EQ(found, Port_Lock::TAKEN);
            EXPECT_EQ(Read_File(path), Lock_Text(::getpid()));
        } else {
            EXPECT_EQ(found, Port_Lock::FREE);
            EXPECT_FALSE(Exists(path));
        }
        if (take && found == Port_Lock::TAKEN)
            Port_Lock_Release(lock_path);
        ::unlink(path.c_str());
        EXPECT_EQ(Files_In(folder.Path()), std::vector<std::string>()) << "nothing moved aside is left";
    }
    Port_Lock_Before_Remove = nullptr;
    EXPECT_EQ(hooked, 2);
}

INSTANTIATE_TEST_SUITE_P(Ports, Stale_Lock_Meanwhile,
                         ::testing::Values(Meanwhile_Case{"another_program_takes_it", true},
                                           Meanwhile_Case{"another_program_only_clears_it", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Whatever stands at the names a temporary lock file once had (the PID and
// a count): the take neither waits on it, nor follows it, nor goes without
// a lock; and all of it is left as it was.
class Planted_Temporary : public ::testing::TestWithParam<Lock_Place_Case> {};

TEST_P(Planted_Temporary, IsNeitherUsedNorWaitedOn)
{
    Temporary_Folder folder;
    Temporary_Folder victim;
    const std::string reply = Without_Hanging([&] {
        // In the child: its own PID is the one the names were made of.
        for (int count = 0; count < 200; ++count) {
            const std::string name = folder.Path() + "/LTMP." + std::to_string(::getpid()) + "." + std::to_string(count);
            if (!GetParam().make(name, victim.Path()))
                return std::string("not made");
        }
        Port_Holder holder;
        char lock_path[PATH_MAX];
        const Port_Lock taken =
            Port_Lock_Take(folder.Path().c_str(), "/dev/ttyUSB0", lock_path, sizeof lock_path, holder);
        return std::string(taken == Port_Lock::TAKEN ? "taken" : "not taken") + " at " + lock_path + ": " +
               Read_File(folder.Path() + "/LCK..ttyUSB0");
    });
    // The child's lock, left behind by its _exit: its PID is in it.
    ASSERT_EQ(reply.rfind("taken at " + folder.Path() + "/LCK..ttyUSB0: ", 0), 0u) << reply;
    EXPECT_EQ(Files_In(folder.Path()).size(), 201u) << "200 planted, one lock, no temporary of ours";
    if (Exists(victim.Path() + "/notes")) {
        EXPECT_EQ(Read_File(victim.Path() + "/notes"), "notes\n") << "written through a symlink";
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, Planted_Temporary,
                         ::testing::Values(LOCK_PLACES[0], // fifo
                                           Lock_Place_Case{"symlink_to_a_file_elsewhere",
                                                           [](const std::string &path, const std::string &folder) {
                                                               Write_File(folder + "/notes", "notes\n");
                                                               return ::symlink((folder + "/notes").c_str(),
                                                                                path.c_str()) == 0;
                                                           }}),
                         Lock_Place_Name);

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

// The same things in the system's lock folder: the open is refused as
// busy, saying what is in the way, and leaves it there.
class Open_Lock_Place : public Port_Open, public ::testing::WithParamInterface<Lock_Place_Case> {};

TEST_P(Open_Lock_Place, IsBusyNamingTheLocksPlace)
{
    Temporary_Folder beside;
    ASSERT_TRUE(GetParam().make(lock, beside.Path()));
    const std::string reply = Without_Hanging([&] {
        Port_Error seen;
        const Serial_Handle port = Serial_Open(pty.Path().c_str(), seen);
        // The place goes with the reason, for the remedy to name.
        return port == SERIAL_INVALID && seen.kind == Port_Error_Kind::BUSY
                   ? std::string(seen.text) + "; " + seen.lock_path
                   : std::string("not refused as busy");
    });
    EXPECT_EQ(reply, "busy (a lock file that is not a file: " + lock + "); " + lock);
    EXPECT_TRUE(Exists(lock));
    int pid = -1;
    std::string name = "x";
    EXPECT_TRUE(Port_Held(pty.Path(), pid, name)) << "listed as busy";
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(name, "");
    ::rmdir(lock.c_str());
}

INSTANTIATE_TEST_SUITE_P(Ports, Open_Lock_Place, ::testing::ValuesIn(LOCK_PLACES), Lock_Place_Name);

// A lock naming this process: an earlier process that had our PID left it,
// or it is our own. Neither is another holder.
TEST_F(Port_Open, LockNamingThisProcessIsNoOtherHolder)
{
    Write_File(lock, Lock_Text(::getpid()));
    int pid = 0;
    std::string name;
    EXPECT_FALSE(Port_Held(pty.Path(), pid, name)) << "busy (" << name << ", PID " << pid << ")";
    const Serial_Handle port = Serial_Open(pty.Path().c_str(), error);
    ASSERT_NE(port, SERIAL_INVALID) << error.text;
    EXPECT_EQ(Read_File(lock), Lock_Text(::getpid()));
    // Our own port, listed while we hold it: not busy, and its lock stays.
    EXPECT_FALSE(Port_Held(pty.Path(), pid, name)) << "busy (" << name << ", PID " << pid << ")";
    EXPECT_EQ(Read_File(lock), Lock_Text(::getpid()));
    Serial_Close(port);
    EXPECT_FALSE(Exists(lock));
}

// A holder whose program name is longer than the 15 characters the kernel
// keeps as its command name.
class Long_Named_Holder {
public:
    // With device open, or with nothing but a lock file to tell of it;
    // argv0 empty: the program's path.
    Long_Named_Holder(const std::string &folder, const std::string &device, const std::string &argv0)
    {
        const std::string program = folder + "/" + PROGRAM;
        const char *sleep = ::access("/bin/sleep", X_OK) == 0 ? "/bin/sleep" : "/usr/bin/sleep";
        if (::symlink(sleep, program.c_str()) != 0)
            throw std::runtime_error("symlink failed");
        child_ = Start(program, device, argv0.empty() ? program : argv0);
        pid_ = child_->Pid();
        // Until the exec has given it its name in /proc, and its command
        // line, which the kernel sets up a little after the name.
        const auto started = [this] {
            return Command_Name(pid_) == std::string(PROGRAM).substr(0, 15) &&
                   !Read_File("/proc/" + std::to_string(pid_) + "/cmdline").empty();
        };
        for (int k = 0; k < 500 && !started(); ++k)
            ::usleep(10000);
        if (!started())
            throw std::runtime_error("the holder did not start");
    }
    Long_Named_Holder(const Long_Named_Holder &) = delete;
    Long_Named_Holder &operator=(const Long_Named_Holder &) = delete;

    static constexpr const char *PROGRAM = "a-holder-with-a-long-program-name";
    pid_t Pid() const { return pid_; }

private:
    // program as first, with device open (our own copy closed once it has
    // its) unless that is empty.
    static std::unique_ptr<Child_Process> Start(const std::string &program, const std::string &device,
                                                const std::string &first)
    {
        Child_Setup setup;
        setup.program = program;
        if (!device.empty()) {
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open " + device);
            setup.kept = {fd};
        }
        std::unique_ptr<Child_Process> child;
        try {
            child = std::make_unique<Child_Process>(std::vector<std::string>{first, "60"}, Child_Stream::Inherit(),
                                                    Child_Stream::Inherit(), setup);
        } catch (...) {
            for (int fd : setup.kept)
                ::close(fd);
            throw;
        }
        for (int fd : setup.kept)
            ::close(fd);
        return child;
    }

    std::unique_ptr<Child_Process> child_;
    pid_t pid_ = -1;
};

struct Holder_Name_Case {
    const char *name;
    bool lock_file; // else found in /proc
    const char *argv0; // "": the program's path
    const char *shown;
    friend void PrintTo(const Holder_Name_Case &c, std::ostream *os) { *os << c.name; }
};

class Holder_Name : public Port_Open, public ::testing::WithParamInterface<Holder_Name_Case> {};

TEST_P(Holder_Name, IsTheWholeProgramName)
{
    const Holder_Name_Case &c = GetParam();
    Temporary_Folder bin;
    Long_Named_Holder other(bin.Path(), c.lock_file ? "" : pty.Path(), c.argv0);
    if (c.lock_file)
        Write_File(lock, Lock_Text(other.Pid()));
    EXPECT_EQ(Serial_Open(pty.Path().c_str(), error), SERIAL_INVALID);
    EXPECT_EQ(std::string(error.text), "busy (" + std::string(c.shown) + ", PID " + std::to_string(other.Pid()) + ")");
    int pid = 0;
    std::string name;
    EXPECT_TRUE(Port_Held(pty.Path(), pid, name));
    EXPECT_EQ(name, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Holder_Name,
    ::testing::Values(
        Holder_Name_Case{"in_a_lock_file", true, "", "a-holder-with-a-long-program-name"},
        Holder_Name_Case{"found_in_proc", false, "", "a-holder-with-a-long-program-name"},
        Holder_Name_Case{"started_by_its_bare_name", true, "a-holder-with-a-long-program-name",
                         "a-holder-with-a-long-program-name"},
        // argv[0] that is not the program's (a status, a script's
        // interpreter): the kernel's name, and control characters made safe.
        Holder_Name_Case{"whose_argv0_is_no_name_of_it", true, "worker: idle", "a-holder-with-a"},
        Holder_Name_Case{"with_a_newline_in_argv0", true, "a-holder-with-a-long\nprogram", "a-holder-with-a-long?program"}),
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
    Child_Process child([this] {
        return Comm_Open(pty.Path().c_str()) == 1 && Exists(lock) ? 0 : 1; // the channel closes at exit
    });
    ASSERT_EQ(child.Wait(), 0) << "the child could not open the port";
    EXPECT_FALSE(Exists(lock));
}

TEST_F(Port_Open, LockOfAKilledProgramIsTakenOver)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    Child_Process child([this, &ready]() -> int {
        const char c = Comm_Open(pty.Path().c_str()) == 1 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(Read_File(lock), Lock_Text(child.Pid()));
    child.Stop(SIGKILL, std::chrono::hours(1));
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
