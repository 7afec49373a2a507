/*
 * Turns the command line into a filled Cli_Options, or into an exit status when help, the version
 * or a usage error ends the run first. A table of option rows comes first: the function in each
 * row stores its value and, except for help and version, sets a bit in options.given. The words
 * left over are then matched against a table of commands, whose mask of allowed bits is held
 * against the given ones. Rules between options and the command's FILE come after that, and the
 * first broken rule is the one reported. The help text is printed from the same option table.
 */
#include "cli/cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "core/options.h"
#include "core/readings_table.h"
#include "doririvi_version.h"
#include "platform/port_list.h"

namespace {

const char PROGRAM[] = "doririvi-cli";

const char HELP_HEAD[] = R"(Usage: doririvi-cli ports [--json]
       doririvi-cli status --port PORT [--follow] [--json|--csv]
       doririvi-cli settings get --port PORT [-o FILE]
       doririvi-cli settings apply --port PORT FILE [--dry-run] [--json]
       doririvi-cli record --port PORT FILE [--duration D]
       doririvi-cli mqtt --port PORT --broker URL [--discovery-prefix P]
                    [--username NAME --password-file FILE]
                    [--tls-ca FILE] [--tls-cert FILE --tls-key FILE]
Watches and sets up a vehicle battery booster over a serial port, from a
script: the commands of Doririvi Manager's window, without a window.

Commands:
  ports             list the ports the window lists: COM1 to COM9 and every
                    serial port found, with its description, its by-id path
                    and the process that holds it
  status            connect, print the readings and lamps of one status frame
                    (of each one with --follow, until SIGINT or SIGTERM), and
                    disconnect as the window's Disconnect does
  settings get      read the booster's settings and write them as the
                    window's Save Settings does (to standard output without
                    -o); nothing when the booster reports a setting outside
                    its list
  settings apply    check FILE whole, print the settings it changes, apply
                    them as the window's Load Settings does, store them, read
                    them back and compare; --dry-run stops after printing
  record            append each status frame's readings to the CSV file FILE
                    (the window's format; made with the first row); waits
                    for a port that is not there yet, and connects again by
                    itself after a lost link or an unplugged cable; stops on
                    SIGINT, SIGTERM or after --duration, leaving only whole
                    lines
  mqtt              serve the booster on an MQTT broker until SIGINT or
                    SIGTERM: its readings, lamps, settings and link state,
                    announced for Home Assistant's MQTT discovery, and its
                    settings and buttons set from the broker; waits for the
                    port and connects again as record does, and retries the
                    broker from 1 s up to 30 s apart (not in the Windows
                    build: there is no MQTT library for it)

Options:
)";

const char HELP_JSON[] = R"(
With --json every line of standard output is one JSON object:
  ports:  name, device, description, by_id, held, holder_pid, holder_name
)";

// After the status line's keys.
const char HELP_TAIL[] = R"(  settings apply: a "change" object per setting that differs (setting,
          title, device, file), then one "result" however it ended
          (outcome: applied, not_taken, link_lost, hung_up, no_read_back,
          dry_run, interrupted, no_answer, port_failed, bad_file,
          output_failed or system_failed; changed, sent, stored,
          not_taken: [{setting, title, file, device}], message)
Errors go to standard error as "doririvi-cli: ..." in any case.

record and status --follow end with 0 on SIGINT or SIGTERM; status --follow
also when its standard output is closed (as by head), after letting go of
the port as on SIGTERM.

Exit status:
)";

using Cli_Option = Option_Row<Cli_Options>;

// Returns nullptr, which the rows use for a value they took, so that a row can store its value and
// end with this call. A row that refuses its value returns a short complaint instead and sets no
// bit.
const char *Flag(Cli_Options &options, Cli_Flag flag)
{
    options.given |= flag;
    return nullptr;
}

// Columns: short name or nullptr, long name, the value's name or nullptr for a switch, help text,
// and the function that takes the value. A new option also needs its own bit, a case in
// Long_Name_Of and a place in the allowed mask of each command that takes it; without the last,
// every command refuses it.
const Cli_Option CLI_OPTIONS[] = {
    {"-h", "--help", nullptr, "show this help and exit",
     [](Cli_Options &options, const char *) -> const char * {
         // Sets no bit in given, as --version does not either, so the check against a command's
         // allowed options has nothing to exempt.
         options.show_help = true;
         return nullptr;
     }},
    {nullptr, "--version", nullptr, "show the version and exit",
     [](Cli_Options &options, const char *) -> const char * {
         options.show_version = true;
         return nullptr;
     }},
    {nullptr, "--port", "PORT", "the booster's port: COM1..COM9, another port's name, or a path",
     [](Cli_Options &options, const char *value) -> const char * {
         // An empty value, as from an unset shell variable in quotes, is refused here, so a set
         // FLAG_PORT also means that port is not empty.
         if (!*value)
             return "needs a port name or path";
         options.port = value;
         return Flag(options, FLAG_PORT);
     }},
    {nullptr, "--json", nullptr, "one JSON object per line (ports, status, settings apply)",
     [](Cli_Options &options, const char *) { return Flag(options, FLAG_JSON); }},
    {nullptr, "--csv", nullptr, "status as CSV lines, the header first (record's format)",
     [](Cli_Options &options, const char *) { return Flag(options, FLAG_CSV); }},
    {nullptr, "--follow", nullptr, "status: every status frame until SIGINT or SIGTERM",
     [](Cli_Options &options, const char *) { return Flag(options, FLAG_FOLLOW); }},
    {"-o", "--output", "FILE", "settings get: write the settings to FILE (replaced whole)",
     [](Cli_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         options.output = value;
         return Flag(options, FLAG_OUTPUT);
     }},
    {nullptr, "--dry-run", nullptr, "settings apply: print the changes, send none",
     [](Cli_Options &options, const char *) { return Flag(options, FLAG_DRY_RUN); }},
    {nullptr, "--duration", "D", "record: stop after D seconds (or D with s, m or h: 90s, 15m, 2h)",
     [](Cli_Options &options, const char *value) -> const char * {
         // Parse_Duration writes duration_s only when it succeeds, so a refused value leaves the
         // field as it was.
         if (!Parse_Duration(value, options.duration_s))
             return "needs a time above zero: seconds, or a number with s, m or h";
         return Flag(options, FLAG_DURATION);
     }},
    {nullptr, "--broker", "URL", "mqtt: the broker, mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883)",
     [](Cli_Options &options, const char *value) -> const char * {
         // Only an empty value is refused here; the scheme, host and port of the URL are stored
         // unchecked.
         if (!*value)
             return "needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
         options.broker = value;
         return Flag(options, FLAG_BROKER);
     }},
    {nullptr, "--discovery-prefix", "P", "mqtt: Home Assistant's discovery prefix (homeassistant)",
     [](Cli_Options &options, const char *value) -> const char * {
         const std::string prefix = value;
         // MQTT keeps + and # for wildcards in subscriptions, so no message can be published to a
         // topic holding them, and a slash at either end would add an empty topic level. A prefix
         // such as home/ha passes; /ha and ha/ do not. The test for empty comes first because
         // front() and back() need at least one character.
         if (prefix.empty() || prefix.find_first_of("+#") != std::string::npos || prefix.front() == '/' ||
             prefix.back() == '/')
             return "needs a topic without + or # and without a '/' at either end";
         options.discovery_prefix = prefix;
         return Flag(options, FLAG_DISCOVERY_PREFIX);
     }},
    {nullptr, "--username", "NAME", "mqtt: log in to the broker as NAME",
     [](Cli_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a user name";
         options.username = value;
         return Flag(options, FLAG_USERNAME);
     }},
    {nullptr, "--password-file", "FILE", "mqtt: the password, the first line of FILE (readable by its owner only)",
     [](Cli_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         options.password_file = value;
         return Flag(options, FLAG_PASSWORD_FILE);
     }},
    {nullptr, "--tls-ca", "FILE", "mqtt: trust the broker's certificate by these CA certificates (PEM)",
     [](Cli_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         options.tls_ca = value;
         return Flag(options, FLAG_TLS_CA);
     }},
    {nullptr, "--tls-cert", "FILE", "mqtt: log in with this client certificate (PEM), with --tls-key",
     [](Cli_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         // The key may come before or after the certificate, so the rule that they go together
         // waits until all options are read.
         options.tls_cert = value;
         return Flag(options, FLAG_TLS_CERT);
     }},
    {nullptr, "--tls-key", "FILE", "mqtt: the client certificate's private key (PEM)",
     [](Cli_Options &options, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         options.tls_key = value;
         return Flag(options, FLAG_TLS_KEY);
     }},
};

struct Command_Info {
    const char *words[2]; // "settings", "get"; second nullptr for one word
    Cli_Command command;
    // FLAG_PORT in this mask does double duty: a command that allows --port also requires it.
    unsigned allowed; // Cli_Flag bits beside help and version
    // When false, a further word after the command's own is an unexpected argument.
    bool needs_file;
};

// No two rows share the same words, so their order does not affect which one is found. A new
// command must also be added by hand to the help's usage text and to the message for a missing
// command.
const Command_Info COMMANDS[] = {
    {{"ports", nullptr}, Cli_Command::PORTS, FLAG_JSON, false},
    {{"status", nullptr}, Cli_Command::STATUS, FLAG_PORT | FLAG_JSON | FLAG_CSV | FLAG_FOLLOW, false},
    {{"settings", "get"}, Cli_Command::SETTINGS_GET, FLAG_PORT | FLAG_OUTPUT, false},
    {{"settings", "apply"}, Cli_Command::SETTINGS_APPLY, FLAG_PORT | FLAG_DRY_RUN | FLAG_JSON, true},
    {{"record", nullptr}, Cli_Command::RECORD, FLAG_PORT | FLAG_DURATION, true},
    {{"mqtt", nullptr}, Cli_Command::MQTT,
     FLAG_PORT | FLAG_BROKER | FLAG_DISCOVERY_PREFIX | FLAG_USERNAME | FLAG_PASSWORD_FILE | FLAG_TLS_CA |
         FLAG_TLS_CERT | FLAG_TLS_KEY,
     false},
};

// Expects a single bit; a combination of bits matches no case and gives the empty text. With no
// default label, compilers that check switches over enums can warn about a flag that has no name
// here.
const char *Long_Name_Of(Cli_Flag flag)
{
    switch (flag) {
    case FLAG_PORT: return "--port";
    case FLAG_JSON: return "--json";
    case FLAG_CSV: return "--csv";
    case FLAG_FOLLOW: return "--follow";
    case FLAG_OUTPUT: return "--output";
    case FLAG_DRY_RUN: return "--dry-run";
    case FLAG_DURATION: return "--duration";
    case FLAG_BROKER: return "--broker";
    case FLAG_DISCOVERY_PREFIX: return "--discovery-prefix";
    case FLAG_USERNAME: return "--username";
    case FLAG_PASSWORD_FILE: return "--password-file";
    case FLAG_TLS_CA: return "--tls-ca";
    case FLAG_TLS_CERT: return "--tls-cert";
    case FLAG_TLS_KEY: return "--tls-key";
    }
    return "";
}

// Returns the status as well as printing, so a caller can report and leave in one statement.
int Bad_Usage(std::FILE *err, const std::string &text)
{
    std::fprintf(err, "%s: %s\nTry '%s --help'.\n", PROGRAM, text.c_str(), PROGRAM);
    return EXIT_USAGE;
}

// "  status: time, " and the keys from the readings'
// table, wrapped as the rest of the help.
std::string Status_Keys_Help()
{
    // Each comma is part of the word before it, so a line break cannot part the two.
    std::vector<std::string> words = {"time,"};
    for (int r = 0; r < READING_COUNT; ++r)
        words.push_back(Reading_Column(r) + (r + 1 < READING_COUNT ? "," : ""));
    // The last reading was added without a comma, so the note about its type attaches to it. The
    // space inside the joined word is no place to wrap, which keeps key and note on one line.
    words.back() += " (numbers),";
    for (int k = 0; k < LAMP_COUNT; ++k)
        words.push_back(Lamp_Key(k) + (k + 1 < LAMP_COUNT ? "," : ""));
    words.back() += " (true or false),";
    for (const char *word : {"malformed_status", "(status", "frames", "so", "far", "that", "were", "not", "whole:",
                             "shown", "nowhere,", "counted)"})
        words.push_back(word);
    std::string text, line = "  status:";
    for (const std::string &word : words) {
        // Counts the joining space, so a line holds at most 78 characters: after 70, a word of 7
        // still fits (70 + 1 + 7 = 78) and one of 8 starts a new line.
        if (line.size() + 1 + word.size() > 78) {
            text += line + '\n';
            // Nine spaces, the length of "  status:", so that continued lines align with the first
            // word after the label.
            line = std::string(9, ' ');
        }
        line += ' ' + word;
    }
    // The loop moves a line to text only when the next word overflows it, so the last line is
    // still waiting here.
    return text + line + '\n';
}

// The order of the pieces matters: HELP_HEAD ends with the heading for the options, the status
// keys continue the list begun in HELP_JSON, and HELP_TAIL ends with the heading for the exit
// codes.
void Print_Help(std::FILE *out)
{
    std::fputs(HELP_HEAD, out);
    Print_Options(out, std::span<const Cli_Option>(CLI_OPTIONS));
    std::fputc('\n', out);
    std::fputs(Port_Forms_Help, out); // the forms this system's ports take
    std::fputs(HELP_JSON, out);
    std::fputs(Status_Keys_Help().c_str(), out);
    std::fputs(HELP_TAIL, out);
    for (const Exit_Code_Info &code : Exit_Codes())
        std::fprintf(out, "  %3d  %s\n", code.code, code.meaning);
}

} // namespace

// Reads a number with an optional unit: 90s gives 90, 15m gives 900, 1.5h gives 5400. The number
// follows strtod, so leading spaces and forms such as 1e3 are taken too. On failure seconds is
// left untouched.
bool Parse_Duration(const std::string &text, double &seconds)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // An end still at the start means no number was found. strtod also accepts inf and nan, which
    // the isfinite test turns away.
    if (errno || end == text.c_str() || !std::isfinite(value) || value <= 0)
        return false;
    // The whole rest must be the unit, so 90sec and "90 s" get scale 0 and are refused.
    const std::string unit = end;
    const double scale = unit.empty() || unit == "s" ? 1 : unit == "m" ? 60 : unit == "h" ? 3600 : 0;
    // The limit applies after scaling: 300000m is 18 million seconds and passes, while 300000h is
    // 1.08 billion and fails.
    if (scale == 0 || value * scale > 1e9)
        return false;
    seconds = value * scale;
    return true;
}

// Returns nullopt when the command should run, otherwise the status to exit with, its text already
// printed. Help and version go to out and complaints to err. After an error, options may be partly
// filled.
std::optional<int> Read_Cli_Options(int argc, char **argv, Cli_Options &options, std::FILE *out, std::FILE *err)
{
    if (std::optional<int> status =
            Take_Table_Options(PROGRAM, argc, argv, std::span<const Cli_Option>(CLI_OPTIONS), options, err))
        return status;
    // Tested before the words, so help works without a command or beside a wrong one, and wins
    // over --version when both are given.
    if (options.show_help) {
        Print_Help(out);
        return EXIT_OK;
    }
    if (options.show_version) {
        std::fprintf(out, "%s %s\n", PROGRAM, DORIRIVI_VERSION);
        return EXIT_OK;
    }
    // What the table left: the command's words and its file.
    std::vector<const char *> words(argv + 1, argv + argc);
    // A leftover word that starts with a dash is refused as an option, so a file called -x has to
    // be given as ./-x. A lone dash counts as an ordinary word.
    for (const char *word : words)
        if (word[0] == '-' && word[1] != '\0')
            return Option_Reject_Argument(err, PROGRAM, word);
    // The search below reads words[0], so the list must not be empty past this point.
    if (words.empty())
        return Bad_Usage(err, "no command given (ports, status, settings get, settings apply, record or mqtt)");

    const Command_Info *found = nullptr;
    // Counts the words already taken, which makes it the index of the next one: the FILE, or the
    // first word too many.
    size_t used = 0;
    for (const Command_Info &info : COMMANDS) {
        if (std::strcmp(words[0], info.words[0]) != 0)
            continue;
        if (!info.words[1]) {
            found = &info;
            used = 1;
            break;
        }
        // The size is tested before words[1] is read. When the second word differs the loop goes
        // on, which is how "settings apply" gets past the row for "settings get".
        if (words.size() > 1 && std::strcmp(words[1], info.words[1]) == 0) {
            found = &info;
            used = 2;
            break;
        }
    }
    if (!found) {
        // The first word alone is right here, so the message speaks of the second word or of its
        // absence.
        if (std::strcmp(words[0], "settings") == 0)
            return Bad_Usage(err, words.size() > 1 ? "'settings " + Shown_Text(words[1]) +
                                                         "' is not a command: settings get or settings apply"
                                                   : "settings needs get or apply");
        return Bad_Usage(err, "'" + Shown_Text(words[0]) + "' is not a command");
    }
    const std::string name = std::string(found->words[0]) + (found->words[1] ? std::string(" ") + found->words[1] : "");
    options.command = found->command;

    // Walks the bits from 1 up to FLAG_LAST, so FLAG_LAST must be the highest flag or those above
    // it go unchecked. For "ports --csv" the CSV bit is given but absent from the mask, and --csv
    // is reported. With several wrong options the lowest bit is named, whatever order they were
    // typed in.
    for (unsigned bit = 1; bit <= FLAG_LAST; bit <<= 1)
        if ((options.given & bit) && !(found->allowed & bit))
            return Bad_Usage(err, std::string(Long_Name_Of(static_cast<Cli_Flag>(bit))) + " is not an option of " +
                                      name);
    // Only status allows both, so for the other commands the loop above has already refused one of
    // them.
    if (options.Has(FLAG_JSON) && options.Has(FLAG_CSV))
        return Bad_Usage(err, "--json and --csv exclude each other");
    if ((found->allowed & FLAG_PORT) && !options.Has(FLAG_PORT))
        return Bad_Usage(err, name + " needs --port PORT");
    if (found->command == Cli_Command::MQTT) {
        if (!options.Has(FLAG_BROKER))
            return Bad_Usage(err, "mqtt needs --broker URL");
        // Unequal when just one of the two was given; both or neither is fine.
        if (options.Has(FLAG_TLS_CERT) != options.Has(FLAG_TLS_KEY))
            return Bad_Usage(err, "--tls-cert and --tls-key go together");
        // The reverse is allowed: a user name without a password file.
        if (options.Has(FLAG_PASSWORD_FILE) && !options.Has(FLAG_USERNAME))
            return Bad_Usage(err, "--password-file needs --username");
    }
    if (found->needs_file) {
        if (words.size() <= used)
            return Bad_Usage(err, name + " needs a FILE");
        // Stepping past the file lets the check below find extras: "record a.csv b.csv" raises
        // used from 1 to 2, and with three words b.csv is reported.
        options.file = words[used++];
        // An argument given as "" counts as a word, so an empty name has to be caught separately.
        if (options.file.empty())
            return Bad_Usage(err, name + " needs a FILE");
    }
    if (words.size() > used)
        return Bad_Usage(err, "unexpected argument '" + Shown_Text(words[used]) + "'");
    return std::nullopt;
}
