// The two serial workers: Serial_Receive moves bytes from the port into
// Rx_Ring, Serial_Transmit moves them from Tx_Ring to the port in chunks of
// up to 64. Neither reports anything but counts: what the port took
// (tx_taken) and whether its far end hung up (hung_up).
#include "Comm_Port/workers.h"

#include "Comm_Port/channel.h"
#include "platform/serial_port.h"

#include <chrono>

namespace {

constexpr int RECEIVE_PASS_MS = 500;
// How long the transmit worker waits for room on the line before it looks at
// tx_running again.
constexpr int WRITE_WAIT_STEP_MS = 100;

using Clock = std::chrono::steady_clock;

// The Tick's thread hears of it as of an arrival: a link asleep between
// two polls looks at once.
void Hung_Up()
{
    if (Channel.hung_up.exchange(1, std::memory_order_acq_rel) == 0 && Channel.arrival_hook)
        Channel.arrival_hook(Channel.arrival_context);
}

// After a hang-up or a read error the port answers every call at once, so a
// retry now would spin: sit out what is left of this pass, unless woken.
void Rest_Of_Pass(Io_Status status, Clock::time_point pass_start)
{
    if (status == Io_Status::GONE)
        Hung_Up();
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start);
    const int left = RECEIVE_PASS_MS - static_cast<int>(spent.count());
    if (left > 0)
        Wake_Wait(Channel.wake, left);
}

// Reads what the port holds, up to all of Rx_Read_Buffer: a burst costs one
// call instead of one per byte, and the order is the port's.
Io_Status Take_Input()
{
    const Io_Result r = Serial_Read(Channel.port, Channel.Rx_Read_Buffer, TRANSFER_SIZE);
    if (r.status == Io_Status::DONE) {
        Channel.bytes_read = r.count;
        Rx_Put_Bytes(Channel.Rx_Read_Buffer, Channel.bytes_read);
        if (Channel.arrival_hook && r.count > 0)
            Channel.arrival_hook(Channel.arrival_context);
    }
    return r.status;
}

// A read that did not fill the buffer took all the port held: the next one
// waits for input instead of asking at once and being told there is none.
bool Emptied() { return Channel.bytes_read < TRANSFER_SIZE; }

// The port has taken count more bytes of the chunk: only now may their
// cells in Tx_Ring be reused, and only now does Comm_Drain count them sent.
void Written(uint32_t count)
{
    Channel.bytes_written += count;
    const int32_t tail = Channel.tx_tail.load(std::memory_order_relaxed);
    Channel.tx_tail.store((tail + static_cast<int32_t>(count)) % RING_SIZE, std::memory_order_release);
    if (Channel.bytes_written >= static_cast<uint32_t>(Channel.tx_chunk_len))
        Channel.write_pending = 0;
}

// Published before the tail that follows it moves, so whoever sees the
// tail pass a frame also sees whether the port took it.
void Taken(uint32_t count)
{
    if (!Channel.tx_lost)
        Channel.tx_taken.fetch_add(count, std::memory_order_release);
}

// A write that fails outright drops the rest of the chunk; the link never
// waits for an answer, so nothing is owed to anyone. From here on nothing
// counts as taken: the line may hold a broken frame.
void Drop_Rest(bool gone)
{
    if (gone)
        Hung_Up();
    Channel.tx_lost = true;
    Written(static_cast<uint32_t>(Channel.tx_chunk_len) - Channel.bytes_written);
}

// One attempt at the rest of the chunk; a short write resumes where it
// stopped rather than sending bytes twice.
void Write_Chunk()
{
    const uint32_t done = Channel.bytes_written;
    const Io_Result r = Serial_Write(Channel.port, Channel.Tx_Chunk + done,
                                     static_cast<uint32_t>(Channel.tx_chunk_len) - done);
    switch (r.status) {
    case Io_Status::DONE:
        Taken(r.count);
        Written(r.count);
        return;
    case Io_Status::WOULD_BLOCK: {
        // Flow control or a full driver queue. Bounded waits, so a line that
        // never frees up cannot keep Comm_Close waiting.
        const Wait_Status w = Serial_Wait(Channel.port, Wait_For::OUTPUT, Channel.wake, WRITE_WAIT_STEP_MS);
        if (w == Wait_Status::GONE || w == Wait_Status::FAILED)
            Drop_Rest(w == Wait_Status::GONE);
        return;
    }
    case Io_Status::GONE:
    case Io_Status::FAILED:
        Drop_Rest(r.status == Io_Status::GONE);
        return;
    }
}

// Copies up to 64 of the oldest queued bytes into Tx_Chunk, leaving them
// queued until they are written.
void Fill_Chunk()
{
    int32_t tail = Channel.tx_tail.load(std::memory_order_relaxed);
    const int32_t head = Channel.tx_head.load(std::memory_order_acquire);
    int32_t fill = 0;
    while (fill < TRANSFER_SIZE && tail != head) {
        Channel.Tx_Chunk[fill++] = Channel.Tx_Ring[tail];
        tail = Ring_Next(tail);
    }
    Channel.tx_chunk_len = fill;
    Channel.bytes_written = 0;
    Channel.write_pending = fill > 0;
}

}  // namespace

void Serial_Receive()
{
    while (Channel.rx_running.load(std::memory_order_acquire)) {
        const Clock::time_point pass_start = Clock::now();
        if (!Channel.read_pending) {
            // read_pending clear: try the port now.
            const Io_Status s = Take_Input();
            if (s == Io_Status::WOULD_BLOCK || (s == Io_Status::DONE && Emptied()))
                Channel.read_pending = 1;
            else if (s != Io_Status::DONE)
                Rest_Of_Pass(s, pass_start);
            continue;
        }
        // read_pending set: wait for input, at most one pass.
        const Wait_Status w = Serial_Wait(Channel.port, Wait_For::INPUT, Channel.wake, RECEIVE_PASS_MS);
        Channel.wait_result = static_cast<uint32_t>(w);
        switch (w) {
        case Wait_Status::READY: {
            const Io_Status s = Take_Input();
            if (s == Io_Status::WOULD_BLOCK || (s == Io_Status::DONE && Emptied()))
                break;
            Channel.read_pending = 0;
            if (s != Io_Status::DONE)
                Rest_Of_Pass(s, pass_start);
            break;
        }
        case Wait_Status::GONE:
        case Wait_Status::FAILED:
            Channel.read_pending = 0;
            Rest_Of_Pass(w == Wait_Status::GONE ? Io_Status::GONE : Io_Status::FAILED, pass_start);
            break;
        case Wait_Status::TIMEOUT:
        case Wait_Status::WOKEN:
            break;
        }
    }
}

void Serial_Transmit()
{
    while (Channel.tx_running.load(std::memory_order_acquire)) {
        if (Channel.write_pending) {
            Write_Chunk();
            continue;
        }
        // Load the signal before looking at the ring and the run flag: a
        // Tx_Put_Bytes or Comm_Close after these loads bumps it, and the
        // wait then returns at once instead of missing the wake-up.
        const uint32_t seen = Channel.tx_signal.load(std::memory_order_acquire);
        if (Channel.tx_head.load(std::memory_order_acquire) != Channel.tx_tail.load(std::memory_order_relaxed)) {
            Fill_Chunk();
            continue;
        }
        if (!Channel.tx_running.load(std::memory_order_acquire))
            break;
        std::unique_lock<std::mutex> asleep(Channel.tx_sleep);
        Channel.tx_wake.wait(asleep, [seen] { return Channel.tx_signal.load(std::memory_order_acquire) != seen; });
    }
}
