// The command line that the program reads before Qt starts, and the icon it
// gives its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "window/options.h"
#include "window/program.h"

namespace {

// Checks how Take_Options treats command lines: what it returns, prints and stores, and which
// arguments it leaves behind. Each row of Lines becomes one parameterized test, which builds a
// writable argv from the row, lets Take_Options shorten it and write to two in-memory streams,
// then reads those streams and compares. Record_Option does the same with its own table for the
// recorded file's name. Program_Icon stands apart and looks only at the sizes the window icon
// offers.
struct Command_Line {
    const char *name;
    std::vector<std::string> args;
    std::optional<int> status;     // nullopt: the program runs on
    std::vector<std::string> left; // for QApplication, behind the program name
    const char *out;               // in standard output, or "" for nothing
    const char *err;               // in standard error, or "" for nothing
    const char *port;              // what --port stored
};

// Expected texts are pieces to be found, not whole outputs, so the help can gain lines without
// breaking a row. Options match by their full name: --helpful is not --help and stays for Qt, with
// no status.
const Command_Line Lines[] = {
    {"nothing_given", {}, std::nullopt, {}, "", "", ""},
    {"qt_options_stay_for_qt", {"-platform", "offscreen", "-style", "fusion"}, std::nullopt,
     {"-platform", "offscreen", "-style", "fusion"}, "", "", ""},
    {"help_lists_every_option", {"--help"}, 0, {}, "  -h, --help", "", ""},
    {"help_names_the_value", {"-h"}, 0, {}, "--port PORT", "", ""},
    {"help_lists_connect", {"--help"}, 0, {}, "    --connect ", "", ""},
    {"help_lists_reconnect", {"--help"}, 0, {}, "    --reconnect ", "", ""},
    {"connect_and_reconnect_are_taken", {"--connect", "--reconnect", "-reverse"}, std::nullopt, {"-reverse"}, "", "",
     ""},
    {"connect_takes_no_value", {"--connect=yes"}, 2, {}, "", "--connect takes no value", ""},
    {"help_wins_over_version", {"--version", "--help"}, 0, {}, "DORIRIVI_COMn", "", ""},
    {"version", {"--version"}, 0, {}, "doririvi-manager ", "", ""},
    {"flag_takes_no_value", {"--version=2"}, 2, {}, "", "--version takes no value", ""},
    {"longer_name_is_not_the_option", {"--helpful"}, std::nullopt, {"--helpful"}, "", "", ""},
    {"value_apart", {"-platform", "xcb", "--port", "/dev/ttyUSB0"}, std::nullopt, {"-platform", "xcb"}, "", "",
     "/dev/ttyUSB0"},
    {"value_joined", {"--port=/dev/pts/3", "-reverse"}, std::nullopt, {"-reverse"}, "", "", "/dev/pts/3"},
    {"value_missing_at_the_end", {"--port"}, 2, {}, "", "--port needs PORT", ""},
    {"bad_value_says_why", {"--port="}, 2, {}, "", "--port needs a port name or path", ""},
};

void PrintTo(const Command_Line &line, std::ostream *out) { *out << line.name; }

// Text written to a FILE *, read back after it is closed.
class Captured {
public:
    // The stream keeps the addresses of text_ and size_ and fills them on flush or close. Both are
    // declared before file_, so their initializers have already run and cannot wipe what
    // open_memstream stored.
    Captured() : file_(open_memstream(&text_, &size_)) {}
    ~Captured()
    {
        if (file_)
            std::fclose(file_);
        // The buffer from open_memstream belongs to the caller, and it is freed only after the
        // close, which may still write to it.
        std::free(text_);
    }
    std::FILE *File() { return file_; }
    // Closing is what brings text_ and size_ up to date. file_ becomes null so that the destructor
    // does not close it again; call this once per object.
    std::string Text()
    {
        std::fclose(file_);
        file_ = nullptr;
        return std::string(text_, size_);
    }

private:
    char *text_ = nullptr;
    size_t size_ = 0;
    std::FILE *file_;
};

class Program_Command_Line : public ::testing::TestWithParam<Command_Line> {};

TEST_P(Program_Command_Line, TakesItsOwnAndLeavesTheRest)
{
    const Command_Line &line = GetParam();
    std::vector<std::string> storage{"doririvi-manager"};
    // All strings go in before any pointer is taken: growth would move them and leave argv
    // pointing at old storage.
    storage.insert(storage.end(), line.args.begin(), line.args.end());
    std::vector<char *> argv;
    for (std::string &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    std::vector<Option> table(Program_Option_Table().begin(), Program_Option_Table().end());
    Program_Options options;
    Captured out, err;
    // argc comes back reduced. In value_apart it goes in as 5 and must come out as 3: the program
    // name, -platform and xcb.
    const std::optional<int> status = Take_Options(argc, argv.data(), table, options, out.File(), err.File());
    const std::string out_text = out.Text(), err_text = err.Text();

    EXPECT_EQ(status, line.status);
    if (!line.status) {
        std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
        EXPECT_EQ(left, line.left);
        EXPECT_EQ(argv[argc], nullptr);
    }
    // find() of an empty text succeeds in any output, so silence needs its own exact comparison.
    if (*line.out)
        EXPECT_NE(out_text.find(line.out), std::string::npos) << out_text;
    else
        EXPECT_EQ(out_text, "");
    if (*line.err) {
        EXPECT_NE(err_text.find(line.err), std::string::npos) << err_text;
        EXPECT_NE(err_text.find("Try 'doririvi-manager --help'."), std::string::npos) << err_text;
    } else {
        EXPECT_EQ(err_text, "");
    }
    // A null port is turned into "" first, since std::string cannot be built from a null pointer.
    EXPECT_EQ(std::string(options.port ? options.port : ""), line.port);
}

INSTANTIATE_TEST_SUITE_P(Program, Program_Command_Line, ::testing::ValuesIn(Lines),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Program_Icon, EverySizeTheMenusUse)
{
    const QList<QSize> sizes = Program_Icon().availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(Record_Option, TakesTheFileOrSaysWhatIsMissing)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        const char *file; // what record_file holds, or nullptr
        const char *err;
    };
    const Case cases[] = {
        {{"--record", "run.csv"}, std::nullopt, "run.csv", ""},
        {{"--record=/tmp/a b.csv"}, std::nullopt, "/tmp/a b.csv", ""},
        {{"--record="}, 2, nullptr, "--record needs a file name"},
        {{"--record"}, 2, nullptr, "--record needs FILE"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> storage{"doririvi-manager"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        Program_Options options;
        Captured out, err;
        EXPECT_EQ(Take_Options(argc, argv.data(), Program_Option_Table(), options, out.File(), err.File()), c.status)
            << c.args.front();
        // EXPECT_STREQ accepts null on both sides, so a refused value must leave record_file null,
        // not merely empty.
        EXPECT_STREQ(options.record_file, c.file);
        EXPECT_NE(err.Text().find(c.err), std::string::npos) << c.args.front();
    }
}

} // namespace
