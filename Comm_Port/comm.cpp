// Comm_Open, Comm_Close and Comm_Drain: the channel's life on the window's
// thread.
#include "comm.h"

#include "channel.h"
#include "workers.h"
#include "platform/serial_port.h"

#include <algorithm>
#include <chrono>
#include <system_error>

intptr_t Port_Handle = SERIAL_INVALID;

namespace {

std::thread Transmit_Thread;
std::thread Receive_Thread;
bool Channel_Open = false;

constexpr int DRAIN_STEP_MS = 10;

std::thread Start_Thread(void (*body)()) { return std::thread(body); }

// Clears the run flags, wakes and joins whichever workers run, then closes
// the wake object and the port, newest first. Used by Comm_Close and by a
// Comm_Open that fails half way.
void Shut_Down()
{
    Channel.rx_running.store(0, std::memory_order_release);
    Channel.tx_running.store(0, std::memory_order_release);
    Tx_Signal();
    if (Port_Wake != SERIAL_INVALID)
        Wake_Signal(Port_Wake);
    // The join is how we know both have left their loops before the handles
    // they use are closed.
    if (Receive_Thread.joinable())
        Receive_Thread.join();
    if (Transmit_Thread.joinable())
        Transmit_Thread.join();
    if (Port_Wake != SERIAL_INVALID)
        Wake_Close(Port_Wake);
    if (Port_Handle != SERIAL_INVALID)
        Serial_Close(Port_Handle);
    Port_Wake = SERIAL_INVALID;
    Port_Handle = SERIAL_INVALID;
}

bool Start_Workers()
{
    try {
        Transmit_Thread = Start_Worker(Serial_Transmit);
        Receive_Thread = Start_Worker(Serial_Receive);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

}  // namespace

std::thread (*Start_Worker)(void (*body)()) = Start_Thread;

int32_t Comm_Open(const char *port_name)
{
    // Callers open only a closed channel; should one not, close it first
    // rather than reset the record under running workers.
    Comm_Close();
    // Whatever either ring still held is discarded, whether or not the open
    // succeeds. No worker runs here: the last Comm_Close joined them.
    Channel_Reset();
    Tx_Busy.store(0, std::memory_order_relaxed);
    Port_Handle = Serial_Open(port_name);
    if (Port_Handle == SERIAL_INVALID)
        return 0;
    Port_Wake = Wake_Create();
    if (Port_Wake == SERIAL_INVALID || !Serial_Configure(Port_Handle)) {
        Shut_Down();
        return 0;
    }
    // Set before the threads start; starting them publishes the flags, the
    // handles and the reset record to them.
    Channel.rx_running.store(1, std::memory_order_relaxed);
    Channel.tx_running.store(1, std::memory_order_relaxed);
    if (!Start_Workers()) {
        Shut_Down();
        return 0;
    }
    Channel_Open = true;
    return 1;
}

void Comm_Close()
{
    if (!Channel_Open)
        return;
    Shut_Down();
    Channel_Open = false;
}

int32_t Comm_Drain(int timeout_ms)
{
    if (!Channel_Open)
        return 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Tail (acquire) before Tx_Busy: the worker sets Tx_Busy before it
        // moves the tail, so an empty ring with Tx_Busy clear means the last
        // chunk has been written, not merely taken.
        const bool queue_empty = Channel.tx_tail.load(std::memory_order_acquire) ==
                                 Channel.tx_head.load(std::memory_order_relaxed);
        if (queue_empty && Tx_Busy.load(std::memory_order_acquire) == 0) {
            const int32_t drained = Serial_Output_Drained(Port_Handle);
            if (drained != 0)
                return drained > 0 ? 1 : 0;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        // Neither the ring nor the driver's queue can be waited on with a time
        // limit, so look again in short steps; this runs only at shutdown.
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(DRAIN_STEP_MS), left));
    }
}
