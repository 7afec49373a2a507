// doririvi-cli against the simulator on pseudo-terminals: a table of command
// lines with the exit status and output each must give, then the runs that
// take more than one command or a second simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/exit_codes.h"
#include "core/settings_file.h"
#include "tests/cli/cli_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"

namespace fs = std::filesystem;

namespace {

// The simulator's settings until changed, as indices into the lists.
const Device_Settings SIM_DEFAULTS = {15, 3, 2, 0, 1, 4, 0, 0, 0, 1, 1, 1};
// Three changes: current limit 25.0, ignition hold 30, soft start off.
const Device_Settings FEW_CHANGES = {20, 3, 2, 0, 3, 4, 0, 0, 0, 0, 1, 1};
// Every setting other than the simulator's.
const Device_Settings ALL_CHANGES = {20, 5, 4, 3, 5, 8, 1, 1, 1, 0, 0, 0};

void Write_Settings(const std::string &path, const Device_Settings &settings)
{
    Settings_File file;
    file.settings = settings;
    file.device_revision = "test";
    file.saved = std::chrono::system_clock::now();
    std::string error;
    ASSERT_TRUE(Write_Settings_File(path, file, error)) << error;
}

std::vector<std::string> Lines_Of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Text_Of(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A CSV recording: the header, at least rows rows, each whole and of ten fields.
void Expect_Whole_Rows(const std::string &path, size_t rows)
{
    const std::string text = Text_Of(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the file ends inside a line";
    const std::vector<std::string> lines = Lines_Of(path);
    ASSERT_GE(lines.size(), rows + 1) << text;
    EXPECT_EQ(lines[0].rfind("local_time,utc_offset,input_voltage_V,", 0), 0u) << lines[0];
    const std::regex row(R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3},UTC[+-]\d\d:\d\d(,-?\d+\.\d){5}(,[01]){3})re");
    for (size_t k = 1; k < lines.size(); ++k)
        EXPECT_TRUE(std::regex_match(lines[k], row)) << lines[k];
}

// Another program that has the port open: what "busy" names.
class Port_Holder_Process {
public:
    explicit Port_Holder_Process(const std::string &device)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0)
                ::_exit(127);
            ::dup2(fd, STDIN_FILENO);
            ::execlp("sleep", "sleep", "60", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Until the exec has named it "sleep" in /proc.
        const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
        for (int k = 0; k < 200 && Text_Of(comm) != "sleep\n"; ++k)
            ::usleep(10000);
    }
    ~Port_Holder_Process()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

enum class Setup {
    NONE, FEW_CHANGES, ALL_CHANGES, BAD_FILE, HOLD_PORT,
    NUMBER_NO_DOUBLE_HOLDS, // want.json with an index of 1e309
    SOMEONES_NOTES,         // run.csv holds "important notes", no final newline
};
enum class Stop {
    NONE,
    AFTER_TWO_LINES, // of standard output
    AFTER_THREE_ROWS, // of {dir}/run.csv
    AFTER_HALF_A_SECOND
};

struct Cli_Case {
    const char *name;
    bool simulator;
    std::vector<std::string> sim_options;
    Setup setup;
    std::vector<std::string> args; // {port}: the simulator's device, {dir}: the test's folder
    Stop stop;
    int status;
    const char *out; // the whole of standard output, as a regular expression
    const char *err; // the same for standard error
    int csv_rows = -1; // at least this many whole rows in {dir}/run.csv
};

void PrintTo(const Cli_Case &c, std::ostream *os) { *os << c.name; }

const char STATUS_LINE[] = R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  input \d+\.\d V  output \d+\.\d V  current \d+\.\d A  peak \d+\.\d A  average \d+\.\d A  lamps: (none|[A-Z ,]+)\n)re";
const char STATUS_JSON[] = R"re(\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","input_voltage_V":[\d.]+,"output_voltage_V":[\d.]+,"output_current_A":[\d.]+,"peak_current_A":[\d.]+,"average_current_A":[\d.]+,"in_low_lamp":(true|false),"hi_current_lamp":(true|false),"enabled_lamp":(true|false)\}\n)re";
const char FEW_CHANGES_TEXT[] = R"re(Current Limit \(Amps\): 20\.0 -> 25\.0\nIgnition Hold Time \(Minutes\): 10 -> 30\nSoft Start Enabled: On -> Off\n)re";
const char PORT_JSON[] = R"re(\{"name":"[^"]+","device":"[^"]*","description":"[^"]*","by_id":"[^"]*","held":(true|false),"holder_pid":\d+,"holder_name":"[^"]*"\}\n)re";

std::string Repeat(const char *pattern, const char *times) { return "(" + std::string(pattern) + ")" + times; }

const std::string STATUS_ONE_OR_MORE = Repeat(STATUS_LINE, "+");
const std::string STATUS_TWO_OR_MORE = Repeat(STATUS_LINE, "{2,}");
const std::string PORTS_JSON = Repeat(PORT_JSON, "{9,}");
const std::string FEW_APPLIED = std::string(FEW_CHANGES_TEXT) + "All settings applied and stored\n";

const Cli_Case CASES[] = {
    {"StatusOnce", true, {}, Setup::NONE, {"status", "--port", "{port}"}, Stop::NONE, EXIT_OK, STATUS_LINE, ""},
    {"StatusOnceJson", true, {}, Setup::NONE, {"status", "--port", "{port}", "--json"}, Stop::NONE, EXIT_OK,
     STATUS_JSON, ""},
    {"StatusOnceCsv", true, {}, Setup::NONE, {"status", "--csv", "--port", "{port}"}, Stop::NONE, EXIT_OK,
     R"re(local_time,utc_offset,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3},UTC[+-]\d\d:\d\d(,\d+\.\d){5}(,[01]){3}\n)re",
     ""},
    {"StatusFollowedUntilSigint", true, {}, Setup::NONE, {"status", "--port", "{port}", "--follow"},
     Stop::AFTER_TWO_LINES, EXIT_OK, STATUS_TWO_OR_MORE.c_str(), ""},
    {"StatusFollowedLinkLost", true, {"--silent-after", "1"}, Setup::NONE, {"status", "--port", "{port}", "--follow"},
     Stop::NONE, EXIT_LINK_LOST, STATUS_ONE_OR_MORE.c_str(),
     R"re(doririvi-cli: Link lost at \d\d:\d\d:\d\d: no status from the booster for 5 s\n)re"},
    {"StatusNoAnswer", true, {"--silent-after", "0"}, Setup::NONE, {"status", "--port", "{port}"}, Stop::NONE,
     EXIT_NO_ANSWER, "", R"re(doririvi-cli: /dev/pts/\d+: no answer from the booster\n)re"},
    {"StatusInterrupted", true, {"--silent-after", "0"}, Setup::NONE, {"status", "--port", "{port}"},
     Stop::AFTER_HALF_A_SECOND, EXIT_INTERRUPTED, "", R"re(doririvi-cli: interrupted\n)re"},
    {"StatusBusyPort", true, {}, Setup::HOLD_PORT, {"status", "--port", "{port}"}, Stop::NONE, EXIT_PORT, "",
     R"re(doririvi-cli: /dev/pts/\d+: busy \(sleep, PID \d+\)\n/dev/pts/\d+ is in use by sleep \(PID \d+\): [^\n]+\n)re"},
    {"StatusNoSuchPort", false, {}, Setup::NONE, {"status", "--port", "/dev/doririvi-no-such-port"}, Stop::NONE,
     EXIT_PORT, "", R"re(doririvi-cli: /dev/doririvi-no-such-port: [^\n]+\n[^\n]+\n)re"},
    {"SettingsGet", true, {}, Setup::NONE, {"settings", "get", "--port", "{port}"}, Stop::NONE, EXIT_OK,
     R"re(\{\n[\s\S]*"format_version": 1,[\s\S]*"current_limit": \{\s*"index": 15,\s*"text": "20\.0"\s*\}[\s\S]*\}\n)re",
     ""},
    {"SettingsGetCannotWrite", true, {}, Setup::NONE,
     {"settings", "get", "--port", "{port}", "-o", "{dir}/no-such-folder/got.json"}, Stop::NONE, EXIT_OUTPUT, "",
     R"re(doririvi-cli: Cannot write [^\n]+/no-such-folder/got\.json: [^\n]+\n)re"},
    {"ApplyDryRun", true, {}, Setup::FEW_CHANGES, {"settings", "apply", "--port", "{port}", "{dir}/want.json", "--dry-run"},
     Stop::NONE, EXIT_OK, FEW_CHANGES_TEXT, ""},
    {"Apply", true, {}, Setup::FEW_CHANGES, {"settings", "apply", "--port", "{port}", "{dir}/want.json"}, Stop::NONE,
     EXIT_OK, FEW_APPLIED.c_str(), ""},
    {"ApplyJson", true, {}, Setup::FEW_CHANGES, {"settings", "apply", "--json", "--port", "{port}", "{dir}/want.json"},
     Stop::NONE, EXIT_OK,
     R"re(\{"event":"change","setting":"current_limit","title":"Current Limit \(Amps\)","device":"20\.0","file":"25\.0"\}\n)re"
     R"re(\{"event":"change","setting":"ignition_hold_time",[^\n]*\}\n\{"event":"change","setting":"soft_start",[^\n]*\}\n)re"
     R"re(\{"event":"result","outcome":"applied","changed":3,"sent":3,"stored":true,"not_taken":\[\],"message":"All settings applied and stored"\}\n)re",
     ""},
    {"ApplyNotTaken", true, {"--ignore-setting", "1"}, Setup::FEW_CHANGES,
     {"settings", "apply", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_NOT_TAKEN, FEW_CHANGES_TEXT,
     R"re(doririvi-cli: These settings did not take:\nCurrent Limit \(Amps\): the file has 25\.0, the device has 20\.0\n)re"},
    {"ApplyHungUpPartWay", true, {"--hangup-after", "0.5"}, Setup::ALL_CHANGES,
     {"settings", "apply", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_LINK_LOST, R"re([\s\S]*)re",
     R"re(doririvi-cli: (The device went away|The link was lost)[\s\S]*)re"},
    {"ApplyBadFile", true, {}, Setup::BAD_FILE, {"settings", "apply", "--port", "{port}", "{dir}/want.json"},
     Stop::NONE, EXIT_BAD_FILE, "",
     R"re(doririvi-cli: [^\n]+/want\.json: The file is not JSON: [^\n]+ Nothing was sent\.\n)re"},
    {"ApplyNumberOutOfRange", true, {}, Setup::NUMBER_NO_DOUBLE_HOLDS,
     {"settings", "apply", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_BAD_FILE, "",
     R"re(doririvi-cli: [^\n]+/want\.json: Field "settings\.current_limit\.index" is 1e309: a number out of range\. Nothing was sent\.\n)re"},
    {"ApplyMissingFile", true, {}, Setup::NONE, {"settings", "apply", "--port", "{port}", "{dir}/missing.json"},
     Stop::NONE, EXIT_BAD_FILE, "", R"re(doririvi-cli: Cannot read [^\n]+/missing\.json: [^\n]+ Nothing was sent\.\n)re"},
    {"RecordForADuration", true, {}, Setup::NONE, {"record", "--port", "{port}", "{dir}/run.csv", "--duration", "2"},
     Stop::NONE, EXIT_OK, "", "", 2},
    {"RecordUntilSigint", true, {}, Setup::NONE, {"record", "--port", "{port}", "{dir}/run.csv"},
     Stop::AFTER_THREE_ROWS, EXIT_OK, "", "", 3},
    {"RecordCannotWrite", true, {}, Setup::NONE, {"record", "--port", "{port}", "{dir}/no-such-folder/run.csv"},
     Stop::NONE, EXIT_OUTPUT, "", R"re(doririvi-cli: Cannot record to [^\n]+/run\.csv: [^\n]+\nNothing is being recorded\.\n)re"},
    {"RecordRefusesSomeonesFile", true, {}, Setup::SOMEONES_NOTES, {"record", "--port", "{port}", "{dir}/run.csv"},
     Stop::NONE, EXIT_OUTPUT, "",
     R"re(doririvi-cli: Cannot record to [^\n]+/run\.csv: its first line is not this program's CSV header, so it is no recording of ours and is left as it was\.\nNothing is being recorded\.\n)re"},
    {"PortsJson", false, {}, Setup::NONE, {"ports", "--json"}, Stop::NONE, EXIT_OK, PORTS_JSON.c_str(), ""},
    {"BadUsage", false, {}, Setup::NONE, {"status"}, Stop::NONE, EXIT_USAGE, "",
     R"re(doririvi-cli: status needs --port PORT\nTry 'doririvi-cli --help'\.\n)re"},
};

class Cli_Against_Simulator : public ::testing::TestWithParam<Cli_Case> {};

TEST_P(Cli_Against_Simulator, ExitStatusAndOutput)
{
    const Cli_Case &c = GetParam();
    Scratch scratch("doririvi-cli-e2e");
    const std::string dir = scratch / "";
    std::unique_ptr<Sim_Process> sim;
    if (c.simulator)
        sim = std::make_unique<Sim_Process>(SIM_PROGRAM, c.sim_options);
    std::unique_ptr<Port_Holder_Process> holder;
    switch (c.setup) {
    case Setup::NONE: break;
    case Setup::FEW_CHANGES: Write_Settings(scratch / "want.json", FEW_CHANGES); break;
    case Setup::ALL_CHANGES: Write_Settings(scratch / "want.json", ALL_CHANGES); break;
    case Setup::BAD_FILE: std::ofstream(scratch / "want.json") << "{ \"format_version\": 1, "; break;
    case Setup::HOLD_PORT: holder = std::make_unique<Port_Holder_Process>(sim->Path()); break;
    case Setup::NUMBER_NO_DOUBLE_HOLDS: {
        Write_Settings(scratch / "want.json", FEW_CHANGES);
        std::string text = Text_Of(scratch / "want.json");
        text.replace(text.find("\"index\": 20"), 11, "\"index\": 1e309");
        std::ofstream(scratch / "want.json") << text;
        break;
    }
    case Setup::SOMEONES_NOTES: std::ofstream(scratch / "run.csv") << "important notes"; break;
    }
    std::vector<std::string> args;
    for (std::string arg : c.args) {
        if (arg == "{port}")
            arg = sim->Path();
        if (arg.rfind("{dir}/", 0) == 0)
            arg = dir + arg.substr(6);
        args.push_back(arg);
    }
    const std::string csv = scratch / "run.csv";
    std::function<bool(const std::string &)> stop;
    if (c.stop == Stop::AFTER_TWO_LINES)
        stop = [](const std::string &out) { return std::count(out.begin(), out.end(), '\n') >= 2; };
    else if (c.stop == Stop::AFTER_THREE_ROWS)
        stop = [&](const std::string &) { return Lines_Of(csv).size() >= 4; };
    else if (c.stop == Stop::AFTER_HALF_A_SECOND)
        stop = [start = std::chrono::steady_clock::now()](const std::string &) {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500);
        };

    const Cli_Outcome outcome = Run_Cli(args, stop);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex(c.out))) << "standard output:\n" << outcome.out;
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex(c.err))) << "standard error:\n" << outcome.err;
    if (c.csv_rows >= 0)
        Expect_Whole_Rows(csv, static_cast<size_t>(c.csv_rows));
}

INSTANTIATE_TEST_SUITE_P(Cli, Cli_Against_Simulator, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// What one booster gives, another takes: settings got from a changed
// simulator and applied onto a fresh one read back the same.
TEST(Cli_Sequence, GetThenApplyOntoAFreshSimulator)
{
    ASSERT_NE(SIM_DEFAULTS, ALL_CHANGES) << "a fresh simulator must differ";
    Scratch scratch("doririvi-cli-e2e");
    Write_Settings(scratch / "changed.json", ALL_CHANGES);
    Sim_Process first(SIM_PROGRAM, {"--seed", "1"});
    ASSERT_EQ(Run_Cli({"settings", "apply", "--port", first.Path(), scratch / "changed.json"}).status, EXIT_OK);
    const Cli_Outcome got = Run_Cli({"settings", "get", "--port", first.Path(), "-o", scratch / "got.json"});
    ASSERT_EQ(got.status, EXIT_OK) << got.err;
    EXPECT_EQ(got.out, "");

    Sim_Process fresh(SIM_PROGRAM, {"--seed", "2"});
    const Cli_Outcome applied = Run_Cli({"settings", "apply", "--port", fresh.Path(), scratch / "got.json"});
    ASSERT_EQ(applied.status, EXIT_OK) << applied.err;
    EXPECT_EQ(std::count(applied.out.begin(), applied.out.end(), '\n'), SETTING_COUNT + 1) << applied.out;
    const Cli_Outcome again = Run_Cli({"settings", "get", "--port", fresh.Path()});
    ASSERT_EQ(again.status, EXIT_OK) << again.err;
    Settings_File file;
    std::string error;
    ASSERT_TRUE(Parse_Settings_File(again.out, file, error)) << error;
    EXPECT_EQ(file.settings, ALL_CHANGES);
}

// Unattended logging: the simulator hangs up, a new one comes on the same
// port, and the recording goes on by itself until SIGINT, in whole lines.
TEST(Cli_Sequence, RecordAcrossAHangUpAndBack)
{
    Scratch scratch("doririvi-cli-e2e");
    const std::string csv = scratch / "run.csv", log = scratch / "sim.log", port = scratch / "booster";
    auto point_port_at = [&](const std::string &device) { Point_Link_At(port, device); };
    Sim_Process first(SIM_PROGRAM, {"--seed", "3", "-v", "--hangup-after", "2"}, log);
    Sim_Process second(SIM_PROGRAM, {"--seed", "4"});
    point_port_at(first.Path());
    size_t rows_at_hang_up = 0;
    const Cli_Outcome outcome = Run_Cli({"record", "--port", port, csv}, [&](const std::string &) {
        const size_t rows = Lines_Of(csv).size();
        if (rows_at_hang_up == 0 && Text_Of(log).find("hung up") != std::string::npos) {
            rows_at_hang_up = rows;
            point_port_at(second.Path());
        }
        return rows_at_hang_up > 0 && rows >= rows_at_hang_up + 3;
    });
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex(R"re(doririvi-cli: Link lost at \d\d:\d\d:\d\d: [^\n]+; trying again every 5 s\n)re")))
        << outcome.err;
    EXPECT_NE(outcome.err.find("doririvi-cli: connected to " + port + " again\n"), std::string::npos) << outcome.err;
    ASSERT_GE(rows_at_hang_up, 3u);
    Expect_Whole_Rows(csv, rows_at_hang_up + 2);
}

} // namespace
