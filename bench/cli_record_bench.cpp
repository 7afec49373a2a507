// CPU cost of `doririvi-cli record` against the simulator over a minute (or
// argv[1] seconds), beside the floor of any 50 ms Tick: a thread that only
// waits on the same Tick clock for the same time. Nothing is drawn, so the
// goal is the floor plus 0.05 % of a core. Figures only, no verdict.
// With BENCH_ROWS=1 the figures come as Markdown table rows (bench/run.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "core/session.h"
#include "platform/tick_clock.h"
#include "tests/support/child_process.h"

namespace {

// Cuts argv0 at its last slash, so "build/cli_record_bench" and "doririvi-sim" give
// "build/doririvi-sim". With no slash the result starts with "./", the current directory, and PATH
// is never searched.
std::string Beside_Me(const char *argv0, const char *name)
{
    std::string dir = argv0;
    const size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" + name;
}

double Seconds(const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The clock counts the calling thread alone, so this must be called on the very thread being
// measured.
double Thread_Cpu_Seconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// On-CPU time of all the process's threads, from the scheduler (ns).
double Process_Sched_Seconds(pid_t pid)
{
    // Sums the threads that exist at the time of the call. A process that is already gone has no
    // task directory and gives 0.
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return 0;
    while (const dirent *entry = ::readdir(dir)) {
        // Skips "." and ".."; the other entries are named by thread id.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        // The first field is the time spent on a CPU, in nanoseconds. A thread that ends between
        // the listing and this read fails the extraction and adds nothing.
        if (in >> ns)
            total += ns / 1e9;
    }
    ::closedir(dir);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const char *rows_env = std::getenv("BENCH_ROWS");
    // Looks at the first character only: "1" and "10" both turn the rows on; unset or empty leaves
    // them off.
    const bool rows = rows_env && *rows_env == '1';

    // Its standard error is ours.
    Child_Process sim({Beside_Me(argv[0], "doririvi-sim"), "--seed", "1"}, Child_Stream::Pipe(),
                      Child_Stream::Inherit());
    const std::string port = sim.First_Line();
    if (port.empty()) {
        std::fprintf(stderr, "cli_record_bench: the simulator gave no port\n");
        return 1;
    }
    char csv[] = "/tmp/doririvi-cli-bench-XXXXXX";
    // Only the unique name written over the X's is kept: the file is closed and removed again, so
    // the record command starts with nothing at that path.
    const int csv_fd = ::mkstemp(csv);
    if (csv_fd >= 0)
        ::close(csv_fd);
    ::unlink(csv);

    // The floor, in this process meanwhile: the same clock, nothing else.
    double floor_cpu = 0;
    // Writes floor_cpu through a reference; main reads it only after the join, which makes the
    // plain double enough.
    std::thread floor([&] {
        Tick_Clock clock;
        clock.Start(TICK_INTERVAL_MS);
        // Taken after the clock has started, so that set-up is not part of the floor.
        const double cpu0 = Thread_Cpu_Seconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The deadline is looked at between waits, and a wake other than TICK ends the loop early.
        while (std::chrono::steady_clock::now() < end && clock.Wait() == Tick_Clock::Wake::TICK) {
        }
        floor_cpu = Thread_Cpu_Seconds() - cpu0;
    });

    const auto start = std::chrono::steady_clock::now();
    char duration[32];
    // %g drops trailing zeros: 60.0 is passed as "60", 2.5 as "2.5".
    std::snprintf(duration, sizeof duration, "%g", seconds);
    Child_Process cli_process({Beside_Me(argv[0], "doririvi-cli"), "record", "--port", port, csv, "--duration", duration},
                              Child_Stream::Inherit(), Child_Stream::Inherit());
    const pid_t cli = cli_process.Pid();
    // The steady state, start and connect left out: from 5 s in to 1 s
    // before the end.
    const double settle = seconds > 10 ? 5.0 : seconds / 4;
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double steady_cpu0 = Process_Sched_Seconds(cli);
    const auto steady0 = std::chrono::steady_clock::now();
    // Counted from start, not from the end of the settling sleep: a 60 s run is sampled from 5 s
    // to 59 s, an 8 s run from 2 s to 7 s. The second sample needs the process still running, as
    // its /proc entries go away with it.
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds - 1.0));
    const double steady_cpu = Process_Sched_Seconds(cli) - steady_cpu0;
    const double steady_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - steady0).count();
    rusage usage = {};
    // Fills usage with the totals of the whole run, start and connect included, unlike the steady
    // sample.
    const int status = cli_process.Wait(&usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    floor.join();
    // Stopped only after the command has exited, so the port stays served for the whole recording.
    sim.Stop(SIGTERM);

    // Counts every line, the heading too, hence the lines - 1 when printing. A file that was never
    // created leaves 0, which is tested there because an unsigned 0 - 1 would wrap.
    size_t lines = 0;
    {
        std::ifstream in(csv);
        for (std::string line; std::getline(in, line);)
            ++lines;
    }
    ::unlink(csv);
    const double cli_cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // For example, 0.03 s of CPU over 60 s of wall time is 0.05 %.
    const double cli_percent = cli_cpu / wall * 100.0;
    const double floor_percent = floor_cpu / seconds * 100.0;
    // Voluntary and forced switches together: 1200 and 30 over 60 s give 20.5 per second.
    const double wakeups = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw) / wall;
    // A failed run is reported on standard error, yet its figures are still printed and the exit
    // status stays 0.
    if (status != 0)
        std::fprintf(stderr, "cli_record_bench: doririvi-cli record ended with status %d\n", status);
    const double steady_percent = steady_wall > 0 ? steady_cpu / steady_wall * 100.0 : 0;
    if (rows) {
        std::printf("| CPU, doririvi-cli record, connected and recording | %.3f %% of one core | at most the Tick's "
                    "floor + 0.05 %% | cli_record_bench: on-CPU time of all its threads (/proc/<pid>/task/*/schedstat) "
                    "from %.0f s in to 1 s before the end of a %.0f s run against the simulator |\n",
                    steady_percent, settle, seconds);
        std::printf("| CPU, doririvi-cli record, whole run | %.3f %% of one core | - | "
                    "cli_record_bench: user and system time of the process (wait4) over its %.0f s run against "
                    "the simulator, start and connect included; %zu rows recorded |\n",
                    cli_percent, wall, lines > 0 ? lines - 1 : 0);
        std::printf("| CPU of a 50 ms Tick alone | %.3f %% of one core | - | a thread waiting on the same Tick "
                    "clock for the same time (CLOCK_THREAD_CPUTIME_ID) |\n",
                    floor_percent);
        std::printf("| Wake-ups, doririvi-cli record | %.1f /s | - | context switches of the process (wait4) per "
                    "second |\n",
                    wakeups);
    } else {
        std::printf("cli_record: %.0f s: doririvi-cli record CPU %.3f %% of one core (%.3f %% connected and "
                    "recording), %zu rows, %.1f wake-ups/s\n",
                    wall, cli_percent, steady_percent, lines > 0 ? lines - 1 : 0, wakeups);
        std::printf("cli_record: the 50 ms Tick alone: CPU %.3f %% of one core (goal: record within it + 0.05 %%)\n",
                    floor_percent);
    }
    return 0;
}
