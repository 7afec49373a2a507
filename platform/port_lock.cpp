// UUCP lock files (the HDB format that minicom, picocom, screen and
// lockdev write) and the /proc scan for holders that take no lock.
#include "platform/port_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/random.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

const char *const Port_Lock_Folders[] = {"/run/lock", "/var/lock", nullptr};

namespace {

// What is in a lock's place.
struct Found_Lock {
    enum Kind { NONE, FILE, NOT_A_FILE } kind = NONE;
    int32_t pid = 0; // 0 when the file names none, or cannot be read
    dev_t dev = 0;
    ino_t ino = 0;
};

// Looks at the lock at path without following a symlink and without an open
// that could wait: a FIFO there would hold a reader until a writer came.
Found_Lock Look_At_Lock(const char *path)
{
    Found_Lock found;
    struct stat named;
    if (::lstat(path, &named) != 0)
        return found;
    if (!S_ISREG(named.st_mode)) {
        found.kind = Found_Lock::NOT_A_FILE;
        return found;
    }
    found.kind = Found_Lock::FILE;
    found.dev = named.st_dev;
    found.ino = named.st_ino;
    // Something else may be put there after the look: O_NONBLOCK and
    // O_NOFOLLOW keep the open from waiting on it or following it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            found.kind = Found_Lock::NONE;
        else if (errno == ELOOP)
            found.kind = Found_Lock::NOT_A_FILE;
        return found; // unreadable: a lock that names no PID we can see
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        found.kind = Found_Lock::NOT_A_FILE;
        return found;
    }
    found.dev = opened.st_dev;
    found.ino = opened.st_ino;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return found;
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    found.pid = end != text && pid > 0 && pid <= INT32_MAX ? static_cast<int32_t>(pid) : 0;
    return found;
}

bool Alive(int32_t pid)
{
    // EPERM: alive, only not ours to signal.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool Same_File(const Found_Lock &a, const Found_Lock &b)
{
    return a.kind == Found_Lock::FILE && b.kind == Found_Lock::FILE && a.dev == b.dev && a.ino == b.ino &&
           a.pid == b.pid;
}

// Removes the stale lock at path, but only the very file found stale: it is
// first moved aside to a name of our own, where no one else can take it,
// and looked at again. Another program's lock, put there since (it cleared
// the stale one first), goes back. False when nothing could be moved (the
// lock is another user's in a sticky folder): it stays, as before.
bool Remove_Stale(const char *path, const Found_Lock &stale)
{
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        random = static_cast<uint64_t>(::getpid()) << 32 ^ static_cast<uint64_t>(::time(nullptr));
    char aside[PATH_MAX];
    const int n = std::snprintf(aside, sizeof aside, "%s.stale.%016llx", path, static_cast<unsigned long long>(random));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof aside)
        return false;
    if (::renameat2(AT_FDCWD, path, AT_FDCWD, aside, RENAME_NOREPLACE) != 0) {
        if (errno == ENOENT)
            return true; // someone else removed it: look again
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        if (::rename(path, aside) != 0) // a file system without RENAME_NOREPLACE
            return errno == ENOENT;
    }
    if (!Same_File(Look_At_Lock(aside), stale)) {
        // Not ours to remove. Should a third program have taken the name in
        // this instant, the moved lock goes all the same: its owner still
        // holds the device by flock and TIOCEXCL, and no stray file stays.
        (void)::link(aside, path);
    }
    ::unlink(aside);
    return true;
}

// What holds the lock at path, a stale lock removed on the way. A lock
// naming this process is stale for a take (we have not opened the port),
// and for a look no other holder: it may well be our own.
Port_Lock Look_And_Clear(const char *path, bool own_is_stale, Port_Holder &holder)
{
    // A lock put back (another program's) is looked at again; a few times
    // at most, whatever others do meanwhile.
    for (int look = 0; look < 4; ++look) {
        const Found_Lock found = Look_At_Lock(path);
        if (found.kind == Found_Lock::NONE)
            return Port_Lock::FREE;
        if (found.kind == Found_Lock::NOT_A_FILE)
            return Port_Lock::NOT_A_FILE;
        if (found.pid == ::getpid()) {
            if (!own_is_stale)
                return Port_Lock::FREE;
        } else if (found.pid != 0 && Alive(found.pid)) {
            holder.pid = found.pid;
            Port_Holder_Name(found.pid, holder.name);
            return Port_Lock::HELD;
        }
        if (Port_Lock_Before_Remove)
            Port_Lock_Before_Remove(path);
        if (!Remove_Stale(path, found))
            return Port_Lock::FREE;
    }
    return Port_Lock::FREE;
}

bool All_Digits(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

struct Device_Id {
    dev_t rdev;
    int pty_index; // -1 unless the device is a pseudo-terminal's slave
};

// The pty a master descriptor drives, from the "tty-index" line the kernel
// puts in its fdinfo.
int Master_Index(const char *pid, const char *fd)
{
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "/proc/%s/fdinfo/%s", pid, fd);
    FILE *info = std::fopen(path, "re");
    if (!info)
        return -1;
    int index = -1;
    char line[128];
    while (std::fgets(line, sizeof line, info))
        if (std::sscanf(line, "tty-index: %d", &index) == 1)
            break;
    std::fclose(info);
    return index;
}

// Whether process pid holds the device and, for a pty, also its master.
void Look_At_Process(const char *pid, const Device_Id &device, bool &holds_device, bool &holds_master)
{
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "/proc/%s/fd", pid);
    DIR *fds = ::opendir(path);
    if (!fds)
        return; // another user's process, or already gone
    while (const dirent *entry = ::readdir(fds)) {
        if (!All_Digits(entry->d_name))
            continue;
        char fd_path[PATH_MAX * 2];
        std::snprintf(fd_path, sizeof fd_path, "/proc/%s/fd/%s", pid, entry->d_name);
        struct stat target;
        if (::stat(fd_path, &target) != 0 || !S_ISCHR(target.st_mode))
            continue;
        if (target.st_rdev == device.rdev)
            holds_device = true;
        else if (device.pty_index >= 0 && major(target.st_rdev) == 5 && minor(target.st_rdev) == 2 &&
                 Master_Index(pid, entry->d_name) == device.pty_index)
            holds_master = true;
    }
    ::closedir(fds);
}

// A terminal by sysfs's word; pseudo-terminals have no sysfs entry. Other
// character devices (/dev/null) are open in every process, and no port.
bool Terminal_Device(dev_t rdev)
{
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(rdev), minor(rdev));
    char subsystem[PATH_MAX];
    const ssize_t n = ::readlink(path, subsystem, sizeof subsystem - 1);
    if (n <= 0)
        return false;
    subsystem[n] = '\0';
    const char *last = std::strrchr(subsystem, '/');
    return std::strcmp(last ? last + 1 : subsystem, "tty") == 0;
}

} // namespace

int32_t Port_Device_Path(const char *path, char *device, size_t size)
{
    std::string current = path;
    for (int hop = 0; hop < 16; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break; // not a link, or not there
        target[n] = '\0';
        if (target[0] == '/')
            current = target;
        else
            current = current.substr(0, current.rfind('/') + 1) + target;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= current.size()) {
        size_t end = current.find('/', start);
        if (end == std::string::npos)
            end = current.size();
        const std::string part = current.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined = current.empty() || current[0] == '/' ? "" : ".";
    for (const std::string &part : parts)
        joined += "/" + part;
    const int written = std::snprintf(device, size, "%s", joined.empty() ? "/" : joined.c_str());
    return written > 0 && static_cast<size_t>(written) < size ? 1 : 0;
}

const char *Port_Lock_Folder()
{
    for (const char *const *folder = Port_Lock_Folders; *folder; ++folder) {
        struct stat info;
        if (::stat(*folder, &info) == 0 && S_ISDIR(info.st_mode))
            return *folder;
    }
    return nullptr;
}

int32_t Port_Lock_Name(const char *device_path, char *name, size_t size)
{
    const char *below = device_path;
    if (std::strncmp(below, "/dev/", 5) == 0)
        below += 5;
    else if (const char *slash = std::strrchr(below, '/'))
        below = slash + 1;
    const int n = std::snprintf(name, size, "LCK..%s", below);
    if (n <= 0 || static_cast<size_t>(n) >= size || *below == '\0')
        return 0;
    for (char *c = name + 5; *c; ++c)
        if (*c == '/')
            *c = '_';
    return 1;
}

int32_t Port_Lock_Text(int32_t pid, char (&text)[12])
{
    return std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
}

int32_t Port_Lock_Path(const char *folder, const char *device_path, char *path, size_t size)
{
    char name[NAME_MAX + 1];
    if (!Port_Lock_Name(device_path, name, sizeof name))
        return 0;
    const int n = std::snprintf(path, size, "%s/%s", folder, name);
    return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

void (*Port_Lock_Before_Remove)(const char *lock_path) = nullptr;

Port_Lock Port_Lock_Check(const char *folder, const char *device_path, Port_Holder &holder)
{
    char path[PATH_MAX];
    if (!folder || !Port_Lock_Path(folder, device_path, path, sizeof path))
        return Port_Lock::FREE;
    return Look_And_Clear(path, false, holder);
}

Port_Lock Port_Lock_Take(const char *folder, const char *device_path, char *lock_path, size_t size,
                         Port_Holder &holder)
{
    lock_path[0] = '\0';
    char path[PATH_MAX];
    char temporary[PATH_MAX];
    if (!folder || !Port_Lock_Path(folder, device_path, path, sizeof path))
        return Port_Lock::TAKEN;
    const int n = std::snprintf(temporary, sizeof temporary, "%s/LTMP.XXXXXX", folder);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof temporary)
        return Port_Lock::TAKEN;
    // Written in full under a name of our own, then linked to the lock's
    // name: link() fails when the lock exists, so no one ever reads a lock
    // half written, and of two programs racing for it only one wins. The
    // name is unpredictable and made with O_EXCL, so no one can have put a
    // FIFO, a symlink or a file of their own there first.
    const int fd = ::mkostemp(temporary, O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Port_Lock::TAKEN; // a folder we may not write: go on without a lock file
    char text[12];
    const int32_t length = Port_Lock_Text(::getpid(), text);
    const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::fchmod(fd, 0644); // whatever our umask, others must read the PID
    ::close(fd);
    Port_Lock result = Port_Lock::TAKEN;
    if (written) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::link(temporary, path) == 0) {
                std::snprintf(lock_path, size, "%s", path);
                break;
            }
            if (errno != EEXIST)
                break;
            const Port_Lock found = Look_And_Clear(path, true, holder);
            if (found != Port_Lock::FREE) {
                result = found;
                break;
            }
        }
    }
    ::unlink(temporary);
    return result;
}

void Port_Lock_Release(const char *lock_path)
{
    if (!lock_path || lock_path[0] == '\0')
        return;
    const Found_Lock found = Look_At_Lock(lock_path);
    if (found.kind == Found_Lock::FILE && found.pid == ::getpid())
        ::unlink(lock_path);
}

namespace {

// Up to size - 1 bytes of a /proc file, NUL-terminated; empty when unreadable.
void Read_Proc(const char *path, char *text, size_t size)
{
    text[0] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = ::read(fd, text, size - 1);
    ::close(fd);
    text[n > 0 ? n : 0] = '\0';
}

} // namespace

void Port_Holder_Name(int32_t pid, char (&name)[PORT_HOLDER_NAME_SIZE])
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    char comm[32];
    Read_Proc(path, comm, sizeof comm);
    if (char *newline = std::strchr(comm, '\n'))
        *newline = '\0';
    // argv[0] ends at its NUL; the rest of the command line is not needed.
    std::snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(pid));
    char command[PATH_MAX];
    Read_Proc(path, command, sizeof command);
    const char *slash = std::strrchr(command, '/');
    const char *base = slash ? slash + 1 : command;
    // comm keeps only 15 characters of the name the program was started
    // by. argv[0] is the program's to change (a script's is its
    // interpreter, a daemon's may be a status): its base name is taken only
    // where it goes on from comm.
    const bool whole = comm[0] != '\0' && std::strncmp(base, comm, std::strlen(comm)) == 0;
    // Cut to the room there is.
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof name - 1), whole || comm[0] == '\0' ? base : comm);
    // Another user chose these bytes: nothing that would move a terminal's
    // cursor or split a line.
    for (char *c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
            *c = '?';
}

int32_t Port_Holder_Find(const char *device_path, Port_Holder &holder)
{
    struct stat info;
    if (::stat(device_path, &info) != 0 || !S_ISCHR(info.st_mode))
        return 0;
    Device_Id device{info.st_rdev, -1};
    char resolved[PATH_MAX];
    if (Port_Device_Path(device_path, resolved, sizeof resolved) && std::strncmp(resolved, "/dev/pts/", 9) == 0 &&
        All_Digits(resolved + 9))
        device.pty_index = std::atoi(resolved + 9);
    if (device.pty_index < 0 && !Terminal_Device(info.st_rdev))
        return 0;

    DIR *proc = ::opendir("/proc");
    if (!proc)
        return 0;
    const int32_t self = ::getpid();
    int32_t found = 0;
    while (const dirent *entry = ::readdir(proc)) {
        if (!All_Digits(entry->d_name) || std::atoi(entry->d_name) == self)
            continue;
        bool holds_device = false;
        bool holds_master = false;
        Look_At_Process(entry->d_name, device, holds_device, holds_master);
        if (holds_device && !holds_master) {
            holder.pid = std::atoi(entry->d_name);
            Port_Holder_Name(holder.pid, holder.name);
            found = 1;
            break;
        }
    }
    ::closedir(proc);
    return found;
}
