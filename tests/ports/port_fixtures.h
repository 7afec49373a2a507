// Small fixtures for the port tests: a pseudo-terminal whose master the test
// holds, a child process that holds a device the way another program would,
// and a user that is not root.
#pragma once

#include <cerrno>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The device's end of a cable: the master. The slave is the port.
class Pty_Pair {
public:
    Pty_Pair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !::ptsname(master_))
            throw std::runtime_error("no pseudo-terminal");
        path_ = ::ptsname(master_);
    }
    ~Pty_Pair() { ::close(master_); }
    Pty_Pair(const Pty_Pair &) = delete;
    Pty_Pair &operator=(const Pty_Pair &) = delete;

    const std::string &Path() const { return path_; }
    int Master() const { return master_; }

private:
    int master_ = -1;
    std::string path_;
};

// Another program: a child that opens path (and, if asked, takes a flock on
// it, or keeps the master open too), then waits until the test ends it.
class Holder_Process {
public:
    enum Hold { OPEN, SHARED_FLOCK, WITH_MASTER };

    Holder_Process(const std::string &path, Hold hold, int master_fd)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Only the test's end of each pipe stays with the test.
            ::close(ready[0]);
            ::close(stop_[1]);
            if (hold != WITH_MASTER)
                ::close(master_fd); // only the device's end holds the master
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 || (hold == SHARED_FLOCK && ::flock(fd, LOCK_SH | LOCK_NB) != 0))
                ::_exit(1);
            char c = 'r';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(stop_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop_[0]);
        char c = 0;
        pollfd p = {ready[0], POLLIN, 0};
        const bool up = ::poll(&p, 1, 5000) == 1 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        if (!up)
            throw std::runtime_error("the holder did not start");
    }
    ~Holder_Process()
    {
        ::close(stop_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    Holder_Process(const Holder_Process &) = delete;
    Holder_Process &operator=(const Holder_Process &) = delete;

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stop_[2] = {-1, -1};
};

// A process that is gone: its PID, reaped.
inline pid_t Dead_Pid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The command name /proc gives a process.
inline std::string Command_Name(pid_t pid)
{
    std::string name;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    char c;
    while (fd >= 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        name += c;
    if (fd >= 0)
        ::close(fd);
    return name;
}

// A user that is not root, made when missing (as CI runs as root); nullptr
// with why in reason when there is none to be had.
inline const passwd *Unprivileged_User(std::string &reason)
{
    static const char NAME[] = "doririvi-test";
    if (const passwd *user = ::getpwnam(NAME))
        return user;
    if (::geteuid() != 0) {
        reason = "not root, and no user " + std::string(NAME) + " to switch to";
        return nullptr;
    }
    const int status = std::system("useradd --system --no-create-home --shell /usr/sbin/nologin doririvi-test"
                                   " >/dev/null 2>&1");
    if (const passwd *user = ::getpwnam(NAME))
        return user;
    reason = "useradd failed (status " + std::to_string(status) + ")";
    return nullptr;
}

// In a child just forked: become user for good. False when that fails.
inline bool Become(const passwd *user)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 && ::setuid(user->pw_uid) == 0 &&
           ::geteuid() == user->pw_uid;
}

// Runs body in a child process, as user when one is given, and returns what
// body returned, or "could not become the test user".
inline std::string Run_In_Child(const passwd *user, const std::function<std::string()> &body)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        if (user && !Become(user))
            ::_exit(2);
        const std::string reply = body();
        (void)!::write(answer[1], reply.data(), reply.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string reply;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(answer[0], chunk, sizeof chunk)) > 0)
        reply.append(chunk, static_cast<size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return "could not become the test user";
    return reply;
}

// Runs body in a child process that may not open path: as a user that is not
// root (with path closed to others: mode, and group when given), or, started
// as such a user, as itself with path's modes taken away. Returns what body
// returned, or sets skip when no such user can be had, or fails when the
// child could not become it.
inline std::string Shut_Out_Of(const std::string &path, const std::function<std::string()> &body,
                               std::string &skip, mode_t mode = 0600, const char *group = nullptr)
{
    if (::chmod(path.c_str(), mode) != 0)
        return "chmod failed";
    if (const struct group *entry = group ? ::getgrnam(group) : nullptr)
        if (::chown(path.c_str(), static_cast<uid_t>(-1), entry->gr_gid) != 0)
            return "chown failed";
    const passwd *user = nullptr;
    if (::geteuid() == 0 && !(user = Unprivileged_User(skip)))
        return "";
    return Run_In_Child(user, [&] {
        if (!user)
            ::chmod(path.c_str(), 0); // our own device: shut ourselves out
        return body();
    });
}
