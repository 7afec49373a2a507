// Opening and closing the serial channel; both run on the window's thread.
#pragma once

#include <cstdint>

int32_t Comm_Open(const char *port_name);
void Comm_Close();
int32_t Comm_Drain(int timeout_ms);
