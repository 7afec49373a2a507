/*
 * Formats a QDateTime in the zone it carries, with one helper writing the UTC offset for both
 * texts that show it.
 */
#include "local_time.h"

namespace {

QString Offset(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    // The sign comes off before dividing: -19800 seconds gives 330 minutes, written as "-05:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString Local_Time_Text(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString Utc_Offset_Text(const QDateTime &time) { return QStringLiteral("UTC") + Offset(time); }

QString Iso_Local_Time(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + Offset(time);
}
