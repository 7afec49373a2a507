// When a front end's Tick timer fires next, for a session that may sleep
// through the Ticks it calls quiet (Session::Quiet_Ticks): the timer keeps
// to the Ticks' own beat, and whatever wakes the front end between them
// first passes the quiet Ticks whose time has come.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/session.h"

class Tick_Pacer {
public:
    // The timer (re)starts on the usual beat at now_ms.
    void Restart(int64_t now_ms)
    {
        last_ms_ = now_ms;
        quiet_ = 0;
    }

    // The timer fired at now_ms: the quiet Ticks it slept through, to pass
    // before the Tick it fired for.
    int Fired(int64_t now_ms)
    {
        const int slept = quiet_;
        Restart(now_ms);
        return slept;
    }

    // Woken between two Ticks at now_ms: the quiet Ticks whose time has come,
    // to pass before anything else.
    int Due(int64_t now_ms)
    {
        const int64_t elapsed = std::max<int64_t>(0, now_ms - last_ms_) / TICK_INTERVAL_MS;
        const int due = static_cast<int>(std::min<int64_t>(elapsed, quiet_));
        last_ms_ += int64_t{due} * TICK_INTERVAL_MS;
        quiet_ -= due;
        return due;
    }

    // The quiet ones are quiet no more: the rest of them are passed when
    // the timer next fires, which is at the next Tick on the beat. Answers
    // the ms until then.
    int64_t Cut(int64_t now_ms)
    {
        const int64_t elapsed = std::max<int64_t>(0, now_ms - last_ms_) / TICK_INTERVAL_MS;
        quiet_ = static_cast<int>(std::min<int64_t>(elapsed, quiet_));
        return Wait_Ms(now_ms);
    }

    // After the Ticks have run, with quiet Ticks to sleep through next: the
    // ms from now_ms until the timer should fire.
    int64_t Plan(int64_t now_ms, int quiet)
    {
        quiet_ = std::max(0, quiet);
        return Wait_Ms(now_ms);
    }

    int Quiet() const { return quiet_; }

private:
    int64_t Wait_Ms(int64_t now_ms) const
    {
        return std::max<int64_t>(0, last_ms_ + int64_t{quiet_ + 1} * TICK_INTERVAL_MS - now_ms);
    }

    int64_t last_ms_ = 0; // when the last Tick ran or was passed
    int quiet_ = 0;       // quiet Ticks after it that the timer sleeps through
};
