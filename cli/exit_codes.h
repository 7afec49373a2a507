// What doririvi-cli's exit status tells a script. The numbers are part of
// its interface: --help, the man page and the README list them.
#pragma once

#include <span>

enum Exit_Code : int {
    EXIT_OK = 0,
    EXIT_SYSTEM = 1,      // the system refused what the program needs (a timer)
    EXIT_USAGE = 2,       // bad usage: unknown option, missing argument
    EXIT_BAD_FILE = 3,    // the settings file is unreadable or invalid; nothing was sent
    EXIT_PORT = 4,        // the port cannot be opened
    EXIT_NO_ANSWER = 5,   // the booster did not answer
    EXIT_LINK_LOST = 6,   // the link was lost part way
    EXIT_NOT_TAKEN = 7,   // settings did not take
    EXIT_OUTPUT = 8,      // the output file, or standard output, cannot be written
    EXIT_BAD_ANSWER = 9,  // the booster's answer was not valid; nothing was written
    EXIT_REFUSED = 10,    // mqtt: the broker refused the login
    EXIT_INTERRUPTED = 130, // SIGINT or SIGTERM ended a command that does not run until one
};

struct Exit_Code_Info {
    Exit_Code code;
    const char *meaning;
};

// Every code with its meaning, in order.
std::span<const Exit_Code_Info> Exit_Codes();
