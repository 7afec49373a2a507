// doririvi-cli mqtt: one booster on an MQTT broker, found by Home
// Assistant's discovery, until SIGINT or SIGTERM. Built where libmosquitto
// is (Linux); elsewhere the command says it is not there.
#pragma once

#include <cstdio>

#include "cli/cli_options.h"

class Tick_Clock;

// The session's channel must be bound; clock made before any thread started.
int Run_Mqtt_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *err);
