// doririvi-cli: the booster from a script. Reads the command line, then
// lists the ports or runs a command over the session; the exit status says
// how it went (cli/exit_codes.h).
#include <cstdio>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/ports.h"
#include "core/session.h"
#include "platform/tick_clock.h"

int main(int argc, char **argv)
{
    Cli_Options options;
    if (std::optional<int> status = Read_Cli_Options(argc, argv, options, stdout, stderr))
        return *status;
    if (options.command == Cli_Command::PORTS) {
        Print_Ports(stdout, Cli_Ports(), options.Has(FLAG_JSON));
        return EXIT_OK;
    }
    // Before the channel's workers start, so that they leave the stop
    // requests to the clock.
    Tick_Clock clock;
    Bind_Link_To_Channel();
    return Run_Device_Command(options, clock, stdout, stderr);
}
