#include "channel.h"

#include <cstring>

Channel_Record Channel;
uint8_t Rx_Ring[RING_SIZE];
uint8_t Tx_Ring[RING_SIZE];
uint8_t Rx_Read_Buffer[TRANSFER_SIZE];
uint8_t Tx_Chunk[TRANSFER_SIZE];

// The producer owns head: it loads its own head relaxed, the consumer's tail
// with acquire (so the cell it is about to reuse has been read), and publishes
// with a release store after the byte is in its cell. One cell stays empty,
// so a full ring never reads as empty; bytes that do not fit are dropped.
static void Put_Bytes(uint8_t *ring, std::atomic<int32_t> &head, const std::atomic<int32_t> &tail,
                      const uint8_t *data, uint32_t count)
{
    int32_t h = head.load(std::memory_order_relaxed);
    const int32_t t = tail.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t next = Ring_Next(h);
        if (next == t)
            break;
        ring[h] = data[i];
        h = next;
    }
    head.store(h, std::memory_order_release);
}

void Rx_Put_Bytes(const uint8_t *data, uint32_t count)
{
    Put_Bytes(Rx_Ring, Channel.rx_head, Channel.rx_tail, data, count);
}

void Tx_Put_Bytes(const uint8_t *data, uint32_t count)
{
    if (count == 0)
        return;
    Put_Bytes(Tx_Ring, Channel.tx_head, Channel.tx_tail, data, count);
    Tx_Signal();
}

int32_t Rx_Get_Byte()
{
    const int32_t t = Channel.rx_tail.load(std::memory_order_relaxed);
    // Acquire pairs with the producer's release: the cell under head is filled.
    if (Channel.rx_head.load(std::memory_order_acquire) == t) {
        Channel.last_byte = 0;
        return 0;
    }
    Channel.last_byte = Rx_Ring[t];
    // Release so the producer sees the cell free only after it has been read.
    Channel.rx_tail.store(Ring_Next(t), std::memory_order_release);
    return 1;
}

void Tx_Signal()
{
    Channel.tx_signal.fetch_add(1, std::memory_order_release);
    Channel.tx_signal.notify_all();
}

void Channel_Reset()
{
    std::memset(Rx_Ring, 0, sizeof Rx_Ring);
    std::memset(Tx_Ring, 0, sizeof Tx_Ring);
    Channel.rx_head.store(0);
    Channel.rx_tail.store(0);
    Channel.tx_head.store(0);
    Channel.tx_tail.store(0);
    std::memset(Rx_Read_Buffer, 0, sizeof Rx_Read_Buffer);
    std::memset(Tx_Chunk, 0, sizeof Tx_Chunk);
    Channel.bytes_read = 0;
    Channel.bytes_written = 0;
    Channel.tx_chunk_len = 0;
    Channel.tx_chunk_fill = 0;
    Channel.last_byte = 0;
    Channel.wait_result = 0;
    Channel.read_pending = 0;
    Channel.write_pending = 0;
    Channel.rx_running.store(0);
    Channel.tx_running.store(0);
}
