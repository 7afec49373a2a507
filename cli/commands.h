// The commands that talk to the booster, each a front end of the session:
// it is the link's view (the port chosen by --port) and hears the session's
// events, and the Tick clock drives it until the command has its answer and
// the link is let go.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "cli/cli_options.h"

class Tick_Clock;

// Runs options.command (anything but ports); returns the exit status. The
// session's channel must be bound; clock made before any thread started.
int Run_Device_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *out, std::FILE *err);

// A message for standard error: the values from the command line (the
// port, the files) it holds, and any other control byte, shown escaped, so
// that it keeps its own line breaks and no others.
std::string Plain_Message(std::string text, std::initializer_list<const std::string *> values);
// The link's port item for --port: one of Port_Names, else the item after
// them, which names the device through Port_Name.
int Port_Item_Of(const std::string &port);
