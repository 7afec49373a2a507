/*
 * Words the end of a settings load and the advice after a failed open. A load's text is chosen by
 * its outcome and then by whether the store command had gone out. Where it had not, the changed
 * settings are split at the count sent and both halves are listed by title. The advice is chosen
 * by the kind of error and filled in with the device, group or holder the error carries.
 */
#include "core/outcome_text.h"

#include <algorithm>
#include <vector>

namespace {

// Joins the titles of the entries from up to but not including to; the entries are indexes into
// Settings_Table. An empty range gives an empty text.
std::string Titles(const std::vector<int> &settings, int from, int to)
{
    std::string titles;
    for (int k = from; k < to; ++k)
        titles += (k > from ? ", " : "") + std::string(Settings_Table[settings[size_t(k)]].title);
    return titles;
}

// Which settings went out and which did not, behind a text that says how far
// a load came.
std::string With_Lists(std::string text, const Apply_Result &r)
{
    // Takes changed to be in the order of sending, so that its first changes_sent entries are the
    // ones that went out. With three changes and two sent, entries 0 and 1 are listed as sent and
    // entry 2 as not sent. A side without entries gets no line.
    const int total = static_cast<int>(r.changed.size());
    if (r.changes_sent > 0)
        text += "\nSent: " + Titles(r.changed, 0, r.changes_sent) + ".";
    if (r.changes_sent < total)
        text += "\nNot sent: " + Titles(r.changed, r.changes_sent, total) + ".";
    return text;
}

} // namespace

std::string Apply_Result_Text(const Apply_Result &r)
{
    const std::string total = std::to_string(r.changed.size());
    const std::string sent = std::to_string(r.changes_sent);
    switch (r.outcome) {
    case Apply_Outcome::APPLIED:
        return "All settings applied and stored";
    case Apply_Outcome::NOT_TAKEN: {
        std::string text = "These settings did not take:";
        // The values are looked up by the setting's own number, not by its place in not_taken, so
        // wanted and device must reach up to the highest number listed.
        for (int s : r.not_taken)
            text += "\n" + std::string(Settings_Table[s].title) + ": the file has " +
                    Setting_Text(s, r.wanted[size_t(s)]) + ", the device has " + Setting_Text(s, r.device[size_t(s)]);
        return text;
    }
    case Apply_Outcome::LINK_LOST:
        // Once the store command is out, all changes went before it and lists would say nothing
        // new. What stays open is whether they took, since no settings came back to compare.
        if (r.stored)
            return "The link was lost after all " + total +
                   " changed settings and the store command had gone out, before the device could send its "
                   "settings back; whether they took is not known.";
        return With_Lists("The link was lost after " + sent + " of " + total +
                              " changed settings had gone out; nothing was stored.",
                          r);
    case Apply_Outcome::HUNG_UP:
        if (r.stored)
            return "The device went away after all " + total +
                   " changed settings and the store command had gone out, before it could send its settings "
                   "back; whether they took is not known.";
        return With_Lists("The device went away: " + sent + " of " + total +
                              " changes went out; the store command did not.",
                          r);
    case Apply_Outcome::NO_READ_BACK:
        // Here the test is the other way round: without the store command the port itself stopped
        // taking data, so the text says how far it came.
        if (!r.stored)
            return With_Lists("The port did not take everything: " + sent + " of " + total +
                                  " changes went out; the store command did not, and the device did not send "
                                  "its settings back.",
                              r);
        return "All " + total +
               " changed settings and the store command went out, but the device did not send its settings "
               "back; whether they took is not known.";
    }
    // Reached only by an outcome that has no case above; the caller then gets an empty text.
    return {};
}

std::string Remedy(const Port_Error &error)
{
    const std::string device = error.device;
    switch (error.kind) {
    case Port_Error_Kind::NO_PORT:
        return "Pick the port of the cable from the list.";
    case Port_Error_Kind::NOT_FOUND:
        return device + " is not there: plug the cable in, or pick its port again from the list.";
    case Port_Error_Kind::PERMISSION:
        // An empty group name means there is no group to join, so the advice turns to a udev rule
        // or the administrator. Joining a group counts only from the next login, hence the last
        // words of the first advice.
        if (error.device_group[0] != '\0') {
            const std::string group = error.device_group;
            return "You may not open " + device + ". Its group " + group + " may: join it with\n" +
                   "    sudo adduser $USER " + group + "\n" + "then log out and in again.";
        }
        return "You may not open " + device +
               ", and no group may open it: a udev rule or the administrator must allow your user to use it.";
    case Port_Error_Kind::BUSY:
        // No program holds the port: waiting or closing one would not help.
        if (error.lock_path[0] != '\0')
            return std::string(error.lock_path) + " is not a lock file (a FIFO, a folder, a device or a link), so "
                   "no program can lock " + device + ": whoever made it, or the administrator, must remove it.";
        // Comes after the lock path test, because a path that cannot be a lock file has no holder
        // to close. A holder whose name is empty is called "a program" beside its PID; without a
        // PID the general sentence below is used.
        if (error.holder_pid > 0)
            return device + " is in use by " + (error.holder_name[0] ? error.holder_name : "a program") + " (PID " +
                   std::to_string(error.holder_pid) + "): close that program, or pick another port.";
        return "Another program holds " + device + ": close it, or pick another port.";
    case Port_Error_Kind::NOT_A_TERMINAL:
        return device + " is not a serial port: pick a tty device.";
    case Port_Error_Kind::LINE_REFUSED:
        return device + " refused 19200 baud, 8 data bits, no parity, one stop bit.";
    case Port_Error_Kind::NO_RESOURCES:
        return "The system is short of resources: close other programs and try again.";
    // These kinds have no advice of their own and share the sentence behind the switch.
    case Port_Error_Kind::NONE:
    case Port_Error_Kind::OTHER:
        break;
    }
    return device + " could not be opened.";
}

std::string Log_Line(std::string text)
{
    // Works on the by-value copy, so the caller's text keeps its breaks. Each break becomes one
    // space, and two in a row become two.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}
