// The Tick's clock on Windows: a periodic waitable timer for the Ticks, an
// event that the console control handler sets on Ctrl-C, Ctrl-Break or the
// console's close, and an event for the nudges, waited on together, the
// stop first.
#include "platform/tick_clock.h"

#include <windows.h>

namespace {

// The handler runs on a thread of the system's: it only sets the event.
HANDLE Stop_Event = nullptr;
volatile LONG Stop_Kind = 0;

BOOL WINAPI On_Console_Control(DWORD kind)
{
    switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ::InterlockedExchange(&Stop_Kind, static_cast<LONG>(kind) + 1);
        ::SetEvent(Stop_Event);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

Tick_Clock::Tick_Clock()
{
    if (Stop_Event == nullptr)
        Stop_Event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stop_ = reinterpret_cast<intptr_t>(Stop_Event);
    const HANDLE timer = ::CreateWaitableTimerA(nullptr, FALSE, nullptr);
    timer_ = timer ? reinterpret_cast<intptr_t>(timer) : -1;
    // Auto-reset: the wait that sees it clears it.
    const HANDLE nudge = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    nudge_ = nudge ? reinterpret_cast<intptr_t>(nudge) : -1;
    ok_ = Stop_Event != nullptr && timer != nullptr && nudge != nullptr &&
          ::SetConsoleCtrlHandler(On_Console_Control, TRUE);
}

Tick_Clock::~Tick_Clock()
{
    ::SetConsoleCtrlHandler(On_Console_Control, FALSE);
    if (timer_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(timer_));
    if (nudge_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(nudge_));
}

void Tick_Clock::Nudge()
{
    if (nudge_ != -1)
        ::SetEvent(reinterpret_cast<HANDLE>(nudge_));
}

void Tick_Clock::Start(int interval_ms)
{
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(interval_ms) * 10000; // relative, in 100 ns
    running_ = timer_ != -1 &&
               ::SetWaitableTimer(reinterpret_cast<HANDLE>(timer_), &due, interval_ms, nullptr, nullptr, FALSE);
}

void Tick_Clock::Stop()
{
    if (timer_ != -1)
        ::CancelWaitableTimer(reinterpret_cast<HANDLE>(timer_));
    running_ = false;
}

Tick_Clock::Wake Tick_Clock::Wait()
{
    if (!ok_)
        return Wake::FAILED;
    // The lowest index signalled wins: the stop, then a due Tick, then a nudge.
    const HANDLE handles[3] = {reinterpret_cast<HANDLE>(stop_),
                               reinterpret_cast<HANDLE>(running_ ? timer_ : nudge_),
                               reinterpret_cast<HANDLE>(nudge_)};
    const DWORD result = ::WaitForMultipleObjects(running_ ? 3 : 2, handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) {
        // Each request ends one wait, as a signal does on Linux.
        ::ResetEvent(reinterpret_cast<HANDLE>(stop_));
        stop_signal_ = static_cast<int>(Stop_Kind) - 1;
        return Wake::STOP;
    }
    if (result == WAIT_OBJECT_0 + 1)
        return running_ ? Wake::TICK : Wake::NUDGED;
    if (result == WAIT_OBJECT_0 + 2)
        return Wake::NUDGED;
    return Wake::FAILED;
}
