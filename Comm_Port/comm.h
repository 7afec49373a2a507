// Opening and closing the serial channel, on the window's thread.
#pragma once

#include <cstdint>

#include "platform/port_error.h"

// Empties both rings, opens "COM1" to "COM9" or a device path (see
// Serial_Device_Path; "NONE" and any other name fail), sets the line to 19200 8N1 raw and starts both workers. Returns 1
// when the channel is open, 0 when nothing stayed open; Comm_Last_Error then
// says why. Only while closed.
int32_t Comm_Open(const char *port_name);

// Why the last Comm_Open failed; kind NONE after one that succeeded.
const Port_Error &Comm_Last_Error();

// Stops and joins both workers, then closes the port. Returns within about
// half a second whatever the port does; a closed channel is left alone.
void Comm_Close();

// hook(context) runs on the receive worker each time bytes have gone into
// Rx_Ring, and once on either worker when the far end hangs up, so a reader
// may act at once instead of at its next look; it must only wake that
// reader. nullptr for none. Takes effect at the next Comm_Open; call it only
// while the channel is closed.
void Comm_On_Arrival(void (*hook)(void *context), void *context);

// Waits until everything queued in Tx_Ring has been written and the port
// has sent it out, for at most timeout_ms. Returns 1 when all went out, 0 on
// time-out and at once when the channel is closed, -1 as soon as the device
// is found gone (hung up, unplugged): what is still queued never goes.
int32_t Comm_Drain(int timeout_ms);
