// What Linux serial programs agree on to keep out of each other's way: a
// UUCP lock file per device, and, for the programs that take none, a look
// through /proc for whoever has the device open.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PORT_HOLDER_NAME_SIZE = 64;

// A process that holds a port: its PID and its program's name, empty when
// /proc does not tell.
struct Port_Holder {
    int32_t pid = 0;
    char name[PORT_HOLDER_NAME_SIZE] = {};
};

// The device a path names: its symlinks followed ("/dev/serial/by-id/…" to
// "/dev/ttyUSB0") and "." and ".." taken out. Returns 0 when it does not
// fit in size bytes. (Not realpath(): umockdev's preload library, under
// which the port tests run, crashes in it for the devices it mocks.)
int32_t Port_Device_Path(const char *path, char *device, size_t size);

// The folders a lock may live in, most usual first; null-terminated.
extern const char *const Port_Lock_Folders[];
// The first of Port_Lock_Folders that exists, or nullptr.
const char *Port_Lock_Folder();

// "LCK.." and the device's path below /dev, with any further '/' as '_':
// "/dev/ttyUSB0" gives "LCK..ttyUSB0", "/dev/pts/3" "LCK..pts_3". Returns 0
// when it does not fit in size bytes.
int32_t Port_Lock_Name(const char *device_path, char *name, size_t size);

// What a lock file holds for pid: ten characters, the PID right-aligned
// with blanks in front, then a newline (HDB UUCP). Returns the length, 11.
int32_t Port_Lock_Text(int32_t pid, char (&text)[12]);

// What Port_Lock_Check and Port_Lock_Take found in the lock's place.
enum class Port_Lock : int32_t {
    FREE,       // Check: no lock of another process
    TAKEN,      // Take: the lock is ours now
    HELD,       // a live process other than this one holds it
    NOT_A_FILE, // a FIFO, folder, device or symlink: never opened
};

// The lock file's path for device_path in folder. Returns 0 when it does
// not fit in size bytes.
int32_t Port_Lock_Path(const char *folder, const char *device_path, char *path, size_t size);

// Looks at the lock for device_path in folder without taking it, and
// without ever blocking. HELD names the holder. A lock left by a
// process that is gone (or one that holds no PID) is removed; one naming
// this process is left alone, as it may be our own. Returns FREE when there
// is no folder.
Port_Lock Port_Lock_Check(const char *folder, const char *device_path, Port_Holder &holder);

// Takes the lock for device_path in folder. TAKEN, with the lock file's
// path in lock_path, or with lock_path empty when there is no folder or it
// cannot be written (the port is then used without a lock file). HELD
// names the holder. A stale lock, and one naming this process (a reused
// PID: this process has not opened the port), is replaced.
Port_Lock Port_Lock_Take(const char *folder, const char *device_path, char *lock_path, size_t size,
                       Port_Holder &holder);

// Called, when set, between finding a lock stale and removing it: tests
// put another program's fresh lock in its place there.
extern void (*Port_Lock_Before_Remove)(const char *lock_path);

// Removes the lock file when it is still ours; nothing for an empty path.
void Port_Lock_Release(const char *lock_path);

// Another process that has device_path, a terminal, open, found through
// /proc/*/fd as far as they can be read. This process does not count, nor, for a
// pseudo-terminal, a process that also holds its master side: that one is
// the device's end of the line. Returns 1 and names the holder, or 0.
int32_t Port_Holder_Find(const char *device_path, Port_Holder &holder);

// Fills name with the program's name: the base name of its argv[0] where
// that is the name the kernel keeps in comm (cut there to 15 characters),
// else comm itself; control characters become '?'. Empty when /proc does
// not tell.
void Port_Holder_Name(int32_t pid, char (&name)[PORT_HOLDER_NAME_SIZE]);
