/*
 * Starts a child process, either a program or a function run in a fork, then signals it, waits for
 * it with a time limit and reads its output through pipes. Both constructors fork and prepare
 * signals and environment in the child; only the one for programs can set up pipes. Everything
 * that ends a wait goes through the same state: once ended_ is set, the pid is no longer signalled
 * or waited for, and later waits return the stored status. The destructor kills and reaps what is
 * still running, so a child doesn't outlive its object.
 */
#include "tests/support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// In the child: the stream onto target, or leave it.
void Redirect(const Child_Stream &stream, int target, int pipe_end)
{
    // Stays -1 if nothing could be opened, and the child then keeps the stream it inherited. The
    // descriptors opened here close on exec, but the copy dup2 makes on target does not, so the
    // program sees only the standard stream.
    int fd = -1;
    switch (stream.kind) {
    case Child_Stream::Kind::INHERIT:
        return;
    case Child_Stream::Kind::NULL_DEVICE:
        fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        break;
    case Child_Stream::Kind::FILE:
        fd = ::open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        break;
    case Child_Stream::Kind::FD:
        fd = stream.fd;
        break;
    case Child_Stream::Kind::PIPE:
        fd = pipe_end;
        break;
    }
    if (fd >= 0)
        ::dup2(fd, target);
}

// In the child, first of all: only calls that are safe after a fork.
void Set_Up(const Child_Setup &setup)
{
    ::prctl(PR_SET_PDEATHSIG, setup.death_signal);
    // A blocked signal stays blocked across fork and exec, so a mask set in the parent would make
    // the child deaf to Stop.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec as well. The reset comes before the setup's own
    // list, or it would undo what that list asks for.
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(stop, SIG_DFL);
    for (int ignored : setup.ignored)
        ::signal(ignored, SIG_IGN);
    // Clears close-on-exec, so these descriptors reach the program.
    for (int fd : setup.kept)
        ::fcntl(fd, F_SETFD, 0);
}

// Ours with setup's variables over it, built before the fork.
std::vector<std::string> Environment(const Child_Setup &setup)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // A variable that the setup sets is left out here and added below, so it appears once. One
        // that is both removed and set ends up set.
        if (std::find(setup.removed.begin(), setup.removed.end(), name) == setup.removed.end() &&
            std::none_of(setup.environment.begin(), setup.environment.end(),
                         [&name](const auto &variable) { return variable.first == name; }))
            entries.push_back(text);
    }
    for (const auto &[name, value] : setup.environment)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into texts, which must outlive them and stay unchanged. The closing null is
// what execve takes as the end of the list.
std::vector<char *> Pointers(const std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (const std::string &text : texts)
        pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Negative limits become 0, as poll would wait forever on them, and large ones are capped: 30 days
// is 2,592,000,000 ms, more than an int holds.
int Poll_Ms(std::chrono::milliseconds limit)
{
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
}

// Setting -1 makes a second call harmless and tells the readers that the stream is gone.
void Close(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

Child_Process::Child_Process(const std::vector<std::string> &argv, Child_Stream out, Child_Stream err,
                             const Child_Setup &setup)
{
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if ((out.kind == Child_Stream::Kind::PIPE && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
        (err.kind == Child_Stream::Kind::PIPE && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
        // If the second pipe fails, the first may already be open. The destructor doesn't run for
        // a constructor that throws, so it has to be closed here.
        for (int fd : {out_pipe[0], out_pipe[1]})
            Close(fd);
        throw std::runtime_error("pipe failed");
    }
    // Prepared here because allocating between fork and exec can hang when another thread held the
    // allocator's lock at the fork.
    const std::vector<char *> args = Pointers(argv);
    const std::vector<std::string> environment = Environment(setup);
    const std::vector<char *> envp = Pointers(environment);
    pid_ = ::fork();
    if (pid_ < 0) {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            Close(fd);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        Set_Up(setup);
        // Standard error first: with a FILE for both, each opens its own.
        Redirect(err, STDERR_FILENO, err_pipe[1]);
        if (out.kind == Child_Stream::Kind::FILE && err.kind == Child_Stream::Kind::FILE && out.path == err.path)
            ::dup2(STDERR_FILENO, STDOUT_FILENO); // one file, one offset: lines stay whole
        else
            Redirect(out, STDOUT_FILENO, out_pipe[1]);
        ::execve(setup.program.empty() ? args[0] : setup.program.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    // The parent must give up its write ends, or its reads would never see the end of the stream
    // after the child exits.
    Close(out_pipe[1]);
    Close(err_pipe[1]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
}

Child_Process::Child_Process(const std::function<int()> &body, const Child_Setup &setup)
{
    std::fflush(nullptr); // or what is buffered would come out twice, once at its exit
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        Set_Up(setup);
        // Removed first and set after, so a name in both lists ends up set, just as for a program.
        for (const std::string &name : setup.removed)
            ::unsetenv(name.c_str());
        for (const auto &[name, value] : setup.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        int status = 127;
        try {
            status = body();
        } catch (...) {
            ::_exit(127); // never back into the caller's code
        }
        // Ends through exit, so buffered output is flushed and exit handlers run, but the stack of
        // the caller is not unwound in the child.
        std::exit(status);
    }
}

Child_Process::~Child_Process()
{
    Stop(SIGKILL, std::chrono::hours(1));
    Close(out_);
    Close(err_);
}

// Records the end once wait4 has delivered it. A death by signal is told as a shell does: SIGKILL,
// number 9, gives 128 + 9 = 137.
bool Child_Process::Reaped(int status, bool ended)
{
    if (!ended)
        return false;
    ended_ = true;
    end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int Child_Process::Wait(std::chrono::milliseconds limit, rusage *usage)
{
    if (ended_ || pid_ <= 0)
        return status_;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Readable once the child has ended; where there is none, look every 20 ms.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        int status = 0;
        // Asked before the clock is looked at, so a limit of 0 still notices a child that has
        // already ended.
        const pid_t got = ::wait4(pid_, &status, WNOHANG, usage);
        if (Reaped(status, got == pid_))
            break;
        if (got < 0 && errno == ECHILD) {
            ended_ = true; // reaped by someone else: its status is lost
            break;
        }
        // Rounded up: with 0.4 ms left this gives 1, where rounding down would give 0 and end the
        // wait too soon.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p = {pidfd, POLLIN, 0};
            ::poll(&p, 1, Poll_Ms(left));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    // -1 means still running; the child stays as it is and can be waited for again.
    return ended_ ? status_ : -1;
}

int Child_Process::Wait(rusage *usage)
{
    if (ended_ || pid_ <= 0)
        return status_;
    int status = 0;
    pid_t got;
    // A signal taken by the parent may interrupt the wait, which then just starts again.
    do
        got = ::wait4(pid_, &status, 0, usage);
    while (got < 0 && errno == EINTR);
    if (!Reaped(status, got == pid_))
        ended_ = true; // reaped by someone else: its status is lost
    return status_;
}

void Child_Process::Signal(int signal)
{
    // After the child is reaped its pid may be given to another process, and a pid of -1 would
    // address every process we may signal.
    if (pid_ > 0 && !ended_)
        ::kill(pid_, signal);
}

int Child_Process::Stop(int signal, std::chrono::milliseconds limit)
{
    Signal(signal);
    return Wait(limit);
}

std::string Child_Process::First_Line(std::chrono::milliseconds limit)
{
    std::string line;
    if (out_ < 0)
        return line;
    // Byte by byte, so that nothing behind the first line is taken.
    const auto end = std::chrono::steady_clock::now() + limit;
    char c;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Ends on a line break, which is not part of the result, but also on timeout, error or end
        // of stream. In those cases the caller gets what had come so far, perhaps nothing.
        pollfd p = {out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, Poll_Ms(left)) <= 0 || ::read(out_, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

// Waits once and takes one chunk from each stream that is ready, so callers loop. True means that
// something happened, possibly only the end of a stream with no text added.
bool Child_Process::Read(std::string *out, std::string *err, std::chrono::milliseconds limit)
{
    pollfd fds[2];
    std::string *texts[2];
    int *ends[2];
    nfds_t count = 0;
    for (auto [text, end] : {std::pair{out, &out_}, std::pair{err, &err_}}) {
        // A stream the caller passes no string for is not watched, and neither is one that has
        // ended. With none left, the call returns false at once.
        if (!text || *end < 0)
            continue;
        fds[count] = {*end, POLLIN, 0};
        texts[count] = text;
        ends[count] = end;
        ++count;
    }
    if (count == 0 || ::poll(fds, count, Poll_Ms(limit)) <= 0)
        return false;
    for (nfds_t k = 0; k < count; ++k) {
        // Any event leads to a read, a hangup too: data still in the pipe comes out first, and
        // only a read of 0 bytes marks the end.
        if (!fds[k].revents)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
        if (n > 0)
            texts[k]->append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            Close(*ends[k]);
    }
    return true;
}

// Once the read end is gone, a child that goes on writing gets SIGPIPE, which Set_Up has put back
// to its default of ending the process.
void Child_Process::Close_Out()
{
    Close(out_);
}
