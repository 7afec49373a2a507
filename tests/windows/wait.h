// Waits, bounded, for an outcome: the tests under wine wait for what a
// worker, the simulator or the window's own timer brings, never for a time.
#pragma once

#include <chrono>
#include <functional>

// Generous: the machine may be busy, and wine adds its own latency. between
// runs while done is false: a short sleep, or the window's messages.
inline bool Wait_Until(const std::function<bool()> &done, const std::function<void()> &between,
                       std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        between();
    }
    return true;
}
