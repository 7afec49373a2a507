#include "tests/support/child_process.h"

#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child: the stream onto target, or leave it.
void Redirect(const Child_Stream &stream, int target, int pipe_end)
{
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

} // namespace

Child_Process::Child_Process(const std::vector<std::string> &argv, Child_Stream out, Child_Stream err,
                             int death_signal)
{
    int pipe_fds[2] = {-1, -1};
    if (out.kind == Child_Stream::Kind::PIPE && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, death_signal);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Standard error first: with a FILE for both, each opens its own.
        Redirect(err, STDERR_FILENO, -1);
        if (out.kind == Child_Stream::Kind::FILE && err.kind == Child_Stream::Kind::FILE && out.path == err.path)
            ::dup2(STDERR_FILENO, STDOUT_FILENO); // one file, one offset: lines stay whole
        else
            Redirect(out, STDOUT_FILENO, pipe_fds[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pipe_fds[1] >= 0)
        ::close(pipe_fds[1]);
    out_ = pipe_fds[0];
}

Child_Process::~Child_Process()
{
    Stop(SIGKILL, std::chrono::hours(1));
    if (out_ >= 0)
        ::close(out_);
}

bool Child_Process::Reaped(int status, bool ended)
{
    if (!ended)
        return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int Child_Process::Wait(std::chrono::milliseconds limit, rusage *usage)
{
    if (pid_ <= 0)
        return status_;
    // No wait with a time limit exists for a child: look every 20 ms.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const bool ended = ::wait4(pid_, &status, WNOHANG, usage) == pid_;
        if (Reaped(status, ended))
            return status_;
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Child_Process::Wait(rusage *usage)
{
    if (pid_ <= 0)
        return status_;
    int status = 0;
    const bool ended = ::wait4(pid_, &status, 0, usage) == pid_;
    Reaped(status, ended);
    return status_;
}

void Child_Process::Signal(int signal)
{
    if (pid_ > 0)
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
        pollfd p = {out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 || ::read(out_, &c, 1) != 1 ||
            c == '\n')
            return line;
        line += c;
    }
}
