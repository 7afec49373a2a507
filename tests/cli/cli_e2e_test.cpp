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
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cli/exit_codes.h"
#include "core/settings_file.h"
#include "tests/cli/cli_process.h"
#include "tests/support/child_process.h"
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

// ASSERT_TRUE returns from this helper alone, and the calling test runs on after a failure here.
void Write_Settings(const std::string &path, const Device_Settings &settings)
{
    Settings_File file;
    file.settings = settings;
    file.device_revision = "test";
    file.saved = std::chrono::system_clock::now();
    std::string error;
    ASSERT_TRUE(Write_Settings_File(path, file, error)) << error;
}

// A missing file gives no lines, so the stop conditions can poll a recording before it has been
// made. A last line without its newline is counted too.
std::vector<std::string> Lines_Of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gives an empty string for a file that cannot be opened, which lets callers poll for text that
// has yet to appear.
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
    // Checked on the raw text because Lines_Of returns the same lines whether or not the last one
    // is finished.
    EXPECT_EQ(text.back(), '\n') << "the file ends inside a line";
    const std::vector<std::string> lines = Lines_Of(path);
    // One line more than rows, for the header.
    ASSERT_GE(lines.size(), rows + 1) << text;
    EXPECT_EQ(lines[0].rfind("local_time,utc_offset,input_voltage_V,", 0), 0u) << lines[0];
    // Time and offset are two fields, then five numbers with one decimal and three lamps of 0 or
    // 1: ten in all. A minus sign is allowed in the numbers.
    const std::regex row(R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3},UTC[+-]\d\d:\d\d(,-?\d+\.\d){5}(,[01]){3})re");
    for (size_t k = 1; k < lines.size(); ++k)
        EXPECT_TRUE(std::regex_match(lines[k], row)) << lines[k];
}

// Another program that has the port open: what "busy" names.
class Port_Holder_Process {
public:
    explicit Port_Holder_Process(const std::string &device) : child_(Start(device))
    {
        // Until the exec has named it "sleep" in /proc.
        const std::string comm = "/proc/" + std::to_string(child_->Pid()) + "/comm";
        // Between fork and exec the child still bears the test's own name, and a busy message read
        // then would name the wrong program. The wait is at most 200 times 10 ms, about 2 s, after
        // which the constructor returns anyway.
        for (int k = 0; k < 200 && Text_Of(comm) != "sleep\n"; ++k)
            ::usleep(10000);
    }

private:
    // sleep, with the device open; our own copy is closed once it has its.
    static std::unique_ptr<Child_Process> Start(const std::string &device)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_CLOEXEC closes this copy in programs started by exec, so the child's need of it is
        // stated through kept.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + device);
        Child_Setup setup;
        setup.kept = {fd};
        // Either path ends in "sleep", so the name in /proc that the constructor waits for is the
        // same.
        const char *sleep = ::access("/bin/sleep", X_OK) == 0 ? "/bin/sleep" : "/usr/bin/sleep";
        std::unique_ptr<Child_Process> child;
        // The descriptor is a plain int with no owner, so it has to be closed by hand on the way
        // out of a failed start as well.
        try {
            child = std::make_unique<Child_Process>(std::vector<std::string>{sleep, "60"}, Child_Stream::Inherit(),
                                                    Child_Stream::Inherit(), setup);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        return child;
    }

    std::unique_ptr<Child_Process> child_;
};

// What the test puts in place before the command runs. The three CHANGES values write a valid
// want.json that differs from SIM_DEFAULTS in 0, 3 or 12 settings.
enum class Setup {
    NONE, NO_CHANGES, FEW_CHANGES, ALL_CHANGES, BAD_FILE, HOLD_PORT,
    NUMBER_NO_DOUBLE_HOLDS, // want.json with an index of 1e309
    SOMEONES_NOTES,         // run.csv holds "important notes", no final newline
};
// The condition on which a running command is told to stop. With NONE no condition is handed to
// Run_Cli, so the command has to end by itself.
enum class Stop {
    NONE,
    AFTER_TWO_LINES, // of standard output
    AFTER_FOUR_LINES,
    AFTER_THREE_ROWS, // of {dir}/run.csv
    AFTER_HALF_A_SECOND
};

// One command line and what it must give. The pointers are not owned: they refer to literals or to
// the constant strings defined ahead of the table, which have to outlive it.
struct Cli_Case {
    const char *name;
    // Has to be true in a row that uses {port} or HOLD_PORT, since both take the path from the
    // simulator object.
    bool simulator;
    std::vector<std::string> sim_options;
    Setup setup;
    std::vector<std::string> args; // {port}: the simulator's device, {dir}: the test's folder
    Stop stop;
    int status;
    // Matched from end to end, so an empty string demands that nothing at all was printed.
    const char *out; // the whole of standard output, as a regular expression
    const char *err; // the same for standard error
    // At -1 the file is not looked at. A count of 0 would still demand a file with the header.
    int csv_rows = -1; // at least this many whole rows in {dir}/run.csv
    const char *absent = nullptr; // {dir}/NAME: a file that must not be there afterwards
};

// GoogleTest finds this by argument type and uses it to print the parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const Cli_Case &c, std::ostream *os) { *os << c.name; }

// The newline is part of the pattern, so that repeating it matches whole lines and nothing between
// them.
const char STATUS_LINE[] = R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  input \d+\.\d V  output \d+\.\d V  current \d+\.\d A  peak \d+\.\d A  average \d+\.\d A  lamps: (none|[A-Z ,]+)\n)re";
// Unlike the text line, this also requires malformed_status to be 0, so a garbled answer from the
// simulator would fail the case.
const char STATUS_JSON[] = R"re(\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","input_voltage_V":[\d.]+,"output_voltage_V":[\d.]+,"output_current_A":[\d.]+,"peak_current_A":[\d.]+,"average_current_A":[\d.]+,"in_low_lamp":(true|false),"hi_current_lamp":(true|false),"enabled_lamp":(true|false),"malformed_status":0\}\n)re";
// Follows from SIM_DEFAULTS against FEW_CHANGES, in the order of the settings. Changing either
// constant means changing this text.
const char FEW_CHANGES_TEXT[] = R"re(Current Limit \(Amps\): 20\.0 -> 25\.0\nIgnition Hold Time \(Minutes\): 10 -> 30\nSoft Start Enabled: On -> Off\n)re";
const char PORT_JSON[] = R"re(\{"name":"[^"]+","device":"[^"]*","description":"[^"]*","by_id":"[^"]*","held":(true|false),"holder_pid":\d+,"holder_name":"[^"]*"\}\n)re";

// The parentheses make the count apply to the whole pattern: without them "{3}" would bind to the
// last newline alone.
std::string Repeat(const char *pattern, const char *times) { return "(" + std::string(pattern) + ")" + times; }

// These strings must be defined before CASES, which stores their c_str() pointers. Objects at
// namespace scope in one source file are initialised from top to bottom, so a string placed
// further down would not yet exist when the table is built.
const std::string STATUS_ONE_OR_MORE = Repeat(STATUS_LINE, "+");
// Open at the top because more lines can come out between the second one and the stop.
const std::string STATUS_TWO_OR_MORE = Repeat(STATUS_LINE, "{2,}");
const std::string PORTS_JSON = Repeat(PORT_JSON, "{9,}");
const std::string FEW_APPLIED = std::string(FEW_CHANGES_TEXT) + "All settings applied and stored\n";
const char CSV_HEADER[] = R"re(local_time,utc_offset,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1\n)re";
// Allows no minus sign in the numbers, where Expect_Whole_Rows does.
const char CSV_ROW[] = R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3},UTC[+-]\d\d:\d\d(,\d+\.\d){5}(,[01]){3}\n)re";
// Goes with AFTER_FOUR_LINES: one header and at least three rows. A header repeated further down
// would not match a row, so the match fails.
const std::string CSV_FOLLOWED = CSV_HEADER + Repeat(CSV_ROW, "{3,}");
// [^\n]* cannot run past the end of its line, which makes a count of these a count of lines.
const char CHANGE_JSON[] = R"re(\{"event":"change",[^\n]*\}\n)re";
// "result" lines of settings apply --json: outcome, then changed, sent and stored.
std::string Result_Json(const char *outcome, const char *counts, const char *message = "[^\n]*")
{
    // outcome, counts and message are pasted in as patterns, not as literal text, so a caller may
    // pass alternatives such as "(hung_up|link_lost)". The braces and brackets of the JSON itself
    // are escaped here.
    return std::string(R"re(\{"event":"result","outcome":")re") + outcome + R"re(",)re" + counts +
           R"re(,"not_taken":\[\],"message":")re" + message + "\"\\}\n";
}
const std::string DRY_RUN_JSON = Repeat(CHANGE_JSON, "{3}") + Result_Json("dry_run", R"re("changed":3,"sent":0,"stored":false)re");
// The changes are listed before they are sent, so 12 are expected even though the link goes. The
// sent count may be 0 to 11: where the hang-up falls is a matter of time, but it must come before
// the last change.
const std::string HUNG_UP_JSON = Repeat(CHANGE_JSON, "{12}") +
    Result_Json("(hung_up|link_lost)", R"re("changed":12,"sent":([0-9]|1[01]),"stored":false)re");
// With nothing to change the outcome is still "applied" and stored is true, though no setting was
// sent.
const std::string ALREADY_MATCHING_JSON =
    Result_Json("applied", R"re("changed":0,"sent":0,"stored":true)re", "All settings applied and stored");
const std::string NO_SETTINGS_JSON =
    Result_Json("no_answer", R"re("changed":0,"sent":0,"stored":false)re",
                "/dev/pts/\\d+: the booster answers polls but not the settings request");
const std::string BAD_FILE_JSON = Result_Json("bad_file", R"re("changed":0,"sent":0,"stored":false)re");
const std::string PORT_FAILED_JSON = Result_Json("port_failed", R"re("changed":0,"sent":0,"stored":false)re");
// The 30 is the value the cases inject with "--report-setting 1:30". The list's upper end is left
// open, so a longer list does not break the pattern unless 30 becomes valid.
const char OUTSIDE_LIST[] = R"re(doririvi-cli: /dev/pts/\d+: the booster reported 30 for Current Limit \(Amps\), outside its list \(0 to \d+\)\ndoririvi-cli: the booster's settings are not valid; nothing was written\n)re";
const char NO_SETTINGS[] = R"re(doririvi-cli: /dev/pts/\d+: the booster answers polls but not the settings request\n)re";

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
    {"RecordNoAnswerLeavesNoFile", true, {"--silent-after", "0"}, Setup::NONE,
     {"record", "--port", "{port}", "{dir}/run.csv"}, Stop::NONE, EXIT_NO_ANSWER, "",
     R"re(doririvi-cli: /dev/pts/\d+: no answer from the booster\n)re", -1, "run.csv"},
    {"StatusFollowedCsvHeaderOnce", true, {}, Setup::NONE, {"status", "--port", "{port}", "--follow", "--csv"},
     Stop::AFTER_FOUR_LINES, EXIT_OK, CSV_FOLLOWED.c_str(), ""},
    // A path is opened from the current folder when relative, and named as typed.
    {"StatusRelativePath", false, {}, Setup::NONE, {"status", "--port", "./doririvi-no-such-port"}, Stop::NONE,
     EXIT_PORT, "",
     R"re(doririvi-cli: \./doririvi-no-such-port: no such device\n\./doririvi-no-such-port is not there: [^\n]+\n)re"},
    {"StatusRelativePathInAFolder", false, {}, Setup::NONE, {"status", "--port", "doririvi-no-such-folder/port"},
     Stop::NONE, EXIT_PORT, "",
     R"re(doririvi-cli: doririvi-no-such-folder/port: no such device\ndoririvi-no-such-folder/port is not there: [^\n]+\n)re"},
    {"StatusNewlineInPort", false, {}, Setup::NONE, {"status", "--port", "/dev/doririvi-no\nsuch"}, Stop::NONE,
     EXIT_PORT, "", R"re(doririvi-cli: /dev/doririvi-no\\nsuch: [^\n]+\n[^\n]*doririvi-no\\nsuch[^\n]*\n)re"},
    {"SettingsGetOutsideList", true, {"--report-setting", "1:30"}, Setup::NONE,
     {"settings", "get", "--port", "{port}"}, Stop::NONE, EXIT_BAD_ANSWER, "", OUTSIDE_LIST},
    {"SettingsGetOutsideListToFile", true, {"--report-setting", "1:30"}, Setup::NONE,
     {"settings", "get", "--port", "{port}", "-o", "{dir}/got.json"}, Stop::NONE, EXIT_BAD_ANSWER, "",
     OUTSIDE_LIST, -1, "got.json"},
    {"SettingsGetNoSettingsAnswer", true, {"--no-settings-answer"}, Setup::NONE,
     {"settings", "get", "--port", "{port}", "-o", "{dir}/got.json"}, Stop::NONE, EXIT_NO_ANSWER, "", NO_SETTINGS,
     -1, "got.json"},
    {"ApplyJsonNoSettingsAnswer", true, {"--no-settings-answer"}, Setup::FEW_CHANGES,
     {"settings", "apply", "--json", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_NO_ANSWER,
     NO_SETTINGS_JSON.c_str(), NO_SETTINGS},
    {"ApplyJsonAlreadyMatching", true, {}, Setup::NO_CHANGES,
     {"settings", "apply", "--json", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_OK,
     ALREADY_MATCHING_JSON.c_str(), ""},
    {"ApplyJsonDryRun", true, {}, Setup::FEW_CHANGES,
     {"settings", "apply", "--json", "--dry-run", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_OK,
     DRY_RUN_JSON.c_str(), ""},
    {"ApplyJsonHungUpPartWay", true, {"--hangup-after", "0.5"}, Setup::ALL_CHANGES,
     {"settings", "apply", "--json", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_LINK_LOST,
     HUNG_UP_JSON.c_str(), R"re(doririvi-cli: (The device went away|The link was lost)[\s\S]*)re"},
    {"ApplyJsonBadFile", true, {}, Setup::BAD_FILE,
     {"settings", "apply", "--json", "--port", "{port}", "{dir}/want.json"}, Stop::NONE, EXIT_BAD_FILE,
     BAD_FILE_JSON.c_str(), R"re(doririvi-cli: [^\n]+ Nothing was sent\.\n)re"},
    {"ApplyJsonNoSuchPort", false, {}, Setup::FEW_CHANGES,
     {"settings", "apply", "--json", "--port", "/dev/doririvi-no-such-port", "{dir}/want.json"}, Stop::NONE,
     EXIT_PORT, PORT_FAILED_JSON.c_str(), R"re(doririvi-cli: /dev/doririvi-no-such-port: [^\n]+\n[^\n]+\n)re"},
    {"PortsJson", false, {}, Setup::NONE, {"ports", "--json"}, Stop::NONE, EXIT_OK, PORTS_JSON.c_str(), ""},
    {"BadUsage", false, {}, Setup::NONE, {"status"}, Stop::NONE, EXIT_USAGE, "",
     R"re(doririvi-cli: status needs --port PORT\nTry 'doririvi-cli --help'\.\n)re"},
};

class Cli_Against_Simulator : public ::testing::TestWithParam<Cli_Case> {};

// Runs one row of CASES: sets up the files and processes, fills in the placeholders, runs the
// command, then compares status, both outputs and the files left behind.
TEST_P(Cli_Against_Simulator, ExitStatusAndOutput)
{
    const Cli_Case &c = GetParam();
    Scratch scratch("doririvi-cli-e2e");
    // Has to end in a slash, because the replacement below cuts off the whole of "{dir}/", its
    // slash included.
    const std::string dir = scratch / "";
    std::unique_ptr<Sim_Process> sim;
    if (c.simulator)
        sim = std::make_unique<Sim_Process>(SIM_PROGRAM, c.sim_options);
    // Declared after sim, so it is destroyed first and the port's holder goes before the simulator
    // does.
    std::unique_ptr<Port_Holder_Process> holder;
    switch (c.setup) {
    case Setup::NONE: break;
    case Setup::NO_CHANGES: Write_Settings(scratch / "want.json", SIM_DEFAULTS); break;
    case Setup::FEW_CHANGES: Write_Settings(scratch / "want.json", FEW_CHANGES); break;
    case Setup::ALL_CHANGES: Write_Settings(scratch / "want.json", ALL_CHANGES); break;
    // Cut off in the middle of an object, so that it fails as JSON and not as a settings file with
    // fields missing.
    case Setup::BAD_FILE: std::ofstream(scratch / "want.json") << "{ \"format_version\": 1, "; break;
    case Setup::HOLD_PORT: holder = std::make_unique<Port_Holder_Process>(sim->Path()); break;
    // A number too large for a double cannot be written through Settings_File, so a valid file is
    // written first and then edited as text.
    case Setup::NUMBER_NO_DOUBLE_HOLDS: {
        Write_Settings(scratch / "want.json", FEW_CHANGES);
        std::string text = Text_Of(scratch / "want.json");
        // The 11 is the length of "index": 20 with its quotes, colon and space. The index 20 is
        // the current limit's, and no other setting in FEW_CHANGES has it. If the writer's spacing
        // changed, find would give npos and replace would throw, ending the test as a failure.
        text.replace(text.find("\"index\": 20"), 11, "\"index\": 1e309");
        std::ofstream(scratch / "want.json") << text;
        break;
    }
    case Setup::SOMEONES_NOTES: std::ofstream(scratch / "run.csv") << "important notes"; break;
    }
    std::vector<std::string> args;
    // Taken by value, since the placeholders are replaced in the copy while the table stays
    // constant.
    for (std::string arg : c.args) {
        // {port} has to be the whole argument, while {dir}/ is replaced at the start of one:
        // "{dir}/want.json" becomes dir followed by "want.json".
        if (arg == "{port}")
            arg = sim->Path();
        if (arg.rfind("{dir}/", 0) == 0)
            arg = dir + arg.substr(6);
        args.push_back(arg);
    }
    const std::string csv = scratch / "run.csv";
    // Stays empty for Stop::NONE.
    std::function<bool(const std::string &)> stop;
    // The line conditions count newlines, so a line still being written does not count.
    // AFTER_THREE_ROWS looks at the recording instead of the output and waits for four lines, the
    // first being the header.
    if (c.stop == Stop::AFTER_TWO_LINES)
        stop = [](const std::string &out) { return std::count(out.begin(), out.end(), '\n') >= 2; };
    else if (c.stop == Stop::AFTER_FOUR_LINES)
        stop = [](const std::string &out) { return std::count(out.begin(), out.end(), '\n') >= 4; };
    else if (c.stop == Stop::AFTER_THREE_ROWS)
        stop = [&](const std::string &) { return Lines_Of(csv).size() >= 4; };
    else if (c.stop == Stop::AFTER_HALF_A_SECOND)
        stop = [start = std::chrono::steady_clock::now()](const std::string &) {
            // start was taken when the lambda was made, just before the command is run, so the
            // half second includes the command's own start.
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500);
        };

    const Cli_Outcome outcome = Run_Cli(args, stop);
    // EXPECT and not ASSERT, so that one failing run shows the status and both outputs together.
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex(c.out))) << "standard output:\n" << outcome.out;
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex(c.err))) << "standard error:\n" << outcome.err;
    if (c.csv_rows >= 0)
        Expect_Whole_Rows(csv, static_cast<size_t>(c.csv_rows));
    if (c.absent) {
        // A command that failed before it had data must not leave an empty or partial file under
        // the name it was given.
        EXPECT_FALSE(fs::exists(scratch / c.absent)) << c.absent << " was written";
    }
}

// Names each test after its row in place of a bare index, so a failure can be found in the table
// by name.
INSTANTIATE_TEST_SUITE_P(Cli, Cli_Against_Simulator, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// What one booster gives, another takes: settings got from a changed
// simulator and applied onto a fresh one read back the same.
TEST(Cli_Sequence, GetThenApplyOntoAFreshSimulator)
{
    // If the two were equal, the second apply would have nothing to do and the comparison at the
    // end would pass without proving anything.
    ASSERT_NE(SIM_DEFAULTS, ALL_CHANGES) << "a fresh simulator must differ";
    Scratch scratch("doririvi-cli-e2e");
    Write_Settings(scratch / "changed.json", ALL_CHANGES);
    Sim_Process first(SIM_PROGRAM, {"--seed", "1"});
    // ASSERT, because the file fetched next is worth nothing unless the changes have reached the
    // first simulator.
    ASSERT_EQ(Run_Cli({"settings", "apply", "--port", first.Path(), scratch / "changed.json"}).status, EXIT_OK);
    const Cli_Outcome got = Run_Cli({"settings", "get", "--port", first.Path(), "-o", scratch / "got.json"});
    ASSERT_EQ(got.status, EXIT_OK) << got.err;
    // With -o the settings go to the file, and standard output stays empty.
    EXPECT_EQ(got.out, "");

    Sim_Process fresh(SIM_PROGRAM, {"--seed", "2"});
    const Cli_Outcome applied = Run_Cli({"settings", "apply", "--port", fresh.Path(), scratch / "got.json"});
    ASSERT_EQ(applied.status, EXIT_OK) << applied.err;
    // One line per setting, as each of the 12 differs from a fresh simulator, and the closing
    // line: 13 in all.
    EXPECT_EQ(std::count(applied.out.begin(), applied.out.end(), '\n'), SETTING_COUNT + 1) << applied.out;
    const Cli_Outcome again = Run_Cli({"settings", "get", "--port", fresh.Path()});
    ASSERT_EQ(again.status, EXIT_OK) << again.err;
    Settings_File file;
    std::string error;
    // Compared as parsed settings, not as text, because the file also carries a revision and the
    // time it was saved.
    ASSERT_TRUE(Parse_Settings_File(again.out, file, error)) << error;
    EXPECT_EQ(file.settings, ALL_CHANGES);
}

// A load puts on the line what the window's load does, in its order: the
// settings request, one command per change, the store, the read-back, then
// 'X'. Only the waits between them are the command line's own.
TEST(Cli_Sequence, AnApplySendsTheWindowsLoadThenExit)
{
    Scratch scratch("doririvi-cli-e2e");
    Write_Settings(scratch / "want.json", FEW_CHANGES);
    const std::string log = scratch / "sim.log";
    {
        // The inner block ends the simulator before its log is read, so that the last request,
        // which comes as the command closes, is in it.
        Sim_Process sim(SIM_PROGRAM, {"--seed", "11", "-v"}, log);
        const Cli_Outcome outcome = Run_Cli({"settings", "apply", "--port", sim.Path(), scratch / "want.json"});
        ASSERT_EQ(outcome.status, EXIT_OK) << outcome.err;
    }
    // Polls aside: where they fall is a matter of time alone.
    std::string requests;
    std::istringstream lines(Text_Of(log));
    const std::string rx = "doririvi-sim: rx ";
    // Keeps the lines for received requests, without their prefix, and drops polls, which are
    // exactly 41.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(rx, 0) == 0 && line != rx + "41")
            requests += line.substr(rx.size()) + "\n";
    // In hex, in order: 52 asks for the settings; 49 01 14 sets the first setting to index 20; 49
    // 05 03 sets the fifth to index 3; 59 08 is the soft start change, 08 being 1 << 3 for the
    // fourth switch; 57 stores; 52 reads back; 58 is 'X'. The indices are those in FEW_CHANGES.
    EXPECT_EQ(requests, "52\n49 01 14\n49 05 03\n59 08\n57\n52\n58\n") << Text_Of(log);
}

// Unattended logging: the simulator hangs up, a new one comes on the same
// port, and the recording goes on by itself until SIGINT, in whole lines.
TEST(Cli_Sequence, RecordAcrossAHangUpAndBack)
{
    Scratch scratch("doririvi-cli-e2e");
    // The command is given a link in the scratch folder, not a device, so that the device behind
    // the name can be exchanged while it runs.
    const std::string csv = scratch / "run.csv", log = scratch / "sim.log", port = scratch / "booster";
    auto point_port_at = [&](const std::string &device) { Point_Link_At(port, device); };
    Sim_Process first(SIM_PROGRAM, {"--seed", "3", "-v", "--hangup-after", "2"}, log);
    // Started before the command, so that it is ready to answer at the moment the link is moved to
    // it.
    Sim_Process second(SIM_PROGRAM, {"--seed", "4"});
    point_port_at(first.Path());
    // Counts lines, header included. Zero also means that the hang-up has not been seen yet.
    size_t rows_at_hang_up = 0;
    const Cli_Outcome outcome = Run_Cli({"record", "--port", port, csv}, [&](const std::string &) {
        const size_t rows = Lines_Of(csv).size();
        // The condition is polled again and again, so a count above zero keeps the link from being
        // moved a second time.
        if (rows_at_hang_up == 0 && Text_Of(log).find("hung up") != std::string::npos) {
            rows_at_hang_up = rows;
            point_port_at(second.Path());
        }
        // Three more lines than at the hang-up can come from the second simulator alone, as the
        // first no longer sends.
        return rows_at_hang_up > 0 && rows >= rows_at_hang_up + 3;
    });
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    // Searched for and not matched whole, since the cause and the number of retries in between can
    // vary.
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex(R"re(doririvi-cli: Link lost at \d\d:\d\d:\d\d: [^\n]+; trying again, at most 5 s apart\n)re")))
        << outcome.err;
    EXPECT_NE(outcome.err.find("doririvi-cli: connected to " + port + " again\n"), std::string::npos) << outcome.err;
    // The header and at least two rows must have been there before the loss; otherwise the run
    // would show a late start and not a recording that went on.
    ASSERT_GE(rows_at_hang_up, 3u);
    // The stop came at rows_at_hang_up + 3 lines or more, and one of them is the header. With 5
    // lines at the hang-up that is 8 lines, so 7 rows, which is 5 + 2.
    Expect_Whole_Rows(csv, rows_at_hang_up + 2);
}

// Counts finished lines: text after the last newline is left out, unlike in Lines_Of.
size_t Line_Count(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The lock file a port's user holds ("/run/lock/LCK..pts_3").
std::string Lock_Path_Of(const std::string &device)
{
    // device has to begin with "/dev/". "/dev/pts/3" becomes "pts/3" and then "pts_3", since a
    // slash cannot be part of a file name.
    std::string below = device.substr(std::string("/dev/").size());
    std::replace(below.begin(), below.end(), '/', '_');
    // The first of the two folders that exists is taken, so the order matters where both do.
    for (const char *folder : {"/run/lock", "/var/lock"})
        if (fs::is_directory(folder))
            return std::string(folder) + "/LCK.." + below;
    // With neither folder there is no lock to look for, and the caller takes the empty path as
    // that.
    return {};
}

// A stop asked for in the middle of a load: the load's changes and the
// store go out whole, and the command says so, as a hang-up's would.
class Cli_Apply_Stopped : public ::testing::TestWithParam<int> {};

// The parameter is the signal sent. After it the command must finish the load, skip the read-back
// and report that; a second command then reads what the simulator really holds.
TEST_P(Cli_Apply_Stopped, SaysWhatWentOutAndPrintsTheResult)
{
    Scratch scratch("doririvi-cli-e2e");
    Write_Settings(scratch / "want.json", ALL_CHANGES);
    Sim_Process sim(SIM_PROGRAM, {"--seed", "5"});
    // A step is a condition on standard output and standard error with the signal to send once it
    // is true. Steps are met in the order they are added.
    Cli_Run run;
    // The changes are listed as the load starts; the stop comes while its
    // commands go out, one a Tick.
    run.steps.push_back({[](const std::string &out, const std::string &) {
                             // 12 finished lines are the 12 changes, as ALL_CHANGES differs in
                             // every setting. The result line comes later, so the signal is sent
                             // before the load is over.
                             return Line_Count(out) >= size_t(SETTING_COUNT);
                         },
                         GetParam()});
    const Cli_Outcome outcome =
        Run_Cli({"settings", "apply", "--json", "--port", sim.Path(), scratch / "want.json"}, run);
    EXPECT_EQ(outcome.status, EXIT_INTERRUPTED) << outcome.err;
    EXPECT_TRUE(std::regex_match(
        outcome.err, std::regex(R"re(doririvi-cli: Interrupted: 12 of 12 changes went out, and the store command did; the settings were not read back, so whether they took is not known\.\nSent: Current Limit \(Amps\), [^\n]+\.\n)re")))
        << outcome.err;
    // The newline in front and the $ at the end require the result to be a line of its own and the
    // last one, even after an interruption.
    EXPECT_TRUE(std::regex_search(
        outcome.out, std::regex(R"re(\n\{"event":"result","outcome":"interrupted","changed":12,"sent":12,"stored":true,"not_taken":\[\],"message":"Interrupted: [^\n]*\}\n$)re")))
        << outcome.out;
    // The interrupted command could not say whether the settings took, so a fresh one is run to
    // find out.
    const Cli_Outcome got = Run_Cli({"settings", "get", "--port", sim.Path()});
    ASSERT_EQ(got.status, EXIT_OK) << got.err;
    Settings_File file;
    std::string error;
    ASSERT_TRUE(Parse_Settings_File(got.out, file, error)) << error;
    EXPECT_EQ(file.settings, ALL_CHANGES);
}

// The signal numbers differ in meaning but not in the test, so the names are written out for the
// report.
INSTANTIATE_TEST_SUITE_P(Cli, Cli_Apply_Stopped, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

// A signal the command was started ignoring (nohup, a background job)
// stays ignored; the other one still ends it.
class Cli_Started_Ignoring : public ::testing::TestWithParam<int> {};

// Sends the ignored signal first and the other one later, and tells from the lines printed in
// between that the first had no effect.
TEST_P(Cli_Started_Ignoring, KeepsRunningWhenThatSignalComes)
{
    const int ignored = GetParam();
    const int other = ignored == SIGINT ? SIGTERM : SIGINT;
    Sim_Process sim(SIM_PROGRAM, {"--seed", "6"});
    Cli_Run run;
    run.ignored = {ignored};
    // The ignored signal goes out after two lines and the other after five. The second step can be
    // met only if the command went on printing, so at least three lines follow the first signal or
    // were already on their way.
    run.steps.push_back({[](const std::string &out, const std::string &) { return Line_Count(out) >= 2; }, ignored});
    run.steps.push_back({[](const std::string &out, const std::string &) { return Line_Count(out) >= 5; }, other});
    const Cli_Outcome outcome = Run_Cli({"status", "--follow", "--port", sim.Path()}, run);
    // The other signal ends a followed status in the normal way, hence EXIT_OK and not a death by
    // signal.
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    EXPECT_GE(Line_Count(outcome.out), 5u) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Cli, Cli_Started_Ignoring, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

// `status --follow | head -3`: the reader goes, and the command lets go of
// the booster as on SIGTERM ('X', the port closed, its lock removed).
TEST(Cli_Sequence, FollowedStatusEndsWhenItsReaderGoes)
{
    // Closes the reading end after three lines and checks that the command shut down in good
    // order: no signal, nothing on standard error, 'X' sent and the lock gone.
    Scratch scratch("doririvi-cli-e2e");
    const std::string log = scratch / "sim.log";
    Sim_Process sim(SIM_PROGRAM, {"--seed", "7", "-v"}, log);
    const std::string lock = Lock_Path_Of(sim.Path());
    // Set from inside the step, because the lock can be seen only while the command still runs.
    bool locked = false;
    Cli_Run run;
    run.steps.push_back({[&](const std::string &out, const std::string &) {
                             if (Line_Count(out) < 3)
                                 return false;
                             // Some systems have no lock folder, or one the user may not write to.
                             // The check for removal is made only if a lock was seen here.
                             locked = !lock.empty() && fs::exists(lock);
                             return true;
                         },
                         0, true});
    const Cli_Outcome outcome = Run_Cli({"status", "--follow", "--port", sim.Path()}, run);
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process. An
    // ending by signal is therefore looked at apart from the exit status.
    EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(Text_Of(log).find("rx 58\n"), std::string::npos) << "no 'X' reached the booster:\n" << Text_Of(log);
    if (locked) {
        EXPECT_FALSE(fs::exists(lock)) << lock << " was left behind";
    }
}

// A port that is not there when record starts is waited for, and the file
// is made only with the first row.
TEST(Cli_Sequence, RecordWaitsForThePortAtItsStart)
{
    // The simulator runs from the start, but the link to it is missing until the command has said
    // that it is waiting.
    Scratch scratch("doririvi-cli-e2e");
    const std::string csv = scratch / "run.csv", port = scratch / "booster";
    Sim_Process sim(SIM_PROGRAM, {"--seed", "8"});
    bool file_while_waiting = false, pointed = false;
    Cli_Run run;
    run.steps.push_back({[&](const std::string &, const std::string &err) {
                             if (err.find("waiting for") == std::string::npos)
                                 return false;
                             // The condition stays false until the rows are there and is called
                             // many times until then, so pointed limits the link and the look at
                             // the file to the first call.
                             if (!pointed) {
                                 // Has to come before the link is made: after that the command may
                                 // connect and create the file at any moment.
                                 file_while_waiting = fs::exists(csv);
                                 Point_Link_At(port, sim.Path());
                                 pointed = true;
                             }
                             // The header and three rows.
                             return Lines_Of(csv).size() >= 4;
                         },
                         SIGINT});
    const Cli_Outcome outcome = Run_Cli({"record", "--port", port, csv}, run);
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    EXPECT_FALSE(file_while_waiting) << "the file was made before the first row";
    // The whole of standard error: the port's error and its line of advice, the notice of waiting,
    // then "connected to" without "again", as there was no earlier connection.
    EXPECT_TRUE(std::regex_match(outcome.err,
                                 std::regex("doririvi-cli: " + port + ": [^\\n]+\\n[^\\n]+\\n"
                                            "doririvi-cli: waiting for " + port + "; trying again, at most 5 s apart\\n"
                                            "doririvi-cli: connected to " + port + "\\n")))
        << outcome.err;
    Expect_Whole_Rows(csv, 3);
}

// After a lost link, a retry that finds the port still missing, or not a
// port at all, is followed by more retries: record never gives up.
enum class Gone { MISSING, NOT_A_TERMINAL };

// The parameter says what stands at the port's name while the booster is away: nothing, or a plain
// file that opens but is no terminal.
class Cli_Record_Retries : public ::testing::TestWithParam<Gone> {};

// Takes the port away after the hang-up, leaves it so while retries fail, then puts a second
// simulator in its place and waits for new rows.
TEST_P(Cli_Record_Retries, UntilThePortIsBack)
{
    Scratch scratch("doririvi-cli-e2e");
    const std::string csv = scratch / "run.csv", log = scratch / "sim.log", port = scratch / "booster";
    const std::string plain = scratch / "plain-file";
    // Needed for NOT_A_TERMINAL alone, but made in both runs; it stays out of the way until the
    // link is pointed at it.
    std::ofstream(plain) << "not a port\n";
    Sim_Process first(SIM_PROGRAM, {"--seed", "9", "-v", "--hangup-after", "1.5"}, log);
    Sim_Process second(SIM_PROGRAM, {"--seed", "10"});
    Point_Link_At(port, first.Path());
    // Written by the first step and read by the second, which works because a step is not tried
    // before the one ahead of it is done.
    std::chrono::steady_clock::time_point lost;
    size_t rows_at_return = 0;
    Cli_Run run;
    // The hang-up: the port goes (or turns into a plain file) ...
    run.steps.push_back({[&](const std::string &, const std::string &err) {
                             if (err.find("Link lost") == std::string::npos)
                                 return false;
                             // After the hang-up the link still names the first simulator's
                             // device, so it is removed or moved to make sure that retries meet
                             // the intended kind of failure.
                             if (GetParam() == Gone::MISSING)
                                 fs::remove(port);
                             else
                                 Point_Link_At(port, plain);
                             lost = std::chrono::steady_clock::now();
                             return true;
                         },
                         0});
    // ... past the first retry, 5 s on; then the booster is back.
    run.steps.push_back({[&](const std::string &, const std::string &) {
                             // Until 6.5 s have passed no booster is behind the link, so the
                             // retries made in that time have to fail.
                             if (std::chrono::steady_clock::now() - lost < std::chrono::milliseconds(6500))
                                 return false;
                             Point_Link_At(port, second.Path());
                             // The first simulator has hung up and the second has just been
                             // linked, so this is where the recording stood before the return,
                             // give or take a row.
                             rows_at_return = Lines_Of(csv).size();
                             return true;
                         },
                         0});
    // Three further lines prove that rows are being written again, and not merely that the port
    // was opened.
    run.steps.push_back({[&](const std::string &, const std::string &) {
                             return Lines_Of(csv).size() >= rows_at_return + 3;
                         },
                         SIGINT});
    const Cli_Outcome outcome = Run_Cli({"record", "--port", port, csv}, run);
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    EXPECT_NE(outcome.err.find("doririvi-cli: connected to " + port + " again\n"), std::string::npos) << outcome.err;
    // "waiting for" is the message for a port missing at the start; a lost link has its own, and
    // the two must not be mixed.
    EXPECT_EQ(outcome.err.find("waiting for"), std::string::npos) << outcome.err;
    // rows_at_return counts the header, so three more lines than that make two more rows than its
    // number: 4 lines at the return mean 7 at the stop, which are 6 rows.
    Expect_Whole_Rows(csv, rows_at_return + 2);
}

INSTANTIATE_TEST_SUITE_P(Cli, Cli_Record_Retries, ::testing::Values(Gone::MISSING, Gone::NOT_A_TERMINAL),
                         [](const auto &info) {
                             return std::string(info.param == Gone::MISSING ? "PortMissing" : "PortNotATerminal");
                         });

// A port that comes back while record waits is tried at once, not at the
// end of the grown wait: retries come 0.5, 1.5, 3.5 and 7.5 s after the
// loss, and the port is back just after the one at 3.5 s.
TEST(Cli_Sequence, RecordTriesAPortThatComesBackAtOnce)
{
    // Measures the time from the port's return to the reconnection, with the loss and the return
    // placed so that the retry schedule alone would take clearly longer.
    Scratch scratch("doririvi-cli-e2e");
    const std::string csv = scratch / "run.csv", port = scratch / "booster";
    Sim_Process first(SIM_PROGRAM, {"--seed", "11", "--hangup-after", "1.5"});
    Sim_Process second(SIM_PROGRAM, {"--seed", "12"});
    Point_Link_At(port, first.Path());
    using Clock = std::chrono::steady_clock;
    // lost starts the schedule of retries; back and again enclose the time under test.
    Clock::time_point lost, back, again;
    Cli_Run run;
    run.steps.push_back({[&](const std::string &, const std::string &err) {
                             if (err.find("Link lost") == std::string::npos)
                                 return false;
                             // Without this the name would still lead to the first simulator's
                             // device, and there would be no return to notice.
                             fs::remove(port);
                             lost = Clock::now();
                             return true;
                         },
                         0});
    run.steps.push_back({[&](const std::string &, const std::string &) {
                             // 4 s lies between the retries at 3.5 s and 7.5 s. Waiting for the
                             // later one would take about 3.5 s from here, well over the 2 s
                             // allowed at the end.
                             if (Clock::now() - lost < std::chrono::milliseconds(4000))
                                 return false;
                             Point_Link_At(port, second.Path());
                             // Read right after the link is made, so the time measured does not
                             // include making it.
                             back = Clock::now();
                             return true;
                         },
                         0});
    run.steps.push_back({[&](const std::string &, const std::string &err) {
                             // The closing word and newline tell the reconnection from the first
                             // connection, whose message has no "again".
                             if (err.find(" again\n") == std::string::npos)
                                 return false;
                             again = Clock::now();
                             return true;
                         },
                         SIGINT});
    const Cli_Outcome outcome = Run_Cli({"record", "--port", port, csv}, run);
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    // Checked before the time limit, because again keeps its initial value if the message never
    // came, and the difference would then mean nothing.
    EXPECT_NE(outcome.err.find("doririvi-cli: connected to " + port + " again\n"), std::string::npos) << outcome.err;
    // The next retry would be 3.5 s on.
    EXPECT_LT(again - back, std::chrono::milliseconds(2000)) << outcome.err;
}

} // namespace
