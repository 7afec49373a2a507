// The serial seam over POSIX termios, flock and poll, with eventfd as the
// wake object.
#include "platform/serial_port.h"

#include "platform/port_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

int Fd(Serial_Handle handle) { return static_cast<int>(handle); }

// The one place where errno gets a meaning. EIO is what a tty returns once
// its device has been unplugged or its pseudo-terminal master closed; ENXIO
// and ENODEV come from a vanished USB adapter.
Io_Status Decode_Error(int err)
{
    switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return Io_Status::WOULD_BLOCK;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
        return Io_Status::GONE;
    default:
        return Io_Status::FAILED;
    }
}

// One read or write, retried when a signal interrupts it.
template <typename Call>
Io_Result Transfer(Call call, Io_Status on_nothing)
{
    for (;;) {
        const ssize_t n = call();
        if (n > 0)
            return {Io_Status::DONE, static_cast<uint32_t>(n)};
        if (n == 0)
            return {on_nothing, 0};
        if (errno != EINTR)
            return {Decode_Error(errno), 0};
    }
}

// Our lock file for each open port, by descriptor, for Serial_Close.
class Lock_Table {
public:
    void Keep(int fd, const char *lock_path)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        for (Entry &entry : entries_) {
            if (entry.fd < 0) {
                entry.fd = fd;
                std::snprintf(entry.path, sizeof entry.path, "%s", lock_path);
                return;
            }
        }
        // More ports open at once than any program of ours uses: this one
        // goes without a lock file rather than leave it behind at close.
        Port_Lock_Release(lock_path);
    }

    void Release(int fd)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        for (Entry &entry : entries_) {
            if (entry.fd == fd) {
                Port_Lock_Release(entry.path);
                entry.fd = -1;
            }
        }
    }

private:
    struct Entry {
        int fd = -1;
        char path[PATH_MAX] = {};
    };
    std::mutex mutex_;
    Entry entries_[8];
};

Lock_Table Locks;

// The group whose members may read and write path, for the remedy of a
// refused open; empty when the mode lets no group do both.
void Device_Group(const char *path, char (&group)[sizeof Port_Error::device_group])
{
    group[0] = '\0';
    struct stat info;
    if (::stat(path, &info) != 0 || (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return;
    char buffer[1024];
    struct group entry;
    struct group *found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        std::snprintf(group, sizeof group, "%s", found->gr_name);
    else
        std::snprintf(group, sizeof group, "%u", static_cast<unsigned>(info.st_gid));
}

void Lock_Not_A_File(Port_Error &error, const char *path, const char *folder, const char *device)
{
    char lock_path[PATH_MAX];
    if (!Port_Lock_Path(folder, device, lock_path, sizeof lock_path))
        lock_path[0] = '\0';
    Port_Error_Set_Lock_Not_A_File(error, path, lock_path);
}

}  // namespace

void (*Serial_Open_Before_Lock)(const char *device) = nullptr;

bool Serial_Device_Present(const char *path)
{
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0;
}

int32_t Serial_Device_Path(const char *port_name, char *path, size_t size)
{
    if (port_name != nullptr && port_name[0] == '/') {
        const int written = std::snprintf(path, size, "%s", port_name);
        return written >= 0 && static_cast<size_t>(written) < size ? 1 : 0;
    }
    if (port_name == nullptr || std::strncmp(port_name, "COM", 3) != 0 || port_name[3] < '1' ||
        port_name[3] > '9' || port_name[4] != '\0')
        return 0;
    const char env_name[] = {'D', 'O', 'R', 'I', 'R', 'I', 'V', 'I', '_', 'C', 'O', 'M', port_name[3], '\0'};
    const char *mapped = std::getenv(env_name);
    int written;
    if (mapped != nullptr && mapped[0] != '\0')
        written = std::snprintf(path, size, "%s", mapped);
    else
        written = std::snprintf(path, size, "/dev/ttyS%c", port_name[3] - 1);
    return written >= 0 && static_cast<size_t>(written) < size ? 1 : 0;
}

Serial_Handle Serial_Open(const char *port_name, Port_Error &error)
{
    error = Port_Error{};
    char path[PATH_MAX];
    if (!Serial_Device_Path(port_name, path, sizeof path)) {
        Port_Error_Set(error, Port_Error_Kind::NO_PORT, 0, "");
        return SERIAL_INVALID;
    }
    // Locks are named after the device itself, so that its by-id link and
    // its /dev name meet at the same lock.
    char device[PATH_MAX];
    if (!Port_Device_Path(path, device, sizeof device))
        std::snprintf(device, sizeof device, "%s", path);
    // Asked before the open: opening alone can disturb a device in use (it
    // raises DTR, which resets many boards).
    const char *lock_folder = Port_Lock_Folder();
    Port_Holder holder;
    const Port_Lock found = Port_Lock_Check(lock_folder, device, holder);
    if (found == Port_Lock::NOT_A_FILE) {
        Lock_Not_A_File(error, path, lock_folder, device);
        return SERIAL_INVALID;
    }
    if (found == Port_Lock::HELD || Port_Holder_Find(device, holder)) {
        Port_Error_Set_Holder(error, path, holder.pid, holder.name);
        return SERIAL_INVALID;
    }
    // O_NONBLOCK: open must not wait for carrier, and the workers never want
    // a read or write that blocks outside their poll.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        Port_Error_Set(error, Port_Error_Kind_Of(err), err, path);
        if (error.kind == Port_Error_Kind::PERMISSION)
            Device_Group(path, error.device_group);
        return SERIAL_INVALID;
    }
    auto fail = [&](Port_Error_Kind kind, int err) {
        ::close(fd);
        Port_Error_Set(error, kind, err, path);
        return SERIAL_INVALID;
    };
    // TIOCEXCL alone leaves a race: a second program can open the device
    // between our open() and the ioctl, and root ignores it anyway. flock is
    // taken by the other serial programs that care (and by a second copy of
    // this one), and the loser of that race fails here.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return fail(err == EWOULDBLOCK ? Port_Error_Kind::BUSY : Port_Error_Kind::OTHER, err);
    }
    // A FIFO or a plain file opens fine but has no line settings to read.
    termios tio;
    if (::tcgetattr(fd, &tio) != 0)
        return fail(Port_Error_Kind::NOT_A_TERMINAL, errno);
    // A tty driver without TIOCEXCL (EINVAL, or ENOTTY from an emulated
    // one): the locks must do.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != EINVAL && errno != ENOTTY) {
        const int err = errno;
        return fail(Port_Error_Kind_Of(err), err);
    }
    if (Serial_Open_Before_Lock)
        Serial_Open_Before_Lock(device);
    char lock_path[PATH_MAX];
    const Port_Lock taken = Port_Lock_Take(lock_folder, device, lock_path, sizeof lock_path, holder);
    if (taken != Port_Lock::TAKEN) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        if (taken == Port_Lock::NOT_A_FILE)
            Lock_Not_A_File(error, path, lock_folder, device);
        else
            Port_Error_Set_Holder(error, path, holder.pid, holder.name);
        return SERIAL_INVALID;
    }
    if (lock_path[0] != '\0')
        Locks.Keep(fd, lock_path);
    return fd;
}

int32_t Serial_Configure(Serial_Handle port, Port_Error &error)
{
    char path[PATH_MAX];
    if (::ttyname_r(Fd(port), path, sizeof path) != 0)
        path[0] = '\0';
    termios tio;
    if (::tcgetattr(Fd(port), &tio) != 0) {
        Port_Error_Set(error, Port_Error_Kind::NOT_A_TERMINAL, errno, path);
        return 0;
    }
    // Raw: the frames are binary, so the line discipline must not echo,
    // collect lines, raise signals or rewrite CR, LF or anything else.
    // XON/XOFF goes too: it would swallow 0x11 and 0x13, which are ordinary
    // data bytes here. RTS/CTS and HUPCL stay as the port had them. CLOCAL
    // keeps a dropped carrier line from hanging the port up.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B19200) != 0 || ::cfsetospeed(&tio, B19200) != 0 ||
        ::tcsetattr(Fd(port), TCSANOW, &tio) != 0) {
        Port_Error_Set(error, Port_Error_Kind::LINE_REFUSED, errno, path);
        return 0;
    }
    return 1;
}

void Serial_Close(Serial_Handle port)
{
    // A serial driver's close waits up to 30 s for queued output to leave; a
    // line held by flow control would stall the close that long. Output that
    // has drained stays: a pseudo-terminal counts its bytes as gone once the
    // master holds them, and a flush there would still throw them away.
    if (Serial_Output_Drained(port) != 1)
        ::tcflush(Fd(port), TCOFLUSH);
    ::ioctl(Fd(port), TIOCNXCL);
    // While the descriptor is still ours: once closed, its number can be
    // handed to another open.
    Locks.Release(Fd(port));
    ::close(Fd(port));
}

Io_Result Serial_Read(Serial_Handle port, uint8_t *data, uint32_t size)
{
    // With VMIN 1 an empty tty says EAGAIN; end of file means hung up.
    return Transfer([&] { return ::read(Fd(port), data, size); }, Io_Status::GONE);
}

Io_Result Serial_Write(Serial_Handle port, const uint8_t *data, uint32_t size)
{
    return Transfer([&] { return ::write(Fd(port), data, size); }, Io_Status::WOULD_BLOCK);
}

// The descriptor is non-blocking and a write to it is whole per call.
Io_Result Serial_Write_Now(Serial_Handle port, const uint8_t *data, uint32_t size)
{
    return Serial_Write(port, data, size);
}

Wait_Status Serial_Wait(Serial_Handle port, Wait_For what, Serial_Handle wake, int timeout_ms)
{
    const short want = what == Wait_For::INPUT ? POLLIN : POLLOUT;
    pollfd fds[2] = {{Fd(port), want, 0}, {Fd(wake), POLLIN, 0}};
    const nfds_t count = wake == SERIAL_INVALID ? 1 : 2;
    const int n = ::poll(fds, count, timeout_ms);
    if (n < 0)
        return errno == EINTR ? Wait_Status::TIMEOUT : Wait_Status::FAILED;
    if (n == 0)
        return Wait_Status::TIMEOUT;
    if (count == 2 && (fds[1].revents & POLLIN))
        return Wait_Status::WOKEN;
    if (fds[0].revents & POLLNVAL)
        return Wait_Status::FAILED;
    // A hung-up tty still reports input: the read that follows tells the
    // caller it is gone, after any bytes that arrived before the hang-up.
    if (fds[0].revents & want)
        return Wait_Status::READY;
    if (fds[0].revents & (POLLHUP | POLLERR))
        return Wait_Status::GONE;
    return Wait_Status::TIMEOUT;
}

int32_t Serial_Output_Drained(Serial_Handle port)
{
    int queued = 0;
    if (::ioctl(Fd(port), TIOCOUTQ, &queued) != 0)
        return Decode_Error(errno) == Io_Status::GONE ? -1 : 1;
    if (queued > 0)
        return 0;
    // The output queue does not count the UART's own FIFO and shift register;
    // drivers that can tell say so here. Pseudo-terminals and most USB
    // adapters cannot (EINVAL, ENOTTY).
    unsigned int lsr = 0;
    if (::ioctl(Fd(port), TIOCSERGETLSR, &lsr) == 0 && !(lsr & TIOCSER_TEMT))
        return 0;
    return 1;
}

Serial_Handle Wake_Create()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? SERIAL_INVALID : fd;
}

void Wake_Signal(Serial_Handle wake)
{
    // Never read back: the counter stays non-zero, so the fd stays readable.
    const uint64_t one = 1;
    while (::write(Fd(wake), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

Wait_Status Wake_Wait(Serial_Handle wake, int timeout_ms)
{
    pollfd fd = {Fd(wake), POLLIN, 0};
    const int n = ::poll(&fd, 1, timeout_ms);
    return n > 0 ? Wait_Status::WOKEN : Wait_Status::TIMEOUT;
}

void Wake_Close(Serial_Handle wake) { ::close(Fd(wake)); }
