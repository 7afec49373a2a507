// The Tick's clock on Linux: a timerfd for the Ticks and a signalfd for
// SIGINT and SIGTERM, both waited on with poll. The signals are blocked so
// that they queue for the signalfd instead of ending the process.
#include "platform/tick_clock.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// A signal that the process was started ignoring (nohup, a background
// job) stays ignored: blocking it would queue it instead.
bool Ignored(int signal_number)
{
    struct sigaction now = {};
    return ::sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

} // namespace

Tick_Clock::Tick_Clock()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal_number : {SIGINT, SIGTERM})
        if (!Ignored(signal_number))
            sigaddset(&stops, signal_number);
    if (::sigprocmask(SIG_BLOCK, &stops, nullptr) != 0)
        return;
    // A reader that goes away (| head) must not end the process before it
    // lets go of the port: the write fails with EPIPE instead, and the front
    // end stops as on SIGTERM.
    ::signal(SIGPIPE, SIG_IGN);
    stop_ = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    ok_ = stop_ >= 0 && timer_ >= 0;
}

Tick_Clock::~Tick_Clock()
{
    if (timer_ >= 0)
        ::close(static_cast<int>(timer_));
    if (stop_ >= 0)
        ::close(static_cast<int>(stop_));
}

void Tick_Clock::Start(int interval_ms)
{
    itimerspec period = {};
    period.it_interval.tv_sec = interval_ms / 1000;
    period.it_interval.tv_nsec = static_cast<long>(interval_ms % 1000) * 1000000L;
    period.it_value = period.it_interval;
    running_ = timer_ >= 0 && ::timerfd_settime(static_cast<int>(timer_), 0, &period, nullptr) == 0;
}

void Tick_Clock::Stop()
{
    const itimerspec off = {};
    if (timer_ >= 0)
        ::timerfd_settime(static_cast<int>(timer_), 0, &off, nullptr);
    running_ = false;
}

Tick_Clock::Wake Tick_Clock::Wait()
{
    if (!ok_)
        return Wake::FAILED;
    for (;;) {
        pollfd fds[2] = {{static_cast<int>(stop_), POLLIN, 0}, {static_cast<int>(timer_), POLLIN, 0}};
        const int ready = ::poll(fds, running_ ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Wake::FAILED;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info = {};
            if (::read(static_cast<int>(stop_), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                stop_signal_ = static_cast<int>(info.ssi_signo);
                return Wake::STOP;
            }
        }
        if (running_ && (fds[1].revents & POLLIN)) {
            uint64_t expirations = 0;
            if (::read(static_cast<int>(timer_), &expirations, sizeof expirations) ==
                static_cast<ssize_t>(sizeof expirations))
                return Wake::TICK;
        }
    }
}
