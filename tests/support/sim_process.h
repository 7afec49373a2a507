// The simulated booster as a child process on a pseudo-terminal of its own:
// started with the given options, its device path read from the first line
// it prints, stopped with SIGTERM.
#pragma once

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

class Sim_Process {
public:
    // log: a file that takes the simulator's standard error (its -v log).
    Sim_Process(const std::string &program, const std::vector<std::string> &options,
                const std::string &log = {})
        : child_(Command(program, options), Child_Stream::Pipe(),
                 log.empty() ? Child_Stream::Inherit() : Child_Stream::File(log), Never_Outlive_The_Test()),
          path_(child_.First_Line())
    {
        if (path_.empty())
            throw std::runtime_error("the simulator printed no device path (" + program + ")");
    }

    ~Sim_Process()
    {
        child_.Signal(SIGTERM);
        child_.Wait();
    }

    Sim_Process(const Sim_Process &) = delete;
    Sim_Process &operator=(const Sim_Process &) = delete;

    const std::string &Path() const { return path_; }

private:
    static std::vector<std::string> Command(const std::string &program, const std::vector<std::string> &options)
    {
        std::vector<std::string> command{program};
        command.insert(command.end(), options.begin(), options.end());
        return command;
    }

    // If the test dies, ended as a user would end it, not left running.
    static Child_Setup Never_Outlive_The_Test()
    {
        Child_Setup setup;
        setup.death_signal = SIGTERM;
        return setup;
    }

    Child_Process child_;
    std::string path_;
};
