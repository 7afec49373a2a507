// The options both windows take: one table, whatever draws the window. Each
// front end prints its own help around the rows and applies the values.
#pragma once

#include <span>

#include "core/options.h"

struct Window_Options {
    bool show_help = false;
    bool show_version = false;
    const char *port = nullptr; // --port, as given
    // --record FILE: readings to FILE from the first status frame on.
    const char *record_file = nullptr;
    bool connect = false;   // --connect: press Connect at start
    bool reconnect = false; // --reconnect: Reconnect Automatically for this run
};

using Window_Option = Option_Row<Window_Options>;

std::span<const Window_Option> Window_Option_Table();
