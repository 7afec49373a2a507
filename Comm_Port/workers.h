// The two serial workers, started by Comm_Open and joined by Comm_Close.
#pragma once

#include <thread>

void Serial_Receive();
void Serial_Transmit();

// How Comm_Open starts a worker; throws std::system_error when it cannot.
// Tests replace it to make a start fail.
extern std::thread (*Start_Worker)(void (*body)());
