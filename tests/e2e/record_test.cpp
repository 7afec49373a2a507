// Readings recorded with --record while the program talks to the simulated
// booster: every row against the status frame the simulator logged sending.
#include "tests/e2e/program_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include "core/readings_file.h"
#include "tests/core/time_zone.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <cstdio>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

const char HEADER[] = "local_time,utc_offset,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
                      "average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1";


std::vector<std::string> Lines_Of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string &line, char by)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, by);)
        fields.push_back(field);
    return fields;
}

// The 'B' frames the simulator's log says it sent, in order.
std::vector<std::vector<int>> Status_Frames_Sent(const std::string &log)
{
    std::vector<std::vector<int>> frames;
    for (const std::string &line : Lines_Of(log)) {
        const std::string tx = "doririvi-sim: tx ";
        if (line.rfind(tx, 0) != 0)
            continue;
        std::vector<int> bytes;
        for (const std::string &hex : Split(line.substr(tx.size()), ' '))
            bytes.push_back(std::stoi(hex, nullptr, 16));
        if (bytes.size() >= 15 && bytes[3] == 'B')
            frames.push_back(bytes);
    }
    return frames;
}

// The row the window should have written for a frame, without its time.
std::string Row_Of(const std::vector<int> &f)
{
    std::string row;
    for (int pos = 4; pos < 14; pos += 2)
        row += "," + std::to_string(f[pos + 1]) + "." + std::to_string(f[pos]);
    const int status = f[1];
    row += (status & 0x10) ? ",0" : ",1"; // IN LOW lights on a clear bit
    row += (status & 0x04) ? ",1" : ",0";
    row += (status & 0x01) ? ",1" : ",0";
    return row;
}

// The time of a row: its local time and its offset.
QDateTime Time_Of(const std::string &row)
{
    const std::vector<std::string> fields = Split(row, ',');
    if (fields.size() < 2 || fields[1].rfind("UTC", 0) != 0)
        return {};
    return QDateTime::fromString(QString::fromStdString(fields[0]).replace(' ', 'T') +
                                     QString::fromStdString(fields[1].substr(3)),
                                 Qt::ISODateWithMs);
}

int Rxd(Program_Process &program)
{
    const std::string count = program.State()["label22"];
    return count.empty() ? 0 : std::stoi(count);
}

TEST(Record_End_To_End, EveryStatusFrameOfTheSimulatorBecomesARow)
{
    Scratch scratch("doririvi-record-e2e");
    const std::string csv = scratch / "run.csv", log = scratch / "sim.log";
    Sim_Process sim(SIM_PROGRAM, {"--seed", "3", "-v"}, log);
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    const QDateTime start = QDateTime::currentDateTime().addMSecs(-1);
    Program_Process program({}, {"--record", csv});
    ASSERT_EQ(program.Command("recording"), "to " + csv);
    ASSERT_EQ(program.Command("click"), "ok");
    for (int k = 0; k < 300 && Rxd(program) < 8; ++k)
        ::usleep(50000);
    ASSERT_GE(Rxd(program), 8);
    ASSERT_EQ(program.Command("close"), "ok");
    ASSERT_EQ(program.Wait_Exit(5000), 0);
    const QDateTime end = QDateTime::currentDateTime().addMSecs(1);

    const std::vector<std::string> lines = Lines_Of(csv);
    ASSERT_GE(lines.size(), 1u + 9u);
    EXPECT_EQ(lines[0], HEADER);
    const std::vector<std::vector<int>> sent = Status_Frames_Sent(log);
    // The frames still on the line at the close were never shown.
    ASSERT_GE(sent.size(), lines.size() - 1);
    QDateTime last = start;
    for (size_t k = 1; k < lines.size(); ++k) {
        EXPECT_EQ(Split(lines[k], ',').size(), 10u) << lines[k];
        const auto comma = lines[k].find(',', lines[k].find(',') + 1);
        ASSERT_NE(comma, std::string::npos) << lines[k];
        EXPECT_EQ(lines[k].substr(comma), Row_Of(sent[k - 1])) << "row " << k;
        const QDateTime time = Time_Of(lines[k]);
        ASSERT_TRUE(time.isValid()) << lines[k];
        EXPECT_GT(time, last) << "row " << k;
        last = time;
    }
    EXPECT_LE(last, end);
}

// --record on a file that is not to be written: the program runs on
// without recording, says why, and leaves whatever was there as it was.
struct Refused_Case {
    const char *name;
    const char *file;    // under the scratch folder
    const char *notes;   // written there first (or to the link's target); null for none
    bool link;           // file is a symbolic link to notes.txt
    const char *why;     // after "Cannot record to FILE: "
    friend void PrintTo(const Refused_Case &c, std::ostream *os) { *os << c.name; }
};

class Record_Refused : public ::testing::TestWithParam<Refused_Case> {};

TEST_P(Record_Refused, StopsOnlyTheRecordingAndLeavesTheFileAlone)
{
    const Refused_Case &c = GetParam();
    Scratch scratch("doririvi-record-e2e");
    const std::string csv = scratch / c.file, target = scratch / "notes.txt";
    if (c.notes)
        std::ofstream(c.link ? target : csv) << c.notes;
    if (c.link)
        fs::create_symlink(target, csv);
    Sim_Process sim(SIM_PROGRAM, {"--seed", "3"});
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    Program_Process program({}, {"--record", csv});
    EXPECT_EQ(program.Command("recording"),
              "stopped: Cannot record to " + csv + ": " + c.why + ". | Nothing is being recorded.");
    ASSERT_EQ(program.Command("click"), "ok");
    EXPECT_TRUE(program.Wait_For("label21", "Connected", 5000));
    ASSERT_EQ(program.Command("close"), "ok");
    EXPECT_EQ(program.Wait_Exit(5000), 0);
    if (c.notes) {
        std::ifstream in(c.link ? target : csv);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.notes);
    } else {
        EXPECT_FALSE(fs::exists(csv));
    }
}

const Refused_Case Refused_Cases[] = {
    {"folder_missing", "no-such-folder/run.csv", nullptr, false, "No such file or directory"},
    {"someones_notes", "notes.csv", "important notes", false,
     "its first line is not this program's CSV header, so it is no recording of ours and is left as it was"},
    {"link_to_someones_notes", "run.csv", "important notes", true, "it is a symbolic link, which is not followed"},
};

INSTANTIATE_TEST_SUITE_P(Record_End_To_End, Record_Refused, ::testing::ValuesIn(Refused_Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Unattended: the simulator hangs up, comes back on the same path, and the
// program connects again by itself and records on.
TEST(Record_End_To_End, ReconnectsAfterAHangUpAndRecordsOn)
{
    Scratch scratch("doririvi-record-e2e");
    const std::string csv = scratch / "run.csv", log = scratch / "sim.log", port = scratch / "booster";
    auto point_port_at = [&](const std::string &device) { Point_Link_At(port, device); };
    Sim_Process first(SIM_PROGRAM, {"--seed", "3", "-v", "--hangup-after", "2"}, log);
    Sim_Process second(SIM_PROGRAM, {"--seed", "4"});
    point_port_at(first.Path());
    Program_Process program({}, {"--port", port, "--connect", "--reconnect", "--record", csv});
    ASSERT_EQ(program.Command("recording"), "to " + csv);
    // The first simulator hangs up and is gone; the second takes its place.
    bool hung_up = false;
    for (int k = 0; k < 200 && !hung_up; ++k) {
        ::usleep(50000);
        std::ifstream in(log);
        hung_up = std::string(std::istreambuf_iterator<char>(in), {}).find("hung up") != std::string::npos;
    }
    ASSERT_TRUE(hung_up);
    const size_t before = Lines_Of(csv).size() - 1;
    point_port_at(second.Path());
    // The hang-up ends the link at once; the tries come at 0.5 s, 1 s, 2 s...
    for (int k = 0; k < 600 && Lines_Of(csv).size() - 1 < before + 4; ++k)
        ::usleep(50000);
    ASSERT_EQ(program.Command("close"), "ok");
    ASSERT_EQ(program.Wait_Exit(5000), 0);

    const std::vector<std::string> lines = Lines_Of(csv);
    ASSERT_GE(before, 2u);
    ASSERT_GE(lines.size() - 1, before + 4) << "no rows after the gap";
    EXPECT_EQ(lines[0], HEADER);
    // At most one gap, the reconnect's, and shorter than the 5 s the
    // watchdog alone would have taken to see the hang-up.
    int gaps = 0;
    for (size_t k = 1; k < lines.size(); ++k) {
        const QDateTime time = Time_Of(lines[k]);
        ASSERT_TRUE(time.isValid()) << lines[k];
        EXPECT_EQ(Split(lines[k], ',').size(), 10u) << lines[k];
        if (k > 1 && Time_Of(lines[k - 1]).msecsTo(time) > 1000) {
            ++gaps;
            EXPECT_LT(Time_Of(lines[k - 1]).msecsTo(time), 5000);
        }
    }
    EXPECT_LE(gaps, 1);
}

// A spreadsheet takes the time column as date-times, the offset as text and
// the readings as numbers (Gnumeric's ssconvert, in its own file format).
TEST(Record_In_A_Spreadsheet, TimesAreDateTimesOffsetsTextReadingsNumbers)
{
    if (std::system("command -v ssconvert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ssconvert is not installed (scripts/install-deps.sh sheet)";
    Scratch scratch("doririvi-sheet-e2e");
    const std::string csv = scratch / "run.csv", sheet = scratch / "run.gnumeric";
    const QDateTime times[] = {QDateTime(QDate(2026, 12, 17), QTime(9, 0, 29, 659), QTimeZone(3600)),
                               QDateTime(QDate(2026, 12, 17), QTime(9, 0, 30, 160), QTimeZone(-5 * 3600 - 1800))};
    // Each row in its own zone: the recording writes the process's.
    const char *zones[] = {"CET-1", "XST5:30"};
    Readings_File file;
    std::string error;
    ASSERT_TRUE(file.Start(csv, Readings_File::Open_Mode::REPLACE, error));
    for (int k = 0; k < 2; ++k) {
        const Time_Zone zone(zones[k]);
        Reading reading;
        reading.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(times[k].toMSecsSinceEpoch()));
        reading.values = {Tenths{12, 5}, Tenths{13, 6}, Tenths{4, 7}, Tenths{15, 8}, Tenths{3, 9}};
        ASSERT_TRUE(file.Write(reading, error));
    }
    file.Stop();
    ASSERT_EQ(std::system(("ssconvert -T Gnumeric_XmlIO:sax '" + csv + "' '" + sheet + "' 2>/dev/null").c_str()), 0);
    std::string xml;
    if (std::FILE *in = ::popen(("zcat '" + sheet + "'").c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            xml.append(chunk, n);
        ::pclose(in);
    }
    // Row, column -> value type (40 a number, 60 a text) and value.
    std::map<std::pair<int, int>, std::pair<int, std::string>> cells;
    const QRegularExpression cell(R"re(<gnm:Cell Row="(\d+)" Col="(\d+)" ValueType="(\d+)"[^>]*>([^<]*)<)re");
    for (auto it = cell.globalMatch(QString::fromStdString(xml)); it.hasNext();) {
        const auto m = it.next();
        cells[{m.captured(1).toInt(), m.captured(2).toInt()}] = {m.captured(3).toInt(), m.captured(4).toStdString()};
    }
    ASSERT_FALSE(cells.empty()) << xml.substr(0, 400);
    const char *offsets[] = {"UTC+01:00", "UTC-05:30"};
    const QDateTime day_nought(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    for (int row = 1; row <= 2; ++row) {
        const QDateTime &time = times[row - 1];
        const auto [type, value] = cells[std::make_pair(row, 0)];
        EXPECT_EQ(type, 40) << "row " << row << ": the time is not a date-time but " << value;
        const double days = double(day_nought.msecsTo(QDateTime(time.date(), time.time(), Qt::UTC))) / 86400000.0;
        EXPECT_NEAR(std::atof(value.c_str()), days, 0.5 / 86400000.0) << "row " << row;
        const auto offset = cells[std::make_pair(row, 1)];
        EXPECT_EQ(offset, std::make_pair(60, std::string(offsets[row - 1]))) << "row " << row;
        for (int col = 2; col <= 6; ++col)
            EXPECT_EQ(cells[std::make_pair(row, col)].first, 40) << "row " << row << ", column " << col;
    }
}

} // namespace
