// The two serial workers: Serial_Receive moves bytes from the port into
// Rx_Ring, Serial_Transmit moves them from Tx_Ring to the port in chunks of
// up to 64. Neither reports anything: a lost device shows up in the link only
// as frames that stop arriving.
#include "workers.h"

#include "channel.h"
#include "comm.h"
#include "platform/serial_port.h"

#include <chrono>

intptr_t Port_Wake = SERIAL_INVALID;
std::atomic<uint8_t> Tx_Busy{0};

namespace {

constexpr int RECEIVE_PASS_MS = 500;
// How long the transmit worker waits for room on the line before it looks at
// tx_running again.
constexpr int WRITE_WAIT_STEP_MS = 100;

using Clock = std::chrono::steady_clock;

// After a hang-up or a read error the port answers every call at once, so a
// retry now would spin: sit out what is left of this pass, unless woken.
void Rest_Of_Pass(Clock::time_point pass_start)
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start);
    const int left = RECEIVE_PASS_MS - static_cast<int>(spent.count());
    if (left > 0)
        Wake_Wait(Port_Wake, left);
}

// Reads what the port holds, up to all of Rx_Read_Buffer: a burst costs one
// call instead of one per byte, and the order is the port's.
Io_Status Take_Input()
{
    const Io_Result r = Serial_Read(Port_Handle, Rx_Read_Buffer, TRANSFER_SIZE);
    if (r.status == Io_Status::DONE) {
        Channel.bytes_read = r.count;
        Rx_Put_Bytes(Rx_Read_Buffer, Channel.bytes_read);
    }
    return r.status;
}

void Chunk_Done()
{
    Channel.write_pending = 0;
    // Release: Comm_Drain that sees 0 also sees the chunk's tail advance.
    Tx_Busy.store(0, std::memory_order_release);
}

// One attempt at the rest of the chunk. bytes_written counts how much of
// Tx_Chunk the port has taken so far, so a short write resumes where it
// stopped rather than sending bytes twice.
void Write_Chunk()
{
    const uint32_t done = Channel.bytes_written;
    const Io_Result r = Serial_Write(Port_Handle, Tx_Chunk + done,
                                     static_cast<uint32_t>(Channel.tx_chunk_len) - done);
    switch (r.status) {
    case Io_Status::DONE:
        Channel.bytes_written = done + r.count;
        if (Channel.bytes_written >= static_cast<uint32_t>(Channel.tx_chunk_len))
            Chunk_Done();
        return;
    case Io_Status::WOULD_BLOCK: {
        // Flow control or a full driver queue. Bounded waits, so a line that
        // never frees up cannot keep Comm_Close waiting.
        const Wait_Status w = Serial_Wait(Port_Handle, Wait_For::OUTPUT, Port_Wake, WRITE_WAIT_STEP_MS);
        if (w == Wait_Status::GONE || w == Wait_Status::FAILED)
            Chunk_Done();
        return;
    }
    case Io_Status::GONE:
    case Io_Status::FAILED:
        // A write that fails outright drops the chunk; the link never waits
        // for an answer, so nothing is owed to anyone.
        Chunk_Done();
        return;
    }
}

// Copies up to 64 queued bytes into Tx_Chunk. tx_head is reloaded at every
// step, so bytes queued meanwhile may join this chunk.
void Fill_Chunk()
{
    // Set before tail moves: a Comm_Drain that sees the new tail sees this.
    Tx_Busy.store(1, std::memory_order_relaxed);
    int32_t tail = Channel.tx_tail.load(std::memory_order_relaxed);
    Channel.tx_chunk_fill = 0;
    while (Channel.tx_chunk_fill < TRANSFER_SIZE && Channel.tx_head.load(std::memory_order_acquire) != tail) {
        Tx_Chunk[Channel.tx_chunk_fill] = Tx_Ring[tail];
        tail = Ring_Next(tail);
        // Release: the cell has been read before the producer may reuse it.
        Channel.tx_tail.store(tail, std::memory_order_release);
        ++Channel.tx_chunk_fill;
    }
    Channel.tx_chunk_len = Channel.tx_chunk_fill;
    Channel.bytes_written = 0;
    Channel.write_pending = 1;
}

}  // namespace

void Serial_Receive()
{
    while (Channel.rx_running.load(std::memory_order_acquire)) {
        const Clock::time_point pass_start = Clock::now();
        if (!Channel.read_pending) {
            // read_pending clear: try the port now.
            const Io_Status s = Take_Input();
            if (s == Io_Status::WOULD_BLOCK)
                Channel.read_pending = 1;
            else if (s != Io_Status::DONE)
                Rest_Of_Pass(pass_start);
            continue;
        }
        // read_pending set: wait for input, at most one pass.
        const Wait_Status w = Serial_Wait(Port_Handle, Wait_For::INPUT, Port_Wake, RECEIVE_PASS_MS);
        Channel.wait_result = static_cast<uint32_t>(w);
        switch (w) {
        case Wait_Status::READY: {
            const Io_Status s = Take_Input();
            if (s == Io_Status::WOULD_BLOCK)
                break;
            Channel.read_pending = 0;
            if (s != Io_Status::DONE)
                Rest_Of_Pass(pass_start);
            break;
        }
        case Wait_Status::GONE:
        case Wait_Status::FAILED:
            Channel.read_pending = 0;
            Rest_Of_Pass(pass_start);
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
        Channel.tx_signal.wait(seen, std::memory_order_acquire);
    }
}
