// Readings recorded to a CSV file, a line for each status frame, written
// through as it comes so that a crash loses at most the line under way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/local_time.h"
#include "core/readings_table.h"
#include "platform/plain_file.h"

// One status frame as the operator saw it.
struct Reading {
    Wall_Time time;
    // In Readings_Table's order, as the device sent them.
    std::array<Tenths, READING_COUNT> values{};
    // Lamps_Table's lamps lit.
    std::array<bool, LAMP_COUNT> lamps{};
};

// The header row, with its units; ends in a newline.
std::string Readings_Header();
// One row, the local time and its offset from UTC first (see local_time.h);
// ends in a newline.
std::string Readings_Line(const Reading &reading);

class Readings_File {
public:
    enum class Open_Mode {
        REPLACE, // a new file with its header (the overwrite was confirmed)
        APPEND,  // go on with an existing file; the header only into an empty one
    };

    // Opens the file; false with the reason in error, and nothing recorded.
    // Only a regular file is taken, never through a symbolic link. APPEND
    // takes only an empty file or one that starts with the header, and
    // leaves any other as it was; a row cut short by an earlier failure (a
    // full disk, a crash) is dropped before the first new one.
    bool Start(const std::string &path, Open_Mode mode, std::string &error);
    // Writes one row; on failure stops, with the reason in error.
    bool Write(const Reading &reading, std::string &error);
    void Stop() { file.Close(); }

    bool Recording() const { return file.Is_Open(); }
    // The file being recorded to, or the last one.
    const std::string &Path() const { return path; }
    int64_t Rows() const { return rows; }

private:
    // For APPEND: refuses, changing nothing, unless the file is ours.
    File_Outcome Keep_Own_Rows();
    // Writes all of bytes or, on failure, takes back the part that went in,
    // so the file always ends in a whole line.
    bool Write_Through(const std::string &bytes, std::string &error);

    Append_File file;
    std::string path;
    int64_t rows = 0;
};
