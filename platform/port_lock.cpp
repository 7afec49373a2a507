// UUCP lock files (the HDB format that minicom, picocom, screen and
// lockdev write) and the /proc scan for holders that take no lock.
#include "platform/port_lock.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

const char *const Port_Lock_Folders[] = {"/run/lock", "/var/lock", nullptr};

namespace {

// The PID a lock file names; 0 when it names none.
int32_t Lock_Pid(const char *lock_path)
{
    const int fd = ::open(lock_path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 && pid <= INT32_MAX ? static_cast<int32_t>(pid) : 0;
}

bool Alive(int32_t pid)
{
    // EPERM: alive, only not ours to signal.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool Lock_Path(const char *folder, const char *device_path, char *path, size_t size)
{
    char name[NAME_MAX + 1];
    if (!Port_Lock_Name(device_path, name, sizeof name))
        return false;
    const int n = std::snprintf(path, size, "%s/%s", folder, name);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Holder of a live lock at path, or false (a stale one removed on the way).
bool Live_Lock(const char *path, Port_Holder &holder)
{
    const int32_t pid = Lock_Pid(path);
    if (pid != 0 && pid != ::getpid() && Alive(pid)) {
        holder.pid = pid;
        Port_Holder_Name(pid, holder.name);
        return true;
    }
    if (::access(path, F_OK) == 0)
        ::unlink(path);
    return false;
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

int32_t Port_Lock_Check(const char *folder, const char *device_path, Port_Holder &holder)
{
    char path[PATH_MAX];
    if (!folder || !Lock_Path(folder, device_path, path, sizeof path))
        return 0;
    return Live_Lock(path, holder) ? 1 : 0;
}

int32_t Port_Lock_Take(const char *folder, const char *device_path, char *lock_path, size_t size,
                       Port_Holder &holder)
{
    lock_path[0] = '\0';
    char path[PATH_MAX];
    char temporary[PATH_MAX];
    if (!folder || !Lock_Path(folder, device_path, path, sizeof path))
        return 1;
    static std::atomic<unsigned> serial{0};
    const int n = std::snprintf(temporary, sizeof temporary, "%s/LTMP.%d.%u", folder, static_cast<int>(::getpid()),
                                serial.fetch_add(1, std::memory_order_relaxed));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof temporary)
        return 1;
    // Written in full under a name of our own, then linked to the lock's
    // name: link() fails when the lock exists, so no one ever reads a lock
    // half written, and of two programs racing for it only one wins.
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return 1; // a folder we may not write: go on without a lock file
    char text[12];
    const int32_t length = Port_Lock_Text(::getpid(), text);
    const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::fchmod(fd, 0644); // whatever our umask, others must read the PID
    ::close(fd);
    int32_t taken = 1;
    if (written) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::link(temporary, path) == 0) {
                std::snprintf(lock_path, size, "%s", path);
                break;
            }
            if (errno != EEXIST)
                break;
            if (Live_Lock(path, holder)) {
                taken = 0;
                break;
            }
        }
    }
    ::unlink(temporary);
    return taken;
}

void Port_Lock_Release(const char *lock_path)
{
    if (lock_path && lock_path[0] != '\0' && Lock_Pid(lock_path) == ::getpid())
        ::unlink(lock_path);
}

void Port_Holder_Name(int32_t pid, char (&name)[PORT_HOLDER_NAME_SIZE])
{
    name[0] = '\0';
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    name[n > 0 ? n : 0] = '\0';
    if (char *newline = std::strchr(name, '\n'))
        *newline = '\0';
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
