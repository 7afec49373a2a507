// Comm_Open, Comm_Close and Comm_Drain: the channel's life on the window's
// thread.
#include "Comm_Port/comm.h"

#include "Comm_Port/channel.h"
#include "Comm_Port/workers.h"
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

Channel_Record Channel;

Channel_Record::~Channel_Record() { Comm_Close(); }

namespace {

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
    if (Channel.wake != SERIAL_INVALID)
        Wake_Signal(Channel.wake);
    // The join is how we know both have left their loops before the handles
    // they use are closed.
    if (Channel.receive_thread.joinable())
        Channel.receive_thread.join();
    if (Channel.transmit_thread.joinable())
        Channel.transmit_thread.join();
    if (Channel.wake != SERIAL_INVALID)
        Wake_Close(Channel.wake);
    if (Channel.port != SERIAL_INVALID)
        Serial_Close(Channel.port);
    Channel.wake = SERIAL_INVALID;
    Channel.port = SERIAL_INVALID;
}

bool Start_Workers()
{
    try {
        Channel.transmit_thread = Start_Worker(Serial_Transmit);
        Channel.receive_thread = Start_Worker(Serial_Receive);
    } catch (const std::system_error &error) {
        Port_Error_Set(Channel.last_error, Port_Error_Kind::NO_RESOURCES, error.code().value(), "");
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
    Channel.last_error = Port_Error{};
    Channel.port = Serial_Open(port_name, Channel.last_error);
    if (Channel.port == SERIAL_INVALID)
        return 0;
    Channel.wake = Wake_Create();
    if (Channel.wake == SERIAL_INVALID) {
        Port_Error_Set(Channel.last_error, Port_Error_Kind::NO_RESOURCES, errno, "");
        Shut_Down();
        return 0;
    }
    if (!Serial_Configure(Channel.port, Channel.last_error)) {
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
    Channel.open = true;
    return 1;
}

void Comm_On_Arrival(void (*hook)(void *context), void *context)
{
    // Starting the workers publishes these to them.
    Channel.arrival_hook = hook;
    Channel.arrival_context = context;
}

const Port_Error &Comm_Last_Error() { return Channel.last_error; }

void Comm_Close()
{
    if (!Channel.open)
        return;
    Shut_Down();
    Channel.open = false;
}

int32_t Comm_Drain(int timeout_ms)
{
    if (!Channel.open)
        return 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The tail moves only once its bytes are written: an empty ring
        // means everything queued is with the driver.
        const bool queue_empty = Channel.tx_tail.load(std::memory_order_acquire) ==
                                 Channel.tx_head.load(std::memory_order_relaxed);
        // A port that has hung up takes nothing more: waiting out the limit
        // would only hold up a disconnect or a quit with the cable pulled.
        // Looked at after the tail: a write dropped for a hang-up marks it
        // before the tail passes the dropped bytes.
        if (Channel.hung_up.load(std::memory_order_acquire))
            return -1;
        if (queue_empty) {
            const int32_t drained = Serial_Output_Drained(Channel.port);
            if (drained != 0)
                return drained;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        // Neither the ring nor the driver's queue can be waited on with a time
        // limit, so look again in short steps; this runs only at shutdown.
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(DRAIN_STEP_MS), left));
    }
}
