// The small serial interface the channel's workers are written against: open
// a port by its COM name or path, set the line, read, write and wait with a time
// limit. One backend per platform; serial_posix.cpp is termios and poll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/port_error.h"

// A descriptor on POSIX; wide enough to hold a Win32 HANDLE as well.
using Serial_Handle = intptr_t;
constexpr Serial_Handle SERIAL_INVALID = -1;

constexpr uint32_t LINE_BAUD = 19200;

// What became of one call. GONE means the device itself is lost (unplugged,
// far end of a pseudo-terminal closed, hung up): retrying at once would only
// fail again. FAILED means this call failed and the next may do better.
enum class Io_Status : uint8_t { DONE, WOULD_BLOCK, GONE, FAILED };

struct Io_Result {
    Io_Status status;
    uint32_t count;  // bytes moved when DONE, else 0
};

enum class Wait_Status : uint8_t { READY, TIMEOUT, WOKEN, GONE, FAILED };
enum class Wait_For : uint8_t { INPUT, OUTPUT };

// The device behind a port name: for "COM1" to "COM9", $DORIRIVI_COMn when
// set and not empty, else /dev/ttyS(n-1); a name that begins with '/' is
// the device's path itself ("/dev/ttyUSB0", a pseudo-terminal, a symlink).
// Returns 0 for any other name (including "NONE") and when the path does
// not fit in size bytes.
int32_t Serial_Device_Path(const char *port_name, char *path, size_t size);
// Whether the device of that path (from Serial_Device_Path) is there now:
// an unplugged adapter's is gone. On Windows a port is no file, so the
// system's device names are asked.
bool Serial_Device_Present(const char *path);

// Opens the port for exclusive, non-blocking use: refused as BUSY when a
// live UUCP lock names another process, when the lock's place holds no lock
// file (a FIFO, a folder, a symlink: never opened), when another process
// has the device open, or when it holds a flock on it. Once open, the port is held with
// flock, TIOCEXCL and a lock file of our own, which Serial_Close removes.
// On failure returns SERIAL_INVALID and says why in error; nothing is
// printed.
Serial_Handle Serial_Open(const char *port_name, Port_Error &error);
// Called by Serial_Open with the device open, between its busy check and
// its lock take, when set: tests put another program's lock in there.
extern void (*Serial_Open_Before_Lock)(const char *device);

// 19200 baud, 8 data bits, no parity, one stop bit, raw. Returns 0 and says
// why in error when the settings cannot be read (not a terminal) or the
// port refuses them.
int32_t Serial_Configure(Serial_Handle port, Port_Error &error);

// Discards output the line is still holding, so the close cannot stall on a
// stopped line, then closes and removes our lock file.
void Serial_Close(Serial_Handle port);

Io_Result Serial_Read(Serial_Handle port, uint8_t *data, uint32_t size);
Io_Result Serial_Write(Serial_Handle port, const uint8_t *data, uint32_t size);
// A write from the thread that queues the bytes, while the transmit worker
// has nothing to write: it never waits. Where the port allows only one
// write in flight at a time (Windows), it takes nothing (WOULD_BLOCK) and
// the worker writes.
Io_Result Serial_Write_Now(Serial_Handle port, const uint8_t *data, uint32_t size);

// Blocks until the port can be read (or written), the wake object is
// signalled, or timeout_ms pass. WOKEN wins over READY. A signal that
// interrupts the wait ends it early as TIMEOUT.
Wait_Status Serial_Wait(Serial_Handle port, Wait_For what, Serial_Handle wake, int timeout_ms);

// 1 when the driver holds no more output for the line, 0 while it still
// does, -1 when the device is gone.
int32_t Serial_Output_Drained(Serial_Handle port);

// A wake object: once signalled it stays signalled until closed, like a
// manual-reset event, so every waiter on it returns at once from then on.
Serial_Handle Wake_Create();
void Wake_Signal(Serial_Handle wake);
// WOKEN when signalled, TIMEOUT after timeout_ms.
Wait_Status Wake_Wait(Serial_Handle wake, int timeout_ms);
void Wake_Close(Serial_Handle wake);
