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
// One row, the local time and its offset from UTC first (see local_time.h);
// ends in a newline.
QByteArray Readings_Line(const Reading &reading);

class Readings_File {
public:
    enum class Open_Mode {
        REPLACE, // a new file with its header (the overwrite was confirmed)
        APPEND,  // go on with an existing file; the header only into an empty one
    };

    // Opens the file; false with the reason in error, and nothing recorded.
    // Only a regular file is taken. A row cut short by an earlier failure
    // (a full disk, a crash) is dropped before the first new one.
    bool Start(const QString &path, Open_Mode mode, QString &error);
    // Writes one row; on failure stops, with the reason in error.
    bool Write(const Reading &reading, QString &error);
    void Stop();

    bool Recording() const { return file.isOpen(); }
    // The file being recorded to, or the last one.
    const QString &Path() const { return path; }
    qint64 Rows() const { return rows; }

private:
    // Writes all of bytes or, on failure, takes back the part that went in,
    // so the file always ends in a whole line.
    bool Write_Through(const QByteArray &bytes, QString &error);

    QFile file;
    QString path;
    qint64 rows = 0;
};
