// Words for whoever started the program: a program of the window subsystem
// has no console of its own.
#pragma once

#include <string>

// Writes UTF-8 text to the standard output or error when it is redirected,
// else to the console the program was started from; false when there is
// neither.
bool Tell_Caller(const std::string &text, bool error);
