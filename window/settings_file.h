// A device's settings on file: JSON with a format version, the time saved,
// the device's revision and every setting as its index and shown text.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "device_settings.h"

constexpr int SETTINGS_FORMAT_VERSION = 1;
// Larger files are refused unread; a real one is under 2 kB.
constexpr qint64 SETTINGS_FILE_MAX_BYTES = 64 * 1024;

struct Settings_File {
    Device_Settings settings{};
    QString device_revision;
    QDateTime saved;
};

// Every index must lie within its list.
QByteArray Settings_File_Json(const Settings_File &file);

// Writes a temporary file beside path and renames it over path, so a failed
// write leaves an existing file as it was. On false, error says why.
bool Write_Settings_File(const QString &path, const Settings_File &file, QString &error);

// Checks the whole text before taking anything from it: the version, every
// field present with the right type, every index within its list and
// matching its text, and no field it does not know. On false, out is
// unchanged and error names the field and its value.
bool Parse_Settings_File(const QByteArray &json, Settings_File &out, QString &error);
bool Read_Settings_File(const QString &path, Settings_File &out, QString &error);
