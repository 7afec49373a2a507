// What the operator needs to know about serial ports, written once: --help,
// Help → Serial Ports, the README and the man page all say these words (a
// test holds the README and the man page to them). Free of Qt, so that
// --help can print them before Qt starts.
#pragma once

#include <span>
#include <string>

struct Port_Fact {
    const char *text;    // one paragraph, without line breaks
    const char *example; // a command line that shows it, or nullptr
};

std::span<const Port_Fact> Port_Facts();

// The facts as plain text: each paragraph wrapped at width columns (0: one
// line each), never inside a word; each example on a line of its own after
// four blanks; an empty line between paragraphs.
std::string Port_Facts_Text(int width);
