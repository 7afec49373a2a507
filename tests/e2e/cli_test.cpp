// Both programs' --help and --version, run as installed programs are: with no
// display at all, so that they answer before Qt looks for one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "doririvi_version.h"
#include "tests/support/child_process.h"

namespace {

struct Run_Result {
    int status = -1;
    std::string out, err;
};

// Runs program to its end with the environment minus every hint of a display,
// plus extra (NAME=value entries).
Run_Result Run_To_End(const char *program, const std::vector<std::string> &args, const std::vector<std::string> &extra)
{
    Child_Setup setup;
    setup.removed = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    for (const std::string &entry : extra) {
        const auto eq = entry.find('=');
        setup.environment.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    Child_Process child(command, Child_Stream::Pipe(), Child_Stream::Pipe(), setup);

    Run_Result result;
    while ((child.Out_Open() || child.Err_Open()) &&
           child.Read(&result.out, &result.err, std::chrono::seconds(10))) {
    }
    result.status = child.Wait();
    return result;
}

struct Invocation {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out; // the whole of standard output, or a part of it when partly is set
    bool partly;
    const char *err; // in standard error
};

const std::string V = DORIRIVI_VERSION;

const Invocation Invocations[] = {
    {"manager_version", MANAGER_PROGRAM, {"--version"}, {}, 0, "doririvi-manager " + V + "\n", false, ""},
    {"manager_help", MANAGER_PROGRAM, {"--help"}, {}, 0, "Usage: doririvi-manager [OPTION]...\n", true, ""},
    {"manager_short_help", MANAGER_PROGRAM, {"-h"}, {}, 0, "DORIRIVI_COMn", true, ""},
    // Only once Qt has taken its own options can the rest be judged.
    {"manager_unknown_option", MANAGER_PROGRAM, {"-platform", "offscreen", "--bogus"}, {}, 2, "", false,
     "--bogus is not an option"},
    {"manager_stray_argument", MANAGER_PROGRAM, {"stray"}, {"QT_QPA_PLATFORM=offscreen"}, 2, "", false,
     "unexpected argument 'stray'"},
    // Refused before Qt starts: with no display Qt would abort instead.
    {"manager_unknown_option_no_display", MANAGER_PROGRAM, {"--bogus"}, {}, 2, "", false, "--bogus is not an option"},
    {"manager_stray_argument_no_display", MANAGER_PROGRAM, {"-style=fusion", "stray"}, {}, 2, "", false,
     "unexpected argument 'stray'"},
    {"manager_qt_flag_with_a_value", MANAGER_PROGRAM, {"-reverse=1"}, {}, 2, "", false,
     "-reverse=1 is not an option"},
    {"sim_version", SIM_PROGRAM, {"--version"}, {}, 0, "doririvi-sim " + V + " (device revision SIM 1.0)\n", false,
     ""},
    {"sim_help", SIM_PROGRAM, {"--help"}, {}, 0, "Usage: doririvi-sim [OPTION]...\n", true, ""},
};

void PrintTo(const Invocation &invocation, std::ostream *out) { *out << invocation.name; }

class Command_Line : public ::testing::TestWithParam<Invocation> {};

TEST_P(Command_Line, AnswersWithoutADisplay)
{
    const Invocation &c = GetParam();
    const Run_Result r = Run_To_End(c.program, c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.partly)
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    else
        EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, Command_Line, ::testing::ValuesIn(Invocations),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
