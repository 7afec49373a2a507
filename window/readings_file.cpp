#include "readings_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "local_time.h"
#include "plain_file.h"

namespace {

const char HEADER[] = "local_time,utc_offset,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
                      "average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1\n";

// Cuts the file back to just after its last newline: what follows it is a
// row that was never finished.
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

} // namespace

QByteArray Readings_Header() { return QByteArray(HEADER); }

QByteArray Readings_Line(const Reading &reading)
{
    QByteArray line = (Local_Time_Text(reading.time) + QLatin1Char(',') + Utc_Offset_Text(reading.time)).toLatin1();
    // The texts are the device's numbers as "%d.%d": digits and a dot only.
    for (const QString &value : reading.values)
        line += ',' + value.toLatin1();
    for (bool lit : reading.lamps)
        line += lit ? ",1" : ",0";
    return line + '\n';
}

bool Readings_File::Start(const QString &to, Open_Mode mode, QString &error)
{
    Stop();
    path = to;
    rows = 0;
    QString why;
    // Appending in either mode: each row goes after the last whole one.
    // Read as well: the last row is looked at before the first new one.
    const int fd = Open_Plain_File(path, O_RDWR | O_CREAT | O_APPEND, why);
    if (fd < 0) {
        error = QStringLiteral("Cannot record to %1: %2.").arg(path, why);
        return false;
    }
    if (!(mode == Open_Mode::APPEND ? Drop_Partial_Line(fd) : ::ftruncate(fd, 0) == 0)) {
        error = QStringLiteral("Cannot record to %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        error = QStringLiteral("Cannot record to %1: %2.").arg(path, file.errorString());
        ::close(fd);
        return false;
    }
    if (file.size() == 0 && !Write_Through(Readings_Header(), error)) {
        Stop();
        return false;
    }
    return true;
}

bool Readings_File::Write(const Reading &reading, QString &error)
{
    if (!Recording())
        return false;
    // An open file lives on after it, or its folder, is deleted, and takes
    // every row without complaint: ask the file system before each row.
    struct stat status;
    if (::fstat(file.handle(), &status) == 0 && status.st_nlink == 0) {
        error = QStringLiteral("%1 was deleted (or its folder was removed).").arg(path);
        Stop();
        return false;
    }
    if (!Write_Through(Readings_Line(reading), error)) {
        Stop();
        return false;
    }
    ++rows;
    return true;
}

void Readings_File::Stop()
{
    if (file.isOpen())
        file.close();
}

// Unbuffered: each write goes straight to the kernel, so a short one (a
// full disk) is seen here and not at some later flush.
bool Readings_File::Write_Through(const QByteArray &bytes, QString &error)
{
    struct stat before;
    const bool sized = ::fstat(file.handle(), &before) == 0;
    const qint64 written = file.write(bytes);
    if (written == bytes.size())
        return true;
    if (sized && written != 0)
        (void)::ftruncate(file.handle(), before.st_size);
    if (written < 0)
        error = QStringLiteral("Cannot write to %1: %2.").arg(path, file.errorString());
    else
        error = QStringLiteral("Cannot write to %1: only %2 of %3 bytes of a row went in, and were taken out again; is the disk full?")
                    .arg(path)
                    .arg(written)
                    .arg(bytes.size());
    return false;
}
