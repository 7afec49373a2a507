#include "core/readings_file.h"

std::string Readings_Header()
{
    std::string header = "local_time,utc_offset";
    for (int r = 0; r < READING_COUNT; ++r)
        header += ',' + Reading_Column(r);
    for (int k = 0; k < LAMP_COUNT; ++k)
        header += ',' + Lamp_Column(k);
    return header + '\n';
}

std::string Readings_Line(const Reading &reading)
{
    std::string line = Local_Time_Text(reading.time) + ',' + Utc_Offset_Text(reading.time);
    // The device's numbers as "%d.%d": digits and a dot only.
    for (const Tenths &value : reading.values)
        line += ',' + Tenths_Text(value);
    for (bool lit : reading.lamps)
        line += lit ? ",1" : ",0";
    return line + '\n';
}

bool Readings_File::Start(const std::string &to, Open_Mode mode, std::string &error)
{
    Stop();
    path = to;
    rows = 0;
    const File_Outcome opened = file.Open(path);
    if (!opened.ok) {
        error = "Cannot record to " + path + ": " + opened.why + ".";
        return false;
    }
    const File_Outcome made = mode == Open_Mode::REPLACE ? file.Empty() : Keep_Own_Rows();
    if (!made.ok) {
        error = "Cannot record to " + path + ": " + made.why + ".";
        Stop();
        return false;
    }
    if (file.Size() == 0 && !Write_Through(Readings_Header(), error)) {
        Stop();
        return false;
    }
    return true;
}

// Goes on only with a file of ours: empty, or starting with our header (or
// a header cut short). Anything else is someone's, and is left as it is.
File_Outcome Readings_File::Keep_Own_Rows()
{
    const std::string header = Readings_Header();
    std::string head;
    const File_Outcome read = file.Read_Head(header.size(), head);
    if (!read.ok)
        return read;
    if (!header.starts_with(head))
        return {false, -1, "its first line is not this program's CSV header, so it is no recording of ours and is left "
                           "as it was"};
    return file.Drop_Partial_Line();
}

bool Readings_File::Write(const Reading &reading, std::string &error)
{
    if (!Recording())
        return false;
    // An open file lives on after it, or its folder, is deleted, and takes
    // every row without complaint: ask the file system before each row.
    if (file.Deleted()) {
        error = path + " was deleted (or its folder was removed).";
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

// Unbuffered: each write goes straight to the system, so a short one (a
// full disk) is seen here and not at some later flush.
bool Readings_File::Write_Through(const std::string &bytes, std::string &error)
{
    const File_Outcome written = file.Write(bytes);
    if (written.ok)
        return true;
    if (written.written < 0)
        error = "Cannot write to " + path + ": " + written.why + ".";
    else
        error = "Cannot write to " + path + ": only " + std::to_string(written.written) + " of " +
                std::to_string(bytes.size()) +
                " bytes of a row went in, and were taken out again; is the disk full?";
    return false;
}
