// The Windows build has no libmosquitto to build on.
#include "cli/exit_codes.h"
#include "cli/mqtt.h"

int Run_Mqtt_Command(const Cli_Options &, Tick_Clock &, std::FILE *err)
{
    std::fputs("doririvi-cli: mqtt is not available in the Windows build\n", err);
    return EXIT_USAGE;
}
