#include "Comm_Port/channel.h"

#include <cstring>

void Rx_Put_Bytes(const uint8_t *data, uint32_t count)
{
    // The producer owns head: its own head relaxed, the consumer's tail with
    // acquire (the cell it reuses has been read), publish with release after
    // the bytes are in their cells. One cell stays empty, so a full ring
    // never reads as empty.
    int32_t h = Channel.rx_head.load(std::memory_order_relaxed);
    const int32_t t = Channel.rx_tail.load(std::memory_order_acquire);
    uint32_t i = 0;
    for (; i < count; ++i) {
        const int32_t next = Ring_Next(h);
        if (next == t)
            break;
        Channel.Rx_Ring[h] = data[i];
        h = next;
    }
    Channel.rx_head.store(h, std::memory_order_release);
    if (i < count)
        Channel.rx_dropped.fetch_add(count - i, std::memory_order_relaxed);
}

namespace {

// Only while the ring is empty: the worker's last write, and any drop it
// marked in tx_lost, came before the tail that showed the ring empty. A
// failure is not handled here: the bytes are queued, and the worker meets
// it and handles it as its own.
uint32_t Write_Now(const uint8_t *data, uint32_t count)
{
    const Io_Result r = Serial_Write_Now(Channel.port, data, count);
    if (r.status != Io_Status::DONE)
        return 0;
    if (!Channel.tx_lost)
        Channel.tx_taken.fetch_add(r.count, std::memory_order_release);
    return r.count;
}

}  // namespace

int32_t Tx_Put_Bytes(const uint8_t *data, uint32_t count)
{
    if (count == 0)
        return 1;
    int32_t h = Channel.tx_head.load(std::memory_order_relaxed);
    const int32_t t = Channel.tx_tail.load(std::memory_order_acquire);
    // A frame cut short would reach the device as a different command.
    if (count > static_cast<uint32_t>(RING_SIZE - 1 - Ring_Used(h, t))) {
        Channel.tx_refused.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    Channel.tx_queued += count;
    // Nothing queued is still to be written: the frame goes to the port from
    // this thread. Waking the transmit worker for a few bytes cost more than
    // the write. What the port does not take now, the worker writes.
    uint32_t sent = 0;
    if (h == t && Channel.open && count <= TRANSFER_SIZE)
        sent = Write_Now(data, count);
    if (sent == count)
        return 1;
    for (uint32_t i = sent; i < count; ++i) {
        Channel.Tx_Ring[h] = data[i];
        h = Ring_Next(h);
    }
    Channel.tx_head.store(h, std::memory_order_release);
    Tx_Signal();
    return 1;
}

int32_t Rx_Get_Byte()
{
    const int32_t t = Channel.rx_tail.load(std::memory_order_relaxed);
    // Acquire pairs with the producer's release: the cell under head is filled.
    if (Channel.rx_head.load(std::memory_order_acquire) == t) {
        Channel.last_byte = 0;
        return 0;
    }
    Channel.last_byte = Channel.Rx_Ring[t];
    // Release so the producer sees the cell free only after it has been read.
    Channel.rx_tail.store(Ring_Next(t), std::memory_order_release);
    return 1;
}

void Tx_Signal()
{
    Channel.tx_signal.fetch_add(1, std::memory_order_release);
    // Taken and let go between the bump and the notify: a worker that saw
    // the old value is then either before its check (and sees the new one)
    // or asleep (and is woken), never between the two.
    { const std::lock_guard<std::mutex> between(Channel.tx_sleep); }
    Channel.tx_wake.notify_all();
}

void Channel_Reset()
{
    std::memset(Channel.Rx_Ring, 0, sizeof Channel.Rx_Ring);
    std::memset(Channel.Tx_Ring, 0, sizeof Channel.Tx_Ring);
    Channel.rx_head.store(0);
    Channel.rx_tail.store(0);
    Channel.tx_head.store(0);
    Channel.tx_tail.store(0);
    std::memset(Channel.Rx_Read_Buffer, 0, sizeof Channel.Rx_Read_Buffer);
    std::memset(Channel.Tx_Chunk, 0, sizeof Channel.Tx_Chunk);
    Channel.bytes_read = 0;
    Channel.bytes_written = 0;
    Channel.tx_chunk_len = 0;
    Channel.last_byte = 0;
    Channel.wait_result = 0;
    Channel.read_pending = 0;
    Channel.write_pending = 0;
    Channel.tx_lost = false;
    Channel.tx_queued = 0;
    Channel.tx_taken.store(0);
    Channel.hung_up.store(0);
    Channel.rx_running.store(0);
    Channel.tx_running.store(0);
}
