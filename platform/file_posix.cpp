#include "platform/plain_file.h"

#include "platform/file_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Kind_Of(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a folder";
    return "not a file";
}

std::string Refusal(const std::string &kind) { return "it is " + kind + ", not a regular file"; }

const char SYMBOLIC_LINK[] = "it is a symbolic link, which is not followed";

File_Outcome Failed(int error) { return {false, -1, std::strerror(error)}; }

// open(2) with O_NONBLOCK and O_CLOEXEC added, refused unless the result is
// a regular file; the descriptor comes back blocking again.
int Open_Plain(const std::string &path, int flags, File_Outcome &outcome)
{
    // A socket cannot be opened at all, and would only say "No such device
    // or address": name it before trying.
    const std::string before = Not_Plain_File(path);
    if (!before.empty()) {
        outcome = {false, -1, Refusal(before)};
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        outcome = Failed(errno);
        return -1;
    }
    // The path may have changed between the look and the open.
    struct stat status;
    const std::string kind = ::fstat(fd, &status) == 0 ? Kind_Of(status.st_mode) : "not a file";
    if (!kind.empty()) {
        ::close(fd);
        outcome = {false, -1, Refusal(kind)};
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// As many of bytes as go in; -1 when none did and the system said why.
int64_t Write_All(int fd, std::string_view bytes, int &error)
{
    int64_t done = 0;
    while (done < int64_t(bytes.size())) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - size_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return done == 0 ? -1 : done;
        }
        done += n;
    }
    return done;
}

// Cuts the file back to just after its last newline: what follows it is a
// line that was never finished.
bool Drop_Partial_Line(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    off_t end = status.st_size;
    char block[4096];
    while (end > 0) {
        const off_t from = end > off_t(sizeof block) ? end - off_t(sizeof block) : 0;
        const ssize_t got = ::pread(fd, block, size_t(end - from), from);
        if (got != end - from)
            return false;
        for (ssize_t k = got; k > 0; --k)
            if (block[k - 1] == '\n')
                return from + k == status.st_size || ::ftruncate(fd, from + k) == 0;
        end = from;
    }
    return status.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

int Sync(int fd) { return ::fsync(fd); }

// Our temporary files for path are named ".NAME.tmp-" and six characters.
std::string Temporary_Prefix(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp-";
}

// Removes the temporary files of an earlier save of this file that was
// killed before its rename: ours (this user's), regular files, and held by
// no save still running.
void Clear_Stale_Temporaries(const std::string &folder, const std::string &prefix)
{
    DIR *entries = ::opendir(folder.c_str());
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(entries);
}

// Gives the unnamed file fd a name of ours in folder, for the rename.
bool Name_Unnamed(int fd, const std::string &folder, const std::string &prefix, std::string &temporary)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        temporary = folder + "/" + prefix;
        for (const unsigned char r : random)
            temporary += letters[r % (sizeof letters - 1)];
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    temporary.clear();
    return false;
}

} // namespace

int (*File_Sync)(int fd) = Sync;
void (*Replace_File_Written)(const std::string &path) = nullptr;
bool Replace_File_Unnamed = true;

std::string Not_Plain_File(const std::string &path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return Kind_Of(status.st_mode);
}

namespace {

// One try at a save; retry is set when the unnamed file could not be named
// (no /proc), and the save is to go again the other way.
File_Outcome Save(const std::string &path, const std::string &folder, const std::string &prefix,
                  std::string_view bytes, bool unnamed, bool &retry)
{
    // The new contents go to a file with no name, which vanishes with the
    // process should it end before the rename; it is named just before.
    // Where the file system cannot, to one named like ours only.
    std::string temporary;
    int fd = unnamed ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    unnamed = fd >= 0;
    if (!unnamed) {
        temporary = folder + "/" + prefix + "XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return Failed(errno);
    }
    // Held until the rename: a save of the same file elsewhere then knows
    // this temporary file is not stale.
    (void)::flock(fd, LOCK_EX);
    int error = 0;
    const int64_t written = Write_All(fd, bytes, error);
    File_Outcome outcome;
    if (written != int64_t(bytes.size()))
        outcome = {false, written, written < 0 ? std::strerror(error) : ""};
    else if (File_Sync(fd) != 0)
        outcome = Failed(errno);
    // mkostemp makes the file for its owner only: keep the old file's
    // permissions, or give a new one those any new file gets.
    struct stat old;
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (outcome.ok)
        ::fchmod(fd, mode);
    if (outcome.ok && Replace_File_Written)
        Replace_File_Written(path);
    if (outcome.ok && unnamed && !Name_Unnamed(fd, folder, prefix, temporary)) {
        ::close(fd);
        retry = true;
        return Failed(errno);
    }
    if (outcome.ok && ::rename(temporary.c_str(), path.c_str()) != 0)
        outcome = Failed(errno);
    if (!outcome.ok && !temporary.empty())
        ::unlink(temporary.c_str());
    // The contents are on the disk already (the flush above said so); a
    // close that fails now cannot take them back.
    ::close(fd);
    return outcome;
}

} // namespace

File_Outcome Replace_File(const std::string &path, std::string_view bytes)
{
    // The rename would put a file in place of a FIFO or a device.
    const std::string kind = Not_Plain_File(path);
    if (!kind.empty())
        return {false, -1, Refusal(kind)};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = Temporary_Prefix(path);
    // A save killed before its rename left its temporary file behind.
    Clear_Stale_Temporaries(folder, prefix);
    bool retry = false;
    const File_Outcome outcome = Save(path, folder, prefix, bytes, Replace_File_Unnamed, retry);
    return retry ? Save(path, folder, prefix, bytes, false, retry) : outcome;
}

File_Outcome Read_Plain_File(const std::string &path, int64_t limit, std::string &bytes, int64_t &size)
{
    File_Outcome outcome;
    const int fd = Open_Plain(path, O_RDONLY, outcome);
    if (fd < 0)
        return outcome;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        outcome = Failed(errno);
        ::close(fd);
        return outcome;
    }
    size = status.st_size;
    bytes.clear();
    if (size > limit) {
        ::close(fd);
        return outcome;
    }
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome = Failed(errno);
            break;
        }
        if (got == 0 || int64_t(bytes.size()) > limit)
            break;
        bytes.append(block, size_t(got));
    }
    ::close(fd);
    return outcome;
}

File_Outcome Append_File::Open(const std::string &path)
{
    Close();
    File_Outcome outcome;
    // Looked at first so that a link to a FIFO is named as a link.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return {false, -1, SYMBOLIC_LINK};
    // Appending either way: each row goes after the last whole one. Read as
    // well: the head and the last row are looked at before the first new
    // one. O_NOFOLLOW for a link planted after the look.
    const int fd = Open_Plain(path, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW, outcome);
    if (fd < 0) {
        if (errno == ELOOP)
            outcome.why = SYMBOLIC_LINK;
        return outcome;
    }
    handle_ = fd;
    return outcome;
}

File_Outcome Append_File::Read_Head(size_t limit, std::string &head) const
{
    head.assign(limit, '\0');
    ssize_t got;
    do
        got = ::pread(int(handle_), head.data(), limit, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        head.clear();
        return Failed(errno);
    }
    head.resize(size_t(got));
    return {};
}

File_Outcome Append_File::Drop_Partial_Line()
{
    return ::Drop_Partial_Line(int(handle_)) ? File_Outcome{} : Failed(errno);
}

File_Outcome Append_File::Empty() { return ::ftruncate(int(handle_), 0) == 0 ? File_Outcome{} : Failed(errno); }

File_Outcome Append_File::Write(std::string_view bytes)
{
    const int fd = int(handle_);
    struct stat before;
    const bool sized = ::fstat(fd, &before) == 0;
    int error = 0;
    const int64_t written = Write_All(fd, bytes, error);
    if (written == int64_t(bytes.size()))
        return {};
    if (sized && written > 0)
        (void)::ftruncate(fd, before.st_size);
    return {false, written, written < 0 ? std::strerror(error) : ""};
}

bool Append_File::Deleted() const
{
    struct stat status;
    return ::fstat(int(handle_), &status) == 0 && status.st_nlink == 0;
}

int64_t Append_File::Size() const
{
    struct stat status;
    return ::fstat(int(handle_), &status) == 0 ? int64_t(status.st_size) : -1;
}

void Append_File::Close()
{
    if (handle_ != -1)
        ::close(int(handle_));
    handle_ = -1;
}

bool Local_Calendar(std::time_t t, std::tm &out) { return ::localtime_r(&t, &out) != nullptr; }
