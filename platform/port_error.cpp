/*
 * Turns a failed open of a port into a Port_Error: an errno is sorted into a kind, and the kind
 * supplies the short words shown to the operator. Port_Error_Set fills the common fields and
 * clears the special ones. The two busy variants call it first and then add their details, an
 * order that matters because it would wipe them otherwise.
 */
#include "platform/port_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char *Port_Error_Kind_Text(Port_Error_Kind kind)
{
    switch (kind) {
    case Port_Error_Kind::NONE: return "";
    case Port_Error_Kind::NO_PORT: return "no such port";
    case Port_Error_Kind::NOT_FOUND: return "no such device";
    case Port_Error_Kind::PERMISSION: return "permission denied";
    case Port_Error_Kind::BUSY: return "busy";
    case Port_Error_Kind::NOT_A_TERMINAL: return "not a terminal";
    case Port_Error_Kind::LINE_REFUSED: return "settings refused";
    case Port_Error_Kind::NO_RESOURCES: return "out of resources";
    // Leaves the switch for the general words below, which also serve a value outside the enum.
    case Port_Error_Kind::OTHER: break;
    }
    return "cannot open";
}

// NO_PORT, LINE_REFUSED and NO_RESOURCES never come from here; a caller that means one of them has
// to name it.
Port_Error_Kind Port_Error_Kind_Of(int error_number)
{
    switch (error_number) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return Port_Error_Kind::NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return Port_Error_Kind::PERMISSION;
    case EBUSY:
    // A non-blocking flock() reports a lock held elsewhere this way.
    case EWOULDBLOCK:
        return Port_Error_Kind::BUSY;
    case ENOTTY:
        return Port_Error_Kind::NOT_A_TERMINAL;
    default:
        return Port_Error_Kind::OTHER;
    }
}

// Clears the holder, group and lock path, so a reused error keeps none of them from an earlier
// failure. A null device is stored as empty, and text too long for its field is cut.
void Port_Error_Set(Port_Error &error, Port_Error_Kind kind, int error_number, const char *device)
{
    error.kind = kind;
    error.error_number = error_number;
    error.holder_pid = 0;
    error.holder_name[0] = '\0';
    error.device_group[0] = '\0';
    error.lock_path[0] = '\0';
    std::snprintf(error.device, sizeof error.device, "%s", device ? device : "");
    // For example, PERMISSION with EACCES stays "permission denied", while LINE_REFUSED with EIO
    // gets the system's text in brackets after "settings refused".
    const char *own = Port_Error_Kind_Text(kind);
    // The system's words only where the kind alone says too little.
    if (error_number != 0 && (kind == Port_Error_Kind::OTHER || kind == Port_Error_Kind::LINE_REFUSED ||
                              kind == Port_Error_Kind::NO_RESOURCES))
        std::snprintf(error.text, sizeof error.text, "%s (%s)", own, std::strerror(error_number));
    else
        std::snprintf(error.text, sizeof error.text, "%s", own);
}

void Port_Error_Set_Holder(Port_Error &error, const char *device, int32_t pid, const char *name)
{
    Port_Error_Set(error, Port_Error_Kind::BUSY, EBUSY, device);
    error.holder_pid = pid;
    std::snprintf(error.holder_name, sizeof error.holder_name, "%s", name ? name : "");
    // Short, so that the holder still fits on a status line after "Failed to Connect: ".
    if (error.holder_name[0] != '\0')
        std::snprintf(error.text, sizeof error.text, "busy (%s, PID %d)", error.holder_name,
                      static_cast<int>(pid));
    else
        std::snprintf(error.text, sizeof error.text, "busy (PID %d)", static_cast<int>(pid));
}

void Port_Error_Set_Lock_Not_A_File(Port_Error &error, const char *device, const char *lock_path)
{
    // The errno is 0 because the refusal comes from what stands at the lock's place, not from a
    // failed call.
    Port_Error_Set(error, Port_Error_Kind::BUSY, 0, device);
    std::snprintf(error.text, sizeof error.text, "busy (a lock file that is not a file: %s)", lock_path);
    // Kept apart from text, whose 160 bytes may cut a long path; lock_path must not be null.
    std::snprintf(error.lock_path, sizeof error.lock_path, "%s", lock_path);
}
