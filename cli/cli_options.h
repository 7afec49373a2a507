// doririvi-cli's command line: a command (ports, status, settings get,
// settings apply, record), its arguments and the options of the table.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

enum class Cli_Command { PORTS, STATUS, SETTINGS_GET, SETTINGS_APPLY, RECORD, MQTT };

// Bits of the options given, so that each command refuses the others'.
enum Cli_Flag : unsigned {
    FLAG_PORT = 1u << 0,
    FLAG_JSON = 1u << 1,
    FLAG_CSV = 1u << 2,
    FLAG_FOLLOW = 1u << 3,
    FLAG_OUTPUT = 1u << 4,
    FLAG_DRY_RUN = 1u << 5,
    FLAG_DURATION = 1u << 6,
    FLAG_BROKER = 1u << 7,
    FLAG_DISCOVERY_PREFIX = 1u << 8,
    FLAG_USERNAME = 1u << 9,
    FLAG_PASSWORD_FILE = 1u << 10,
    FLAG_TLS_CA = 1u << 11,
    FLAG_TLS_CERT = 1u << 12,
    FLAG_TLS_KEY = 1u << 13,
    FLAG_LAST = FLAG_TLS_KEY,
};

struct Cli_Options {
    bool show_help = false;
    bool show_version = false;
    unsigned given = 0; // Cli_Flag bits
    std::string port;
    std::string output;        // -o FILE
    double duration_s = -1;    // --duration, seconds; -1 when not given
    Cli_Command command = Cli_Command::PORTS;
    std::string file;          // settings apply FILE, record FILE
    // mqtt: the broker and how to log in to it.
    std::string broker;        // mqtt://HOST[:PORT] or mqtts://
    std::string discovery_prefix = "homeassistant";
    std::string username;
    std::string password_file;
    std::string tls_ca, tls_cert, tls_key;

    bool Has(Cli_Flag flag) const { return (given & flag) != 0; }
};

// Reads the whole command line. Returns the exit status when the program
// should stop here (help or version shown: 0; bad usage: 2, said on err).
std::optional<int> Read_Cli_Options(int argc, char **argv, Cli_Options &options, std::FILE *out, std::FILE *err);

// "90", "90s", "15m", "2h", "1.5h": seconds; false when text is none of
// these or not above zero.
bool Parse_Duration(const std::string &text, double &seconds);
