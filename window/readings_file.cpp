#include "readings_file.h"

#include <sys/stat.h>

namespace {

const char HEADER[] = "time_iso8601,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
                      "average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1\n";

} // namespace

QByteArray Readings_Header() { return QByteArray(HEADER); }

QString Iso_Local_Time(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray Readings_Line(const Reading &reading)
{
    QByteArray line = Iso_Local_Time(reading.time).toLatin1();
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
    file.setFileName(path);
    const QIODevice::OpenMode how = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                    (mode == Open_Mode::APPEND ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(how)) {
        error = QStringLiteral("Cannot record to %1: %2.").arg(path, file.errorString());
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
    const qint64 written = file.write(bytes);
    if (written == bytes.size())
        return true;
    if (written < 0)
        error = QStringLiteral("Cannot write to %1: %2.").arg(path, file.errorString());
    else
        error = QStringLiteral("Cannot write to %1: only %2 of %3 bytes of a row went in; is the disk full?")
                    .arg(path)
                    .arg(written)
                    .arg(bytes.size());
    return false;
}
