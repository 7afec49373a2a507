/*
 * Gives the program's plain-file operations on Windows: replacing a file whole, reading one within
 * a limit, and appending rows to one that stays open. UTF-8 paths become wide strings on the way
 * into each system call, and failures come back as a File_Outcome carrying the system's words.
 * Reading and appending both open through Open_Plain, which turns away folders and devices;
 * replacing writes a temporary file and moves it over the target. Reasons are taken from the
 * thread's last error, so they must be fetched before another system call can change it.
 */
#include "platform/plain_file.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring Wide(const std::string &utf8)
{
    // The first call only counts, the second fills. The length is passed explicitly, so n leaves
    // out a terminating zero, which c_str() supplies later; an empty path gives n = 0 and an empty
    // string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string Reason(DWORD error)
{
    char *text = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address in text, hence the
    // cast of &text and the LocalFree below.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string reason = n && text ? std::string(text, n) : "error " + std::to_string(error);
    if (text)
        ::LocalFree(text);
    // System messages end in a full stop and a line break, but why must have neither: "Access is
    // denied.\r\n" becomes "Access is denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// Call this straight after the call that failed; a later one may overwrite the last error.
File_Outcome Failed() { return {false, -1, Reason(::GetLastError())}; }

std::string Refusal(const std::string &kind) { return "it is " + kind + ", not a regular file"; }

const char SYMBOLIC_LINK[] = "it is a symbolic link, which is not followed";

HANDLE Open_Plain(const std::string &path, DWORD access, DWORD disposition, File_Outcome &outcome, DWORD flags = 0)
{
    const std::string before = Not_Plain_File(path);
    if (!before.empty()) {
        outcome = {false, -1, Refusal(before)};
        return INVALID_HANDLE_VALUE;
    }
    // Sharing everything lets other programs read, write, rename or delete the file while it is
    // open here, which is why Append_File has Deleted().
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome = Failed();
        return file;
    }
    // Attributes need not give away a device name, so the open handle is asked as well. Pipes and
    // consoles also end up here as "a device".
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        outcome = {false, -1, Refusal("a device")};
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Returns the bytes that went in, or -1 when the first write already failed: if 60 of 100 go in
// and the next write fails, the result is 60. Empty input returns 0 without a write.
int64_t Write_All(HANDLE file, std::string_view bytes, DWORD &error)
{
    int64_t done = 0;
    while (done < int64_t(bytes.size())) {
        DWORD n = 0;
        // A write that succeeds with n == 0 counts as a failure, or the loop would never end.
        if (!::WriteFile(file, bytes.data() + done, DWORD(bytes.size() - size_t(done)), &n, nullptr) || n == 0) {
            error = ::GetLastError();
            return done == 0 ? -1 : done;
        }
        done += n;
    }
    return done;
}

int64_t Size_Of(HANDLE file)
{
    LARGE_INTEGER size;
    return ::GetFileSizeEx(file, &size) ? int64_t(size.QuadPart) : -1;
}

// Leaves the file pointer at length, since SetEndOfFile cuts wherever the pointer stands.
bool Cut_At(HANDLE file, int64_t length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// Searches backwards a block at a time: a 10000-byte file is read from 5904, then 1808, then 0,
// until a newline turns up. In "ab\ncd" it is found at k = 3, so 3 bytes stay. A file already
// ending in a newline is not touched, and one with no newline is emptied.
bool Drop_Partial_Line(HANDLE file)
{
    const int64_t size = Size_Of(file);
    if (size < 0)
        return false;
    int64_t end = size;
    char block[4096];
    while (end > 0) {
        const int64_t from = end > int64_t(sizeof block) ? end - int64_t(sizeof block) : 0;
        // The OVERLAPPED gives the read its own position, split into two 32-bit halves, so the
        // file pointer need not be set first.
        OVERLAPPED at{};
        at.Offset = DWORD(from);
        at.OffsetHigh = DWORD(from >> 32);
        DWORD got = 0;
        if (!::ReadFile(file, block, DWORD(end - from), &got, &at) || got != end - from)
            return false;
        for (DWORD k = got; k > 0; --k)
            if (block[k - 1] == '\n')
                return from + k == size || Cut_At(file, from + k);
        end = from;
    }
    return size == 0 || Cut_At(file, 0);
}

} // namespace

std::string Not_Plain_File(const std::string &path)
{
    // A path whose attributes cannot be read counts as not there; the open that follows then
    // reports the reason.
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "a folder";
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return "a device";
    return {};
}

File_Outcome Replace_File(const std::string &path, std::string_view bytes)
{
    const std::string kind = Not_Plain_File(path);
    if (!kind.empty())
        return {false, -1, Refusal(kind)};
    // Beside the target, so that the move stays on one volume. The process id keeps two programs
    // saving the same path apart: process 42 writes "NAME.tmp42".
    const std::string temporary = path + ".tmp" + std::to_string(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failed();
    DWORD error = 0;
    const int64_t written = Write_All(file, bytes, error);
    File_Outcome outcome;
    if (written != int64_t(bytes.size()))
        outcome = {false, written, written < 0 ? Reason(error) : ""};
    else if (!::FlushFileBuffers(file))
        outcome = Failed();
    ::CloseHandle(file);
    // The handle has to be closed by now: it was opened without sharing, and would block the move.
    if (outcome.ok && !::MoveFileExW(Wide(temporary).c_str(), Wide(path).c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        outcome = Failed();
    if (!outcome.ok)
        ::DeleteFileW(Wide(temporary).c_str());
    return outcome;
}

File_Outcome Read_Plain_File(const std::string &path, int64_t limit, std::string &bytes, int64_t &size)
{
    File_Outcome outcome;
    const HANDLE file = Open_Plain(path, GENERIC_READ, OPEN_EXISTING, outcome);
    if (file == INVALID_HANDLE_VALUE)
        return outcome;
    size = Size_Of(file);
    bytes.clear();
    // A longer file is not an error: bytes stays empty and the outcome ok, so the caller must
    // compare size with limit.
    if (size >= 0 && size <= limit) {
        // The extra byte keeps the buffer from being empty for an empty file.
        std::vector<char> buffer(size_t(size) + 1);
        DWORD got = 0;
        if (!::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr))
            outcome = Failed();
        else
            bytes.assign(buffer.data(), got);
    }
    ::CloseHandle(file);
    return outcome;
}

File_Outcome Append_File::Open(const std::string &path)
{
    Close();
    File_Outcome outcome;
    // These are the attributes of a link itself, not of its target. Looking before Open_Plain
    // means a link to a folder is named as a link, not as a folder.
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {false, -1, SYMBOLIC_LINK};
    const HANDLE file = Open_Plain(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, outcome,
                                   FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE)
        return outcome;
    // A link made after the look is opened as itself, and refused here.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(file);
        return {false, -1, SYMBOLIC_LINK};
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return outcome;
}

File_Outcome Append_File::Read_Head(size_t limit, std::string &head) const
{
    head.assign(limit, '\0');
    OVERLAPPED at{};
    DWORD got = 0;
    // Reading at the end of the file with an OVERLAPPED fails with ERROR_HANDLE_EOF; for an empty
    // file that is no failure, just an empty head.
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), head.data(), DWORD(limit), &got, &at) &&
        ::GetLastError() != ERROR_HANDLE_EOF) {
        head.clear();
        return Failed();
    }
    head.resize(got);
    return {};
}

File_Outcome Append_File::Drop_Partial_Line()
{
    return ::Drop_Partial_Line(reinterpret_cast<HANDLE>(handle_)) ? File_Outcome{} : Failed();
}

File_Outcome Append_File::Empty() { return Cut_At(reinterpret_cast<HANDLE>(handle_), 0) ? File_Outcome{} : Failed(); }

File_Outcome Append_File::Write(std::string_view bytes)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    const int64_t before = Size_Of(file);
    // Earlier reads and cuts move the file pointer, so it is put at the end before each write.
    LARGE_INTEGER end{};
    ::SetFilePointerEx(file, end, nullptr, FILE_END);
    DWORD error = 0;
    const int64_t written = Write_All(file, bytes, error);
    if (written == int64_t(bytes.size()))
        return {};
    if (before >= 0 && written > 0)
        Cut_At(file, before);
    // Uses the error saved by Write_All, because Cut_At may have changed the last error since.
    // written still tells how many bytes went in before they were taken back.
    return {false, written, written < 0 ? Reason(error) : ""};
}

bool Append_File::Deleted() const
{
    FILE_STANDARD_INFO info;
    return ::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(handle_), FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}

int64_t Append_File::Size() const { return Size_Of(reinterpret_cast<HANDLE>(handle_)); }

void Append_File::Close()
{
    // INVALID_HANDLE_VALUE is -1 as well, so one value means closed. Resetting it makes a second
    // Close harmless, as when the destructor follows an explicit one.
    if (handle_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

bool Local_Calendar(std::time_t t, std::tm &out) { return ::localtime_s(&out, &t) == 0; }
