/*
 * Opens files by path and turns away what is not a regular file. The same mode test runs twice, by
 * path before the open and then on the descriptor itself, which stays with its file whatever
 * happens to the path. An empty kind means there is no objection.
 */
#include "plain_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Kind_Of(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a file");
}

QString Refusal(const QString &kind) { return QStringLiteral("it is %1, not a regular file").arg(kind); }

} // namespace

QString Not_Plain_File(const QString &path)
{
    struct stat status;
    // Any failure of stat, not just a missing file, gives the empty answer; Open_Plain_File then
    // goes on to the open, and the reason comes from there.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    return Kind_Of(status.st_mode);
}

int Open_Plain_File(const QString &path, int flags, QString &why)
{
    // A socket cannot be opened at all, and would only say "No such device
    // or address": name it before trying.
    const QString before = Not_Plain_File(path);
    if (!before.isEmpty()) {
        why = Refusal(before);
        return -1;
    }
    // O_NONBLOCK keeps a FIFO that took the path's place from holding the open, and O_NOCTTY keeps
    // a terminal from becoming the controlling one. The mode 0666, cut by the umask, matters only
    // when flags ask for creation.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // The path may have changed between the look and the open.
    struct stat status;
    // A descriptor that cannot be examined is refused as well.
    const QString kind = ::fstat(fd, &status) == 0 ? Kind_Of(status.st_mode) : QStringLiteral("not a file");
    if (!kind.isEmpty()) {
        ::close(fd);
        why = Refusal(kind);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
