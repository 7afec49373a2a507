// Readings recorded with --record while the program talks to the simulated
// booster: every row against the status frame the simulator logged sending.
#include "program_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const char HEADER[] = "time_iso8601,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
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
        const auto comma = lines[k].find(',');
        ASSERT_NE(comma, std::string::npos) << lines[k];
        EXPECT_EQ(Split(lines[k], ',').size(), 9u) << lines[k];
        EXPECT_EQ(lines[k].substr(comma), Row_Of(sent[k - 1])) << "row " << k;
        const QDateTime time = QDateTime::fromString(QString::fromStdString(lines[k].substr(0, comma)), Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << lines[k];
        EXPECT_GT(time, last) << "row " << k;
        last = time;
    }
    EXPECT_LE(last, end);
}

// The program runs on without recording, and says why.
TEST(Record_End_To_End, AFileThatCannotBeMadeStopsOnlyTheRecording)
{
    Scratch scratch("doririvi-record-e2e");
    const std::string csv = scratch / "no-such-folder/run.csv";
    Sim_Process sim(SIM_PROGRAM, {"--seed", "3"});
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    Program_Process program({}, {"--record", csv});
    EXPECT_EQ(program.Command("recording"), "stopped: Cannot record to " + csv +
                                                ": No such file or directory. | Nothing is being recorded.");
    ASSERT_EQ(program.Command("click"), "ok");
    EXPECT_TRUE(program.Wait_For("label21", "Connected", 5000));
    EXPECT_FALSE(fs::exists(csv));
    ASSERT_EQ(program.Command("close"), "ok");
    EXPECT_EQ(program.Wait_Exit(5000), 0);
}

} // namespace
