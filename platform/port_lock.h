// What Linux serial programs agree on to keep out of each other's way: a
// UUCP lock file per device, and, for the programs that take none, a look
// through /proc for whoever has the device open.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PORT_HOLDER_NAME_SIZE = 32;

// A process that holds a port: its PID and its command name, empty when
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

// Looks at the lock for device_path in folder without taking it. Returns 1
// and names the holder when a live process other than this one holds it; a
// lock left by a process that is gone (or one that holds no PID) is removed,
// and 0 returned.
int32_t Port_Lock_Check(const char *folder, const char *device_path, Port_Holder &holder);

// Takes the lock for device_path in folder. Returns 1 with the lock file's
// path in lock_path, or with lock_path empty when the folder cannot be
// written (the port is then used without a lock file). Returns 0 and names
// the holder when a live process holds the lock. A stale lock is replaced.
int32_t Port_Lock_Take(const char *folder, const char *device_path, char *lock_path, size_t size,
                       Port_Holder &holder);

// Removes the lock file when it is still ours; nothing for an empty path.
void Port_Lock_Release(const char *lock_path);

// Another process that has device_path, a terminal, open, found through
// /proc/*/fd as far as they can be read. This process does not count, nor, for a
// pseudo-terminal, a process that also holds its master side: that one is
// the device's end of the line. Returns 1 and names the holder, or 0.
int32_t Port_Holder_Find(const char *device_path, Port_Holder &holder);

// Fills name from /proc/<pid>/comm; empty when it cannot be read.
void Port_Holder_Name(int32_t pid, char (&name)[PORT_HOLDER_NAME_SIZE]);
