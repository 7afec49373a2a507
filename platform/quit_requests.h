// Quit requests from outside (SIGTERM from a logout or kill, SIGINT from
// Ctrl+C in a terminal, SIGHUP from a closed terminal) for a program with an
// event loop of its own: the handler only writes a byte to a pipe, which the
// loop watches, so the program ends as the operator would end it rather than
// on the spot.
#pragma once

#include <csignal>

class Quit_Requests {
public:
    // Takes the three signals while it lives; the ones before come back after.
    Quit_Requests();
    ~Quit_Requests();
    Quit_Requests(const Quit_Requests &) = delete;
    Quit_Requests &operator=(const Quit_Requests &) = delete;

    // False when the system gave no pipe: the signals keep what they had.
    bool Ok() const { return installed_; }
    // Readable when a request has come: for the event loop to watch.
    int Wait_Handle() const;
    // Empties the pipe; true when a request had come.
    bool Take();

private:
    static constexpr int SIGNAL_COUNT = 3;
    struct sigaction before_[SIGNAL_COUNT] = {};
    bool installed_ = false;
};
