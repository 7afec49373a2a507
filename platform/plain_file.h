// Files that settings and readings go to: only regular files are read or
// written (a FIFO would hold the program until its other end opened, a
// device or socket is no place for them), and finding out never blocks.
// The backend is chosen by the build: file_posix.cpp or file_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// What the path is when it is there and not a regular file ("a FIFO", "a
// socket", "a character device", ...); empty when it is a regular file or
// is not there. Follows symbolic links, as an open would.
std::string Not_Plain_File(const std::string &path);

struct File_Outcome {
    bool ok = true;
    // After a short write (a full disk): the bytes that went in. -1 when
    // the system refused outright; why then says why.
    int64_t written = -1;
    // Ready to follow "Cannot ... FILE: ", without a full stop.
    std::string why;
};

// Writes bytes to a temporary file beside path, flushes them to the disk
// and renames that over path, so a failure (a flush the disk refuses
// included) leaves an existing file as it was and no temporary file behind.
// On POSIX, a save killed part way leaves none either where the file
// system can make a file without a name (O_TMPFILE); elsewhere the next
// save of path clears it.
File_Outcome Replace_File(const std::string &path, std::string_view bytes);

// Reads a regular file whole when it is at most limit bytes long; size is
// its length either way.
File_Outcome Read_Plain_File(const std::string &path, int64_t limit, std::string &bytes, int64_t &size);

// A file that rows are appended to, unbuffered, so a short write is seen at
// once and the file always ends in a whole line.
class Append_File {
public:
    Append_File() = default;
    ~Append_File() { Close(); }
    Append_File(const Append_File &) = delete;
    Append_File &operator=(const Append_File &) = delete;

    // Opens or makes path, never through a symbolic link (one planted
    // there would have another file written to), and changes nothing in it:
    // the caller looks at its head first, then keeps or empties it.
    File_Outcome Open(const std::string &path);
    // Up to limit bytes from the file's start.
    File_Outcome Read_Head(size_t limit, std::string &head) const;
    // Cuts what follows the last newline: a line that a crash or a full
    // disk left unfinished.
    File_Outcome Drop_Partial_Line();
    File_Outcome Empty();
    // All of bytes, or on failure none: a part that went in is taken back.
    File_Outcome Write(std::string_view bytes);
    // The file, or its folder, was deleted while open: writes would still
    // succeed and go nowhere.
    bool Deleted() const;
    int64_t Size() const;
    bool Is_Open() const { return handle_ != -1; }
    void Close();

private:
    intptr_t handle_ = -1;
};

// The calendar fields of t in the local time zone.
bool Local_Calendar(std::time_t t, std::tm &out);
