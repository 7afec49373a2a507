// doririvi-cli's command line, read from a table of command lines: what each
// leaves in the options, its exit status and what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "platform/port_list.h"

namespace {

// A stream that can be read back on every platform.
class Captured {
public:
    // The temporary file is opened for both writing and reading in binary mode, so the text comes
    // back byte for byte, with no newline translation. It has no name to clean up: closing it
    // removes it.
    Captured() : file_(std::tmpfile()) {}
    ~Captured()
    {
        // tmpfile gives null when no file can be made, and fclose must not be called on null.
        if (file_)
            std::fclose(file_);
    }
    std::FILE *File() { return file_; }
    // Gives everything written to the stream so far. Reading leaves the position at the end, and
    // each call starts by rewinding, so a second call returns the whole text again.
    std::string Text()
    {
        std::string text;
        // C requires a reposition between writing to and reading from the same stream; this one
        // also writes out what is still buffered and goes back to the first byte.
        std::rewind(file_);
        char chunk[4096];
        // The count from fread decides how much is appended, so a short last chunk adds no stale
        // bytes and a zero byte in the output is kept.
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
            text.append(chunk, n);
        return text;
    }

private:
    std::FILE *file_;
};

// The last three fields have defaults, so a row for a rejected line can stop after err.
struct Line_Case {
    const char *name;
    std::vector<std::string> args;
    // Empty when the line was read and the command is to be run; otherwise the status to exit with
    // at once, which is EXIT_OK for the help and version rows.
    std::optional<int> status;
    const char *err;    // a part of standard error; "" for none at all
    // This and the two fields below are compared only when status is empty.
    Cli_Command command = Cli_Command::PORTS;
    const char *port = "";
    const char *file = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Line_Case. Without it a failure would show the row as raw bytes.
void PrintTo(const Line_Case &c, std::ostream *os) { *os << c.name; }

// The name of a row becomes the end of its test's name, so it must be unique and made of letters,
// digits and underscores.
const Line_Case LINES[] = {
    {"Ports", {"ports"}, std::nullopt, "", Cli_Command::PORTS},
    {"PortsJson", {"ports", "--json"}, std::nullopt, "", Cli_Command::PORTS},
    {"Status", {"status", "--port", "COM3"}, std::nullopt, "", Cli_Command::STATUS, "COM3"},
    {"StatusPortFirst", {"--port=/dev/pts/3", "status", "--follow", "--csv"}, std::nullopt, "",
     Cli_Command::STATUS, "/dev/pts/3"},
    {"SettingsGet", {"settings", "get", "--port", "ttyUSB0", "-o", "a.json"}, std::nullopt, "",
     Cli_Command::SETTINGS_GET, "ttyUSB0"},
    {"SettingsApply", {"settings", "apply", "--port", "COM1", "a.json", "--dry-run"}, std::nullopt, "",
     Cli_Command::SETTINGS_APPLY, "COM1", "a.json"},
    {"Record", {"record", "--port", "COM1", "run.csv", "--duration", "15m"}, std::nullopt, "",
     Cli_Command::RECORD, "COM1", "run.csv"},
    {"NoCommand", {}, EXIT_USAGE, "no command given"},
    {"UnknownCommand", {"stats", "--port", "COM1"}, EXIT_USAGE, "'stats' is not a command"},
    {"SettingsAlone", {"settings", "--port", "COM1"}, EXIT_USAGE, "settings needs get or apply"},
    {"SettingsUnknown", {"settings", "put", "--port", "COM1"}, EXIT_USAGE, "'settings put' is not a command"},
    {"UnknownOption", {"status", "--port", "COM1", "--fast"}, EXIT_USAGE, "--fast is not an option of this program"},
    {"NoPort", {"status"}, EXIT_USAGE, "status needs --port PORT"},
    {"PortWithoutValue", {"status", "--port"}, EXIT_USAGE, "--port needs PORT"},
    {"EmptyPort", {"status", "--port="}, EXIT_USAGE, "--port needs a port name or path"},
    {"OptionOfAnother", {"status", "--port", "COM1", "--dry-run"}, EXIT_USAGE, "--dry-run is not an option of status"},
    {"JsonAndCsv", {"status", "--port", "COM1", "--json", "--csv"}, EXIT_USAGE, "--json and --csv exclude each other"},
    {"ApplyWithoutFile", {"settings", "apply", "--port", "COM1"}, EXIT_USAGE, "settings apply needs a FILE"},
    {"RecordTwoFiles", {"record", "--port", "COM1", "a.csv", "b.csv"}, EXIT_USAGE, "unexpected argument 'b.csv'"},
    {"BadDuration", {"record", "--port", "COM1", "a.csv", "--duration", "10 minutes"}, EXIT_USAGE,
     "--duration needs a time above zero"},
    {"ZeroDuration", {"record", "--port", "COM1", "a.csv", "--duration=0"}, EXIT_USAGE,
     "--duration needs a time above zero"},
    {"FlagWithValue", {"status", "--port", "COM1", "--follow=yes"}, EXIT_USAGE, "--follow takes no value"},
    // Which of two was meant cannot be told.
    {"PortTwice", {"status", "--port", "COM1", "--port=COM2"}, EXIT_USAGE, "--port is given more than once"},
    {"FlagTwice", {"status", "--port", "COM1", "--follow", "--follow"}, EXIT_USAGE, "--follow is given more than once"},
    {"OutputTwiceByEitherName", {"settings", "get", "--port", "COM1", "-o", "a.json", "--output", "b.json"},
     EXIT_USAGE, "--output is given more than once"},
    // A message keeps to its own lines, whatever an argument holds.
    {"NewlineInArgument", {"record", "--port", "COM1", "a.csv", "b\ncsv"}, EXIT_USAGE,
     "unexpected argument 'b\\ncsv'"},
    {"ControlByteInOption", {"status", "--port", "COM1", "--fo\x1bllow"}, EXIT_USAGE,
     "--fo\\x1bllow is not an option"},
    {"Mqtt", {"mqtt", "--port", "ttyUSB0", "--broker", "mqtt://hub", "--username", "u", "--password-file", "p"},
     std::nullopt, "", Cli_Command::MQTT, "ttyUSB0"},
    {"MqttNoBroker", {"mqtt", "--port", "ttyUSB0"}, EXIT_USAGE, "mqtt needs --broker URL"},
    {"MqttCertWithoutKey", {"mqtt", "--port", "COM1", "--broker", "mqtts://hub", "--tls-cert", "c.pem"}, EXIT_USAGE,
     "--tls-cert and --tls-key go together"},
    {"MqttPasswordWithoutUser", {"mqtt", "--port", "COM1", "--broker", "mqtt://hub", "--password-file", "p"},
     EXIT_USAGE, "--password-file needs --username"},
    {"MqttWildcardPrefix", {"mqtt", "--port", "COM1", "--broker", "mqtt://hub", "--discovery-prefix", "ha/#"},
     EXIT_USAGE, "--discovery-prefix needs a topic without + or #"},
    {"BrokerOfAnother", {"record", "--port", "COM1", "a.csv", "--broker", "mqtt://hub"}, EXIT_USAGE,
     "--broker is not an option of record"},
    {"Help", {"status", "--help"}, EXIT_OK, ""},
    {"Version", {"--version"}, EXIT_OK, ""},
};

class Cli_Command_Line : public ::testing::TestWithParam<Line_Case> {};

TEST_P(Cli_Command_Line, ReadsTheCommandOrSaysWhatIsWrong)
{
    const Line_Case &line = GetParam();
    // Element 0 stands for the program name, as in a real argv; the row's own arguments start at
    // 1.
    std::vector<std::string> storage{"doririvi-cli"};
    storage.insert(storage.end(), line.args.begin(), line.args.end());
    // These pointers lead into the strings of storage, which must not grow or change from here
    // until the options have been read.
    std::vector<char *> argv;
    for (std::string &arg : storage)
        argv.push_back(arg.data());
    // argv ends in a null pointer that argc leaves out: for NoCommand argc is 1 and argv holds two
    // entries.
    argv.push_back(nullptr);
    Cli_Options options;
    Captured out, err;
    const std::optional<int> status =
        Read_Cli_Options(static_cast<int>(storage.size()), argv.data(), options, out.File(), err.File());
    const std::string err_text = err.Text();

    EXPECT_EQ(status, line.status);
    // An empty err is handled apart because find would match an empty string in any text, and an
    // unexpected message would go unnoticed.
    if (*line.err) {
        EXPECT_NE(err_text.find(line.err), std::string::npos) << err_text;
        // One newline ends the message and one the hint. In NewlineInArgument a raw newline from
        // the argument would make this 3.
        EXPECT_EQ(std::count(err_text.begin(), err_text.end(), '\n'), 2) << err_text;
        EXPECT_NE(err_text.find("Try 'doririvi-cli --help'."), std::string::npos) << err_text;
    } else {
        EXPECT_EQ(err_text, "");
    }
    // When a status is returned, the contents of options are left unchecked.
    if (!line.status) {
        EXPECT_EQ(options.command, line.command);
        EXPECT_EQ(options.port, line.port);
        EXPECT_EQ(options.file, line.file);
    }
}

// The last argument names each test after its row, as in
// Cli/Cli_Command_Line.ReadsTheCommandOrSaysWhatIsWrong/NoPort; by default it would be a bare
// index that shifts when rows are added.
INSTANTIATE_TEST_SUITE_P(Cli, Cli_Command_Line, ::testing::ValuesIn(LINES),
                         [](const auto &info) { return std::string(info.param.name); });

// Scripts branch on the numbers: the help lists every one with its meaning.
TEST(Cli_Help, ListsEveryExitCodeAndTheJsonKeys)
{
    // The casts only fit the literals to the type of argv; writing through these pointers would be
    // undefined behaviour.
    char *argv[] = {const_cast<char *>("doririvi-cli"), const_cast<char *>("--help"), nullptr};
    Cli_Options options;
    Captured out, err;
    ASSERT_EQ(Read_Cli_Options(2, argv, options, out.File(), err.File()), EXIT_OK);
    const std::string help = out.Text();
    for (const Exit_Code_Info &code : Exit_Codes()) {
        // Room for two spaces, a 32-bit int of up to 11 characters, two spaces and the closing
        // zero: 16 in all.
        char row[16];
        std::snprintf(row, sizeof row, "  %3d  ", code.code);
        // Number and meaning are searched for as one string, so a meaning listed beside the wrong
        // number fails. A code of 5 is looked for as four spaces, the 5, two spaces and its
        // meaning.
        EXPECT_NE(help.find(row + std::string(code.meaning)), std::string::npos) << code.code;
    }
    for (const char *key : {"input_voltage_V", "enabled_lamp", "holder_pid", "not_taken", "interrupted", "dry_run"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

// One table on every system: the forms of PORT come from the system's port
// layer, and no option line names another system's device.
TEST(Cli_Help, PortFormsAreThisSystemsOwn)
{
    char *argv[] = {const_cast<char *>("doririvi-cli"), const_cast<char *>("--help"), nullptr};
    Cli_Options options;
    Captured out, err;
    ASSERT_EQ(Read_Cli_Options(2, argv, options, out.File(), err.File()), EXIT_OK);
    const std::string help = out.Text();
    const size_t forms = help.find(Port_Forms_Help);
    // Must stop the test here: with npos the substr calls below would take in the whole help text.
    ASSERT_NE(forms, std::string::npos) << help;
    // Only the text before the port forms is searched, since the forms themselves may name devices
    // of this system.
    EXPECT_EQ(help.substr(0, forms).find("ttyUSB0"), std::string::npos) << help;
    EXPECT_EQ(help.substr(0, forms).find("COM12"), std::string::npos) << help;
}

TEST(Cli_Duration, SecondsOrAUnit)
{
    // A bare number counts as seconds, 15m is 15 * 60 = 900 and 1.5h is 1.5 * 3600 = 5400. Refused
    // are zero, a negative, an unknown unit, an empty text, a unit without a number and a space
    // before the unit.
    const struct {
        const char *text;
        bool ok;
        double seconds;
    } cases[] = {{"90", true, 90}, {"90s", true, 90}, {"15m", true, 900}, {"1.5h", true, 5400},
                 {"0", false, 0},  {"-5", false, 0},  {"5d", false, 0},   {"", false, 0},
                 {"m", false, 0},  {"10 m", false, 0}};
    for (const auto &c : cases) {
        // No row expects -1, so a call that reports success without setting seconds fails the
        // comparison below.
        double seconds = -1;
        EXPECT_EQ(Parse_Duration(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
        }
    }
}

} // namespace
