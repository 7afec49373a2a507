// doririvi-cli run as a script runs it: a child process with its standard
// output and error captured, and steps (a signal, the reader of standard
// output going away, or anything the test does meanwhile) taken in turn,
// each once a condition on what it has done so far is met.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

struct Cli_Outcome {
    int status = -1; // the exit status; -1 when it did not exit by itself
    int signal = 0;  // the signal that ended it, when one did
    std::string out, err;
};

struct Cli_Step {
    // Asked with standard output and error so far between reads, at least
    // every 50 ms; the step is taken once it returns true.
    std::function<bool(const std::string &out, const std::string &err)> when;
    // A signal to send, 0 for none.
    int signal = SIGINT;
    // Stop reading standard output and close it, as `| head` does once it
    // has its lines.
    bool close_out = false;
};

struct Cli_Run {
    std::vector<Cli_Step> steps;
    // Signals the child starts with ignored, as under nohup or in a
    // background job; all others are as a shell leaves them.
    std::vector<int> ignored;
    // After this the child is killed and the status is -1.
    int limit_ms = 60000;
};

inline Cli_Outcome Run_Cli(const std::vector<std::string> &args, const Cli_Run &run)
{
    Cli_Outcome outcome;
    std::vector<std::string> command{CLI_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    Child_Setup setup;
    setup.ignored = run.ignored;
    Child_Process child(command, Child_Stream::Pipe(), Child_Stream::Pipe(), setup);
    size_t step = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.limit_ms);
    while ((child.Out_Open() || child.Err_Open()) && std::chrono::steady_clock::now() < deadline) {
        child.Read(&outcome.out, &outcome.err, std::chrono::milliseconds(50));
        if (step < run.steps.size() && run.steps[step].when(outcome.out, outcome.err)) {
            if (run.steps[step].close_out)
                child.Close_Out();
            if (run.steps[step].signal != 0)
                child.Signal(run.steps[step].signal);
            ++step;
        }
    }
    if (child.Out_Open() || child.Err_Open()) {
        child.Stop(SIGKILL, std::chrono::hours(1));
        return outcome;
    }
    // Standard error is closed: the child is on its way out.
    const int status = child.Wait();
    if (child.End_Signal() != 0)
        outcome.signal = child.End_Signal();
    else if (status >= 0)
        outcome.status = status;
    return outcome;
}

// interrupt: asked with the standard output so far; SIGINT goes once it
// returns true.
inline Cli_Outcome Run_Cli(const std::vector<std::string> &args,
                           const std::function<bool(const std::string &out)> &interrupt = {}, int limit_ms = 60000)
{
    Cli_Run run;
    run.limit_ms = limit_ms;
    if (interrupt)
        run.steps.push_back({[interrupt](const std::string &out, const std::string &) { return interrupt(out); },
                             SIGINT});
    return Run_Cli(args, run);
}
