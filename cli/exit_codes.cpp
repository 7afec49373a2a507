/*
 * Pairs each exit status with a sentence explaining it and lends the table out as a read-only
 * view.
 */
#include "cli/exit_codes.h"

namespace {

// Rows rise by code, 0 to 10 and then 130; the compiler does not check them against the enum, so a
// new code needs its row added here.
const Exit_Code_Info CODES[] = {
    {EXIT_OK, "success"},
    {EXIT_SYSTEM, "the system refused a timer or a signal handler"},
    {EXIT_USAGE, "bad usage: an unknown command or option, a missing argument"},
    {EXIT_BAD_FILE, "the settings file cannot be read or is not valid; nothing was sent"},
    {EXIT_PORT, "the port cannot be opened (the reason is on standard error)"},
    {EXIT_NO_ANSWER, "no answer from the booster"},
    {EXIT_LINK_LOST, "the link was lost part way (standard error says how far it got)"},
    {EXIT_NOT_TAKEN, "settings did not take (standard error names them, with the file's and the booster's values)"},
    {EXIT_OUTPUT, "the output file (-o, or record's FILE) or standard output cannot be written"},
    {EXIT_BAD_ANSWER, "the booster's answer was not valid (a setting outside its list); nothing was written"},
    {EXIT_REFUSED, "mqtt: the broker refused the login (its reason is on standard error)"},
    {EXIT_INTERRUPTED, "SIGINT or SIGTERM ended a command that does not run until one"},
};

} // namespace

// The span takes its length from the array and stays valid after the return, since CODES has
// static storage.
std::span<const Exit_Code_Info> Exit_Codes() { return CODES; }
