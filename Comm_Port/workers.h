// Shared between Comm_Open/Comm_Close and the two serial workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// Signalled by Comm_Close so both workers leave their waits at once.
extern intptr_t Port_Wake;

// Set by the transmit worker before it takes bytes out of Tx_Ring, cleared
// once that chunk has been written or dropped: with the ring empty and this
// clear, nothing is left for the port to take.
extern std::atomic<uint8_t> Tx_Busy;

void Serial_Receive();
void Serial_Transmit();

// How Comm_Open starts a worker; throws std::system_error when it cannot.
// Tests replace it to make a start fail.
extern std::thread (*Start_Worker)(void (*body)());
