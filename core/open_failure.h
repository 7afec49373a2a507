// After "Failed to Connect": what the status line and its tooltip say, for
// every front end. In the session's library: the kind's words come with the
// serial backend that the program links.
#pragma once

#include <string>

#include "platform/port_error.h"

// After "Failed to Connect": what the status line and its tooltip say.
struct Open_Failure_Texts {
    std::string shown;   // the status and the kind ("Failed to Connect: busy"); for a busy port, the whole line
    std::string alone;   // a busy port's reason by itself, for when the whole line does not fit
    std::string line;    // the status and the system's words
    std::string tooltip; // the line, then what to do
};
// status: the status line as the link left it ("Failed to Connect").
Open_Failure_Texts Open_Failure_Text(const std::string &status, const Port_Error &error);
