// The state the window's thread shares with the two serial workers: the
// Channel record, the port handle, the two rings and the transfer buffers.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int RING_SIZE = 1024;
constexpr int TRANSFER_SIZE = 64;

struct Channel_Record {
    std::atomic<int32_t> rx_head;
    std::atomic<int32_t> rx_tail;
    std::atomic<int32_t> tx_head;
    std::atomic<int32_t> tx_tail;
    uint32_t bytes_read;
    uint32_t bytes_written;
    int32_t tx_chunk_len;
    int32_t tx_chunk_fill;
    uint8_t last_byte;
    uint32_t wait_result;
    uint32_t read_pending;
    uint32_t write_pending;
    std::atomic<uint8_t> rx_running;
    std::atomic<uint8_t> tx_running;
    // Bumped after every publish of tx_head and on stop, so an idle transmit
    // worker can block on it instead of polling the ring.
    std::atomic<uint32_t> tx_signal;
};

extern Channel_Record Channel;
extern uint8_t Rx_Ring[RING_SIZE];
extern uint8_t Tx_Ring[RING_SIZE];
extern uint8_t Rx_Read_Buffer[TRANSFER_SIZE];
extern uint8_t Tx_Chunk[TRANSFER_SIZE];

void Rx_Put_Bytes(const uint8_t *data, uint32_t count);
int32_t Rx_Get_Byte();
void Tx_Put_Bytes(const uint8_t *data, uint32_t count);

// Empties both rings and buffers and clears the record. Only while no
// worker runs: the first step of Comm_Open.
void Channel_Reset();

// Wakes a transmit worker blocked on an empty Tx_Ring.
void Tx_Signal();

inline int32_t Ring_Next(int32_t index) { return index + 1 == RING_SIZE ? 0 : index + 1; }
