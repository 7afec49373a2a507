// Both programs' --help and --version, run as installed programs are: with no
// display at all, so that they answer before Qt looks for one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "doririvi_version.h"

extern char **environ;

namespace {

struct Run_Result {
    int status = -1;
    std::string out, err;
};

// Runs program to its end with the environment minus every hint of a display,
// plus extra (NAME=value entries).
Run_Result Run_To_End(const char *program, const std::vector<std::string> &args, const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char *> envp, argv{const_cast<char *>(program)};
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    Run_Result result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *texts[2] = {&result.out, &result.err};
    int open = spawned == 0 ? 2 : 0;
    while (open > 0 && ::poll(fds, 2, 10000) > 0) {
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !fds[k].revents)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                texts[k]->append(buf, static_cast<size_t>(n));
            } else {
                fds[k].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
