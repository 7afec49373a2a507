// The serial channel: the one record that owns the port, its wake object,
// the two byte rings and the two worker threads. Comm_Open and Comm_Close
// (comm.h) are the program's operations on it; its destructor closes it, so
// no way out of the program leaves a worker running.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/port_error.h"
#include "platform/serial_port.h"

constexpr int RING_SIZE = 1024;
constexpr int TRANSFER_SIZE = 64;

struct Channel_Record {
    Channel_Record() = default;
    Channel_Record(const Channel_Record &) = delete;
    Channel_Record &operator=(const Channel_Record &) = delete;
    ~Channel_Record();

    // ---- Shared, atomics only. Each ring has one producer, which alone
    // writes its head, and one consumer, which alone writes its tail.
    std::atomic<int32_t> rx_head{0}; // receive worker
    std::atomic<int32_t> rx_tail{0}; // window's thread
    std::atomic<int32_t> tx_head{0}; // window's thread
    // Transmit worker; moves only once the bytes behind it are written, so
    // tail == head means nothing queued is still to be written.
    std::atomic<int32_t> tx_tail{0};
    std::atomic<uint8_t> rx_running{0}; // window's thread sets and clears
    std::atomic<uint8_t> tx_running{0};
    // Bumped after every publish of tx_head and on stop, so an idle
    // transmit worker blocks instead of polling the ring. It sleeps on a
    // condition variable, not on the atomic's own wait: mingw's libstdc++
    // can miss that wait's wake-up, which would stall the line and the close.
    std::atomic<uint32_t> tx_signal{0};
    std::mutex tx_sleep;
    std::condition_variable tx_wake;
    // Counters of what was dropped, for diagnosis; never reset by an open.
    std::atomic<uint32_t> tx_refused{0}; // frames that did not fit Tx_Ring (window's thread)
    std::atomic<uint32_t> rx_dropped{0}; // bytes that did not fit Rx_Ring (receive worker)
    // Bytes the port has taken since the open, counted up to the first byte
    // it had to drop: a frame that ends at or before this offset of the
    // queued stream is on the line whole (transmit worker, and the window's
    // thread for the bytes it writes itself while the ring is empty).
    std::atomic<uint64_t> tx_taken{0};
    // The far end is gone (a read or write failed with a hang-up, or poll
    // said so); set by either worker, cleared by the open.
    std::atomic<uint8_t> hung_up{0};

    // ---- Ring cells: written by the ring's producer before it publishes
    // head, read by its consumer before it publishes tail.
    uint8_t Rx_Ring[RING_SIZE] = {};
    uint8_t Tx_Ring[RING_SIZE] = {};

    // ---- Receive worker only, between Comm_Open and Comm_Close.
    uint8_t Rx_Read_Buffer[TRANSFER_SIZE] = {};
    uint32_t bytes_read = 0;
    uint32_t wait_result = 0;
    uint32_t read_pending = 0;

    // ---- Transmit worker only: a copy of the oldest queued bytes, of which
    // bytes_written have gone to the port.
    uint8_t Tx_Chunk[TRANSFER_SIZE] = {};
    int32_t tx_chunk_len = 0;
    uint32_t bytes_written = 0;
    uint32_t write_pending = 0;
    bool tx_lost = false; // a byte was dropped since the open

    // ---- Window's thread only. port and wake are set before the workers
    // start and closed after they are joined; the workers only use them.
    uint8_t last_byte = 0;
    uint64_t tx_queued = 0; // bytes queued since the open
    Serial_Handle port = SERIAL_INVALID;
    Serial_Handle wake = SERIAL_INVALID;
    std::thread receive_thread;
    std::thread transmit_thread;
    bool open = false;
    Port_Error last_error;
    // Told on the receive worker after bytes have gone into Rx_Ring, and
    // on either worker at a hang-up; set only while no worker runs
    // (Comm_On_Arrival).
    void (*arrival_hook)(void *context) = nullptr;
    void *arrival_context = nullptr;
};

extern Channel_Record Channel;

// Receive worker: appends what fits; the rest is counted in rx_dropped.
void Rx_Put_Bytes(const uint8_t *data, uint32_t count);
// Window's thread: 1 with the oldest byte in Channel.last_byte, 0 when empty.
int32_t Rx_Get_Byte();
// Window's thread: queues the whole frame, or none of it when it does not
// fit (counted in tx_refused). Returns 1 when queued. With nothing else
// queued, the port takes what it can at once and the rest is queued.
int32_t Tx_Put_Bytes(const uint8_t *data, uint32_t count);

// Empties both rings and the workers' buffers. Only while no worker runs:
// the first step of Comm_Open.
void Channel_Reset();

// Wakes a transmit worker blocked on an empty Tx_Ring.
void Tx_Signal();

inline int32_t Ring_Next(int32_t index) { return index + 1 == RING_SIZE ? 0 : index + 1; }
inline int32_t Ring_Used(int32_t head, int32_t tail)
{
    const int32_t n = head - tail;
    return n < 0 ? n + RING_SIZE : n;
}
