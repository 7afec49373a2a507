// What the Windows backend adds to the serial seam: Win32 error codes as
// Port_Error kinds. Built only for Windows.
#pragma once

#include <cstdint>

#include "platform/port_error.h"

// The kind for a GetLastError() code of CreateFileA or a comm call.
Port_Error_Kind Port_Error_Kind_Of_System(uint32_t code);
// Fills error as Port_Error_Set does, keeping the Win32 code in
// system_code, and the system's words where the kind alone says too little.
void Port_Error_Set_System(Port_Error &error, Port_Error_Kind kind, uint32_t code, const char *device);
