// The Tick's clock on Linux: a timerfd for the Ticks, a signalfd for
// SIGINT and SIGTERM and an eventfd for the nudges, waited on with poll. The signals are blocked so
// that they queue for the signalfd instead of ending the process.
#include "platform/tick_clock.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <poll.h>
#include <sys/eventfd.h>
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
    nudge_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ok_ = stop_ >= 0 && timer_ >= 0 && nudge_ >= 0;
}

Tick_Clock::~Tick_Clock()
{
    if (timer_ >= 0)
        ::close(static_cast<int>(timer_));
    if (stop_ >= 0)
        ::close(static_cast<int>(stop_));
    if (nudge_ >= 0)
        ::close(static_cast<int>(nudge_));
}

void Tick_Clock::Nudge()
{
    // The counter adds up until a wait reads it: no nudge is lost.
    const uint64_t one = 1;
    if (nudge_ >= 0 && ::write(static_cast<int>(nudge_), &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        // Only a counter at its limit refuses, and it already wakes the wait.
    }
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
        pollfd fds[3] = {{static_cast<int>(stop_), POLLIN, 0},
                         {static_cast<int>(nudge_), POLLIN, 0},
                         {running_ ? static_cast<int>(timer_) : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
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
        if (running_ && (fds[2].revents & POLLIN)) {
            uint64_t expirations = 0;
            if (::read(static_cast<int>(timer_), &expirations, sizeof expirations) ==
                static_cast<ssize_t>(sizeof expirations))
                return Wake::TICK;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t nudges = 0;
            if (::read(static_cast<int>(nudge_), &nudges, sizeof nudges) == static_cast<ssize_t>(sizeof nudges))
                return Wake::NUDGED;
        }
    }
}
