// The one way this program writes a time into a file: the time in its own
// zone (the program passes local time) with the offset from UTC written out,
// "+00:00" and never "Z", so every time has the same shape and says where it
// was taken.
#pragma once

#include <QDateTime>
#include <QString>

// "2026-12-17 09:00:29.659": the local time as spreadsheets read a date and
// time, to the millisecond.
QString Local_Time_Text(const QDateTime &time);
// "UTC+01:00", "UTC-05:30": the local offset at that time. A bare "+01:00"
// would be read by a spreadsheet as a time of day.
QString Utc_Offset_Text(const QDateTime &time);
// "2026-12-17T09:00:29.659+01:00": ISO 8601, for the settings file.
QString Iso_Local_Time(const QDateTime &time);
