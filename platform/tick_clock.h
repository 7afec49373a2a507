// The Tick's clock for a front end without an event loop: a periodic timer
// to block on between Ticks, and the requests to stop (SIGINT and SIGTERM;
// Ctrl-C, Ctrl-Break and the console's close on Windows) that end the wait.
// Nothing spins: between Ticks the thread sleeps in the system. One backend
// per platform: tick_clock_linux.cpp (timerfd, signalfd, eventfd),
// tick_clock_win32.cpp (waitable timer, console control handler, event).
#pragma once

#include <cstdint>

class Tick_Clock {
public:
    // Takes the stop requests from here on (a signal ignored at start, as
    // in a background job, stays ignored); a write to a pipe nobody reads
    // fails (EPIPE) instead of ending the process. Make it before any
    // thread starts: the threads must leave the signals to it.
    Tick_Clock();
    ~Tick_Clock();
    Tick_Clock(const Tick_Clock &) = delete;
    Tick_Clock &operator=(const Tick_Clock &) = delete;

    // False when the system gave no timer or no way to hear the requests.
    bool Ok() const { return ok_; }

    // A Tick every interval_ms from now on, the first after one interval.
    void Start(int interval_ms);
    void Stop();
    bool Running() const { return running_; }

    enum class Wake : uint8_t {
        TICK,   // a Tick is due (or more than one: a late wake-up is one Tick)
        STOP,   // a stop was asked for; it wins over a Tick due at once
        FAILED, // the wait itself failed
        NUDGED, // Nudge was called since the last NUDGED
    };
    // Blocks until a Tick is due or a stop is asked for; while stopped, only
    // a stop ends it. Each request ends one wait.
    Wake Wait();
    // From any thread: ends the current or the next wait with NUDGED (a
    // stop and a due Tick come first). Nudges before that wait ends are one.
    void Nudge();
    // The signal (or console event) of the last STOP.
    int Stop_Signal() const { return stop_signal_; }

private:
    intptr_t timer_ = -1;
    intptr_t stop_ = -1;
    intptr_t nudge_ = -1;
    bool ok_ = false;
    bool running_ = false;
    int stop_signal_ = 0;
};
