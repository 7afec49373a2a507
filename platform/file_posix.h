// What the POSIX file backend lets its tests change: the disk's answer to
// a flush, and a moment in the middle of a save.
#pragma once

#include <string>

// fsync(2), unless a test stands in a disk that cannot take the data.
extern int (*File_Sync)(int fd);
// Called by Replace_File, when set, once the new contents are written and
// flushed, before they get a name: tests end the process there.
extern void (*Replace_File_Written)(const std::string &path);
// Whether Replace_File writes the new contents to an unnamed file first
// (O_TMPFILE); tests turn it off to take the way of file systems without.
extern bool Replace_File_Unnamed;
