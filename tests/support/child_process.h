// A program run as a child process by a test or a benchmark: started with
// its standard output and error where asked, ended by a signal with a
// bounded wait, and never left behind (it dies with us, and the destructor
// kills what is still running).
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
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
    // Read by us: with First_Line (standard output) and Read.
    static Child_Stream Pipe() { return {Kind::PIPE, {}, -1}; }
};

// How the child starts, besides its streams.
struct Child_Setup {
    // Sent to it when the thread that started it ends.
    int death_signal = SIGKILL;
    // Signals it starts with ignored, as under nohup or in a background job.
    // SIGINT, SIGTERM, SIGHUP and SIGPIPE otherwise start as a shell leaves
    // them, whatever we do with them; no signal starts blocked.
    std::vector<int> ignored;
    // Its environment: ours without the variables removed, with those in
    // environment set over it.
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> environment;
    // The file that runs, when argv[0] is to name it otherwise.
    std::string program;
    // Our descriptors it keeps open under the same numbers, close-on-exec
    // or not.
    std::vector<int> kept;
};

class Child_Process {
public:
    // Runs argv[0] with argv. Throws std::runtime_error when it cannot be
    // started (a program that does not exist ends with 127).
    Child_Process(const std::vector<std::string> &argv, Child_Stream out, Child_Stream err,
                  const Child_Setup &setup = {});
    // A fork of this process, without an exec: runs body and ends with
    // std::exit of what it returns, so that what runs at exit runs there
    // too (127 when body throws). Its streams are ours.
    explicit Child_Process(const std::function<int()> &body, const Child_Setup &setup = {});
    // Kills and reaps a child still running.
    ~Child_Process();
    Child_Process(const Child_Process &) = delete;
    Child_Process &operator=(const Child_Process &) = delete;

    // Its process ID, also once it has ended.
    pid_t Pid() const { return pid_; }

    // The exit status, or 128 + the signal that ended it; -1 when it did not
    // end within limit. Once ended, the same status again. usage: its
    // resource use, when asked for.
    int Wait(std::chrono::milliseconds limit, rusage *usage = nullptr);
    // Without a limit.
    int Wait(rusage *usage = nullptr);
    // The signal that ended it; 0 when it exited or has not been seen to end.
    int End_Signal() const { return end_signal_; }
    // Sends signal, if it still runs.
    void Signal(int signal);
    // Sends signal, then Wait(limit).
    int Stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The first line it wrote to its standard output (a Pipe), without the
    // newline; "" when none came within limit. Nothing after it is read.
    std::string First_Line(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits up to limit for either pipe asked for to have something, then
    // appends one read from each that has: standard output to out, standard
    // error to err (a null one is not read). A pipe found at its end is
    // closed. False when neither had anything within limit, or neither is
    // open.
    bool Read(std::string *out, std::string *err, std::chrono::milliseconds limit);
    // Whether a pipe is still open: not at its end and not closed by us.
    bool Out_Open() const { return out_ >= 0; }
    bool Err_Open() const { return err_ >= 0; }
    // Stops reading standard output, as `| head` does once it has its lines:
    // the child's next write to it fails with SIGPIPE.
    void Close_Out();

private:
    bool Reaped(int status, bool ended);

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
    int end_signal_ = 0;
    int out_ = -1; // the pipes' ends, with Child_Stream::Pipe()
    int err_ = -1;
};
