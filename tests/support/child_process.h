// A program run as a child process by a test or a benchmark: started with
// its standard output and error where asked, ended by a signal with a
// bounded wait, and never left behind (it dies with us, and the destructor
// kills what is still running).
#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

// Where one of the child's streams goes.
struct Child_Stream {
    enum class Kind { INHERIT, NULL_DEVICE, FILE, FD, PIPE } kind = Kind::INHERIT;
    std::string path; // FILE: created or emptied; the same for both streams is one file
    int fd = -1;      // FD: the parent's descriptor, copied

    static Child_Stream Inherit() { return {}; }
    static Child_Stream Null() { return {Kind::NULL_DEVICE, {}, -1}; }
    static Child_Stream File(const std::string &path) { return {Kind::FILE, path, -1}; }
    static Child_Stream Fd(int fd) { return {Kind::FD, {}, fd}; }
    // Standard output only: read with First_Line.
    static Child_Stream Pipe() { return {Kind::PIPE, {}, -1}; }
};

class Child_Process {
public:
    // Runs argv[0] with argv; the child gets death_signal when this process
    // ends, and no blocked signals. Throws std::runtime_error when it
    // cannot be started (a program that does not exist ends with 127).
    Child_Process(const std::vector<std::string> &argv, Child_Stream out, Child_Stream err,
                  int death_signal = SIGKILL);
    // Kills and reaps a child still running.
    ~Child_Process();
    Child_Process(const Child_Process &) = delete;
    Child_Process &operator=(const Child_Process &) = delete;

    pid_t Pid() const { return pid_; }

    // The exit status, or 128 + the signal that ended it; -1 when it did not
    // end within limit. Once ended, the same status again. usage: its
    // resource use, when asked for.
    int Wait(std::chrono::milliseconds limit, rusage *usage = nullptr);
    // Without a limit.
    int Wait(rusage *usage = nullptr);
    // Sends signal, if it still runs.
    void Signal(int signal);
    // Sends signal, then Wait(limit).
    int Stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The first line it wrote to its standard output (a Pipe), without the
    // newline; "" when none came within limit. Nothing after it is read.
    std::string First_Line(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    bool Reaped(int status, bool ended);

    pid_t pid_ = -1;
    int status_ = -1;
    int out_ = -1; // the pipe's end, with Child_Stream::Pipe()
};
