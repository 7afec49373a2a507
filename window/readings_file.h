// Readings recorded to a CSV file, a line for each status frame, written
// through as it comes so that a crash loses at most the line under way.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <array>

// One status frame as the window showed it.
struct Reading {
    QDateTime time;
    // Input voltage, output voltage, output current, peak current, average
    // current: the texts of Edit1..Edit5.
    std::array<QString, 5> values;
    // IN LOW, HI CURRENT, ENABLED lit.
    std::array<bool, 3> lamps{};
};

// The header row, with its units; ends in a newline.
QByteArray Readings_Header();
// One row; ends in a newline.
QByteArray Readings_Line(const Reading &reading);
// ISO 8601 local time with milliseconds and the offset from UTC, +00:00
// rather than Z, so every row has the same shape.
QString Iso_Local_Time(const QDateTime &time);

class Readings_File {
public:
    enum class Open_Mode {
        REPLACE, // a new file with its header (the overwrite was confirmed)
        APPEND,  // go on with an existing file; the header only into an empty one
    };

    // Opens the file; false with the reason in error, and nothing recorded.
    bool Start(const QString &path, Open_Mode mode, QString &error);
    // Writes one row; on failure stops, with the reason in error.
    bool Write(const Reading &reading, QString &error);
    void Stop();

    bool Recording() const { return file.isOpen(); }
    // The file being recorded to, or the last one.
    const QString &Path() const { return path; }
    qint64 Rows() const { return rows; }

private:
    bool Write_Through(const QByteArray &bytes, QString &error);

    QFile file;
    QString path;
    qint64 rows = 0;
};
