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

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return outcome;
    std::vector<char *> argv{const_cast<char *>(CLI_PROGRAM)};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // As from a shell: the stop signals are not blocked or ignored.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int stop : {SIGINT, SIGTERM, SIGPIPE})
            ::signal(stop, SIG_DFL);
        for (int ignored : run.ignored)
            ::signal(ignored, SIG_IGN);
        ::execv(CLI_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *texts[2] = {&outcome.out, &outcome.err};
    int open = 2;
    size_t step = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.limit_ms);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 50) < 0)
            break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !fds[k].revents)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                texts[k]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
        if (step < run.steps.size() && run.steps[step].when(outcome.out, outcome.err)) {
            if (run.steps[step].close_out && fds[0].fd >= 0) {
                ::close(fds[0].fd);
                fds[0].fd = -1;
                --open;
            }
            if (run.steps[step].signal != 0)
                ::kill(pid, run.steps[step].signal);
            ++step;
        }
    }
    for (pollfd &fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    if (open > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return outcome;
    }
    // Standard error is closed: the child is on its way out.
    if (::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
    }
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
