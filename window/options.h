// The command line of doririvi-manager, read before Qt starts so that --help
// and --version work without a display. Each option is one row of a table;
// arguments no row knows stay in argv for QApplication, which takes its own
// (-platform, -style, ...), and whatever is left after that is an error.
#pragma once

#include <cstdio>
#include <optional>
#include <span>

#include "core/window_options.h"

using Program_Options = Window_Options;
using Option = Window_Option;

std::span<const Option> Program_Option_Table();

// Takes the table's options out of argv. Returns the exit status when the
// program should stop here (help or version shown: 0; a bad option: 2).
std::optional<int> Take_Options(int &argc, char **argv, std::span<const Option> table,
                                Program_Options &options, std::FILE *out, std::FILE *err);

// For an argument that neither the table nor Qt took; returns the exit status.
int Reject_Argument(const char *argument, std::FILE *err);

// What is left in argv must be Qt's own options: anything else is refused
// here, before QApplication, which aborts where it finds no display.
// Returns the exit status (2) for the first argument Qt would not take.
std::optional<int> Refuse_Non_Qt_Arguments(int argc, char **argv, std::FILE *err);
