// CPU cost of an open, idle serial channel: a pseudo-terminal as the device,
// the channel open and nothing sent for 10 s (or argv[1] seconds), the
// process's CPU time printed as a share of one core. Goal: under 0.5 %.
// Then the same after the far end hangs up, and how long Comm_Close takes.
// With BENCH_ROWS=1 the figures come as Markdown table rows (bench/run.sh).
#include "tests/comm/pty_fixture.h"

#include "Comm_Port/comm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

double Cpu_Seconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Wall_Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU share of one core while the process sleeps for the given time.
double Idle_Share(double seconds)
{
    const double cpu0 = Cpu_Seconds();
    const double wall0 = Wall_Seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (Cpu_Seconds() - cpu0) / (Wall_Seconds() - wall0) * 100.0;
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    Pty_Device pty;
    if (Comm_Open("COM3") != 1) {
        std::fprintf(stderr, "comm_idle: cannot open the channel on %s\n", pty.Slave_Path().c_str());
        return 1;
    }
    const char *rows_env = std::getenv("BENCH_ROWS");
    const bool rows = rows_env && *rows_env == '1';
    const double idle = Idle_Share(seconds);
    if (rows)
        std::printf("| Serial channel CPU, open and idle | %.3f %% of one core | < 0.5 %% | comm_idle_bench: "
                    "Comm_Open on a pseudo-terminal, nothing sent; CPU time of the process "
                    "(CLOCK_PROCESS_CPUTIME_ID) over %.0f s of wall time |\n",
                    idle, seconds);
    else
        std::printf("comm_idle: open and idle %.1f s: CPU %.3f %% of one core (goal < 0.5 %%)\n", seconds, idle);

    pty.Hang_Up();
    const double hung = Idle_Share(seconds / 2);
    if (rows)
        std::printf("| Serial channel CPU, far end hung up | %.3f %% of one core | - | the same over %.0f s after "
                    "the pseudo-terminal's master is closed |\n",
                    hung, seconds / 2);
    else
        std::printf("comm_idle: far end hung up %.1f s: CPU %.3f %% of one core\n", seconds / 2, hung);

    const double t0 = Wall_Seconds();
    Comm_Close();
    const double close_ms = (Wall_Seconds() - t0) * 1000.0;
    if (rows)
        std::printf("| Comm_Close on a hung-up line | %.1f ms | about 600 ms at most | wall time of the call, "
                    "right after the hung-up window |\n",
                    close_ms);
    else
        std::printf("comm_idle: Comm_Close took %.1f ms (bound ~600 ms)\n", close_ms);
    return 0;
}
