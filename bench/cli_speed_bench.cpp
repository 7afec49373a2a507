// Wall time of the one-shot doririvi-cli commands against the simulator on
// its pseudo-terminal, start to exit: status, settings get, and settings
// apply with no change and with every setting changed. Each runs argv[1]
// times (9 by default), the commands taking turns; median and max of each
// beside its goal. Figures only, no verdict.
// With BENCH_ROWS=1 the figures come as Markdown table rows (bench/run.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "core/device_settings.h"
#include "core/settings_file.h"
#include "tests/support/child_process.h"

namespace {

std::string Beside_Me(const char *argv0, const char *name)
{
    std::string dir = argv0;
    const size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" + name;
}

// Seconds from the start of the command to its exit; negative when it
// failed.
double Timed_Run(const std::vector<std::string> &args)
{
    const auto start = std::chrono::steady_clock::now();
    Child_Process command(args, Child_Stream::Null(), Child_Stream::Null());
    const int status = command.Wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? seconds : -seconds;
}

struct Figure {
    const char *name;
    double goal_s;
    std::vector<double> seconds;
    int failures = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A goal of a load: 1.3 times its floor, the open, the read, one change a
// Tick, the store and the read-back.
double Apply_Goal(int changes) { return 1.3 * (0.3 + 0.05 * changes); }

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const char *rows_env = std::getenv("BENCH_ROWS");
    const bool rows = rows_env && *rows_env == '1';
    const std::string cli = Beside_Me(argv[0], "doririvi-cli");

    Child_Process sim({Beside_Me(argv[0], "doririvi-sim"), "--seed", "1"}, Child_Stream::Pipe(),
                      Child_Stream::Null());
    const std::string port = sim.First_Line();
    if (port.empty()) {
        std::fprintf(stderr, "cli_speed_bench: the simulator gave no port\n");
        return 1;
    }

    // Two settings files: what the simulator holds, and one that differs in
    // every setting. A load of one makes it what the simulator holds.
    char dir_template[] = "/tmp/doririvi-cli-speed-XXXXXX";
    const char *dir = ::mkdtemp(dir_template);
    if (!dir) {
        std::fprintf(stderr, "cli_speed_bench: no scratch folder\n");
        return 1;
    }
    const std::string files[2] = {std::string(dir) + "/held.json", std::string(dir) + "/other.json"};
    if (Timed_Run({cli, "settings", "get", "--port", port, "-o", files[0]}) < 0) {
        std::fprintf(stderr, "cli_speed_bench: doririvi-cli settings get failed\n");
        return 1;
    }
    Settings_File held;
    std::string error;
    if (!Read_Settings_File(files[0], held, error)) {
        std::fprintf(stderr, "cli_speed_bench: %s\n", error.c_str());
        return 1;
    }
    Settings_File other = held;
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const int entries = static_cast<int>(Settings_Table[s].entries.size());
        other.settings[size_t(s)] = (held.settings[size_t(s)] + 1) % entries;
    }
    if (!Write_Settings_File(files[1], other, error)) {
        std::fprintf(stderr, "cli_speed_bench: %s\n", error.c_str());
        return 1;
    }

    Figure figures[] = {{"status", 0.35, {}},
                        {"settings get", 0.5, {}},
                        {"settings apply, no change", Apply_Goal(0), {}},
                        {"settings apply, 12 changes", Apply_Goal(SETTING_COUNT), {}}};
    int holds = 0; // which file the simulator holds
    for (int run = 0; run < runs; ++run) {
        const std::vector<std::string> commands[] = {
            {cli, "status", "--port", port},
            {cli, "settings", "get", "--port", port},
            {cli, "settings", "apply", "--port", port, files[holds]},
            {cli, "settings", "apply", "--port", port, files[1 - holds]},
        };
        for (int k = 0; k < 4; ++k) {
            const double seconds = Timed_Run(commands[k]);
            if (seconds < 0)
                ++figures[k].failures;
            else
                figures[k].seconds.push_back(seconds);
            if (k == 3 && seconds >= 0)
                holds = 1 - holds;
            // The simulator takes the next session once it has seen the
            // last one's port close.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    sim.Stop(SIGTERM);
    for (const std::string &file : files)
        ::unlink(file.c_str());
    ::rmdir(dir);

    for (const Figure &figure : figures) {
        const double median = Median(figure.seconds);
        const double max =
            figure.seconds.empty() ? 0 : *std::max_element(figure.seconds.begin(), figure.seconds.end());
        char failed[64] = "";
        if (figure.failures > 0)
            std::snprintf(failed, sizeof failed, "; %d runs failed and are left out", figure.failures);
        if (rows)
            std::printf("| Time, doririvi-cli %s | median %.2f s, max %.2f s | at most %.2f s | cli_speed_bench: "
                        "start to exit, %zu runs against the simulator on its pseudo-terminal%s |\n",
                        figure.name, median, max, figure.goal_s, figure.seconds.size(), failed);
        else
            std::printf("cli_speed: %-27s median %.3f s, max %.3f s over %zu runs (goal: at most %.2f s)%s\n",
                        figure.name, median, max, figure.seconds.size(), figure.goal_s, failed);
    }
    return 0;
}
