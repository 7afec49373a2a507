// The simulated booster as a child process on a pseudo-terminal of its own:
// started with the given options, its device path read from the first line
// it prints, stopped with SIGTERM.
#pragma once

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class Sim_Process {
public:
    // log: a file that takes the simulator's standard error (its -v log).
    Sim_Process(const std::string &program, const std::vector<std::string> &options,
                const std::string &log = {})
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &option : options)
            argv.push_back(const_cast<char *>(option.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test
            ::dup2(out[1], STDOUT_FILENO);
            if (!log.empty()) {
                const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::dup2(fd, STDERR_FILENO);
            }
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // Byte by byte, so that nothing behind the first line is taken.
        char c;
        pollfd p = {out_, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(out_, &c, 1) == 1 && c != '\n')
            path_ += c;
        if (path_.empty())
            throw std::runtime_error("the simulator printed no device path (" + program + ")");
    }

    ~Sim_Process()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
    }

    Sim_Process(const Sim_Process &) = delete;
    Sim_Process &operator=(const Sim_Process &) = delete;

    const std::string &Path() const { return path_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string path_;
};
