// The Tick's clock on Windows: a periodic waitable timer for the Ticks and
// an event that the console control handler sets on Ctrl-C, Ctrl-Break or
// the console's close, waited on together, the stop first.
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
    ok_ = Stop_Event != nullptr && timer != nullptr && ::SetConsoleCtrlHandler(On_Console_Control, TRUE);
}

Tick_Clock::~Tick_Clock()
{
    ::SetConsoleCtrlHandler(On_Console_Control, FALSE);
    if (timer_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(timer_));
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
    const HANDLE handles[2] = {reinterpret_cast<HANDLE>(stop_), reinterpret_cast<HANDLE>(timer_)};
    const DWORD result = ::WaitForMultipleObjects(running_ ? 2 : 1, handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) {
        // Each request ends one wait, as a signal does on Linux.
        ::ResetEvent(reinterpret_cast<HANDLE>(stop_));
        stop_signal_ = static_cast<int>(Stop_Kind) - 1;
        return Wake::STOP;
    }
    if (running_ && result == WAIT_OBJECT_0 + 1)
        return Wake::TICK;
    return Wake::FAILED;
}
