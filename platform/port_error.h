// Why a port could not be opened, as a value: the layer that shows it to
// the operator decides where and how.
#pragma once

#include <cstdint>

enum class Port_Error_Kind : uint8_t {
    NONE,           // no failure
    NO_PORT,        // the name names no device ("NONE", an unknown name)
    NOT_FOUND,      // no such device
    PERMISSION,     // the user may not open it
    BUSY,           // another program holds it
    NOT_A_TERMINAL, // opens, but has no line settings (a FIFO, a plain file)
    LINE_REFUSED,   // the driver refused 19200 8N1 raw
    NO_RESOURCES,   // wake object or worker thread could not be made
    OTHER,
};

constexpr int PORT_ERROR_DEVICE_SIZE = 256;
constexpr int PORT_ERROR_TEXT_SIZE = 160;

struct Port_Error {
    Port_Error_Kind kind = Port_Error_Kind::NONE;
    int error_number = 0;                   // errno of the failed call, 0 when none
    uint32_t system_code = 0;               // Windows: GetLastError() of the failed call, 0 when none
    char device[PORT_ERROR_DEVICE_SIZE] = {}; // the path tried, empty when none
    char text[PORT_ERROR_TEXT_SIZE] = {};   // short reason, lower case, no device name
    // BUSY: the process that holds the port, where it could be found.
    int32_t holder_pid = 0;                 // 0 when not known
    char holder_name[64] = {};              // its program's name, empty when not known
    // PERMISSION: the device's group when that group may read and write it;
    // empty when no group may.
    char device_group[32] = {};
    // BUSY because the lock's place holds no lock file: that place, which
    // only its owner can clear; empty otherwise.
    char lock_path[PORT_ERROR_DEVICE_SIZE] = {};
};

// Fills error with kind, errno, device and a short text: the kind's own
// words (short enough for the status line after "Failed to Connect: "), then
// the system's for errno when it adds something.
void Port_Error_Set(Port_Error &error, Port_Error_Kind kind, int error_number, const char *device);
// BUSY naming the holder: "busy (minicom, PID 4242)".
void Port_Error_Set_Holder(Port_Error &error, const char *device, int32_t pid, const char *name);
// BUSY because the lock's place holds no lock file (a FIFO, a folder, a
// device, a symlink), which is never opened: "busy (a lock file that is not
// a file: /run/lock/LCK..ttyUSB0)".
void Port_Error_Set_Lock_Not_A_File(Port_Error &error, const char *device, const char *lock_path);
// The kind for an errno of open(), flock() or ioctl().
Port_Error_Kind Port_Error_Kind_Of(int error_number);
const char *Port_Error_Kind_Text(Port_Error_Kind kind);
