#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/mqtt.h"
#include "core/options.h"
#include "core/outcome_text.h"
#include "core/port_names.h"
#include "core/readings_table.h"
#include "core/session.h"
#include "core/settings_file.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "platform/tick_clock.h"

namespace {

const char PROGRAM[] = "doririvi-cli";
// How long a command waits for the booster's settings after the connect.
constexpr int SETTINGS_WAIT_TICKS = 6000 / TICK_INTERVAL_MS;
// How long the disconnect may take before the port is simply closed.
constexpr int LET_GO_TICKS = 3000 / TICK_INTERVAL_MS;


const char *Outcome_Key(Apply_Outcome outcome)
{
    switch (outcome) {
    case Apply_Outcome::APPLIED: return "applied";
    case Apply_Outcome::NOT_TAKEN: return "not_taken";
    case Apply_Outcome::LINK_LOST: return "link_lost";
    case Apply_Outcome::NO_READ_BACK: return "no_read_back";
    case Apply_Outcome::HUNG_UP: return "hung_up";
    }
    return "";
}

// The result's outcome for a run of settings apply that ended before or
// outside a load, by its exit status.
const char *End_Key(int code)
{
    switch (code) {
    case EXIT_OK: return "dry_run";
    case EXIT_BAD_FILE: return "bad_file";
    case EXIT_PORT: return "port_failed";
    case EXIT_NO_ANSWER: return "no_answer";
    case EXIT_LINK_LOST: return "link_lost";
    case EXIT_OUTPUT: return "output_failed";
    case EXIT_INTERRUPTED: return "interrupted";
    default: return "system_failed";
    }
}

// The "result" line of settings apply.
Json_Line Result_Line(const char *outcome, size_t changed, int sent, bool stored, const Json_Line &not_taken,
                      const std::string &message)
{
    Json_Line line;
    line["event"] = "result";
    line["outcome"] = outcome;
    line["changed"] = changed;
    line["sent"] = sent;
    line["stored"] = stored;
    line["not_taken"] = not_taken;
    line["message"] = message;
    return line;
}

} // namespace

// A message for standard error: the values from the command line (the
// port, the files) it holds, and any other control byte, shown escaped, so
// that it keeps its own line breaks and no others.
std::string Plain_Message(std::string text, std::initializer_list<const std::string *> values)
{
    for (const std::string *value : values) {
        const std::string shown = Shown_Text(*value);
        if (value->empty() || shown == *value)
            continue;
        for (size_t at = text.find(*value); at != std::string::npos; at = text.find(*value, at + shown.size()))
            text.replace(at, value->size(), shown);
    }
    std::string kept;
    for (char c : text)
        kept += c == '\n' ? std::string(1, c) : Shown_Text(std::string(1, c));
    return kept;
}

// The link's port item for --port: one of Port_Names, else the item after
// them, which names the device through Port_Name.
int Port_Item_Of(const std::string &port)
{
    const int named = Port_Name_Index(port);
    return named >= 0 ? named : PORT_NAME_COUNT;
}

namespace {

// The session's front end for one command: the link's view and the
// session's events, and the loop that drives them.
class Device_Command : public Headless_View, public Session_Events {
public:
    Device_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *out, std::FILE *err)
        : options_(options), clock_(clock), out_(out), err_(err), port_item_(Port_Item_Of(options.port)),
          port_path_(port_item_ < PORT_NAME_COUNT ? std::string() : Named_Port_Path(options.port)),
          session_(this, *this)
    {
        reported_.fill(-1);
    }
    ~Device_Command() override = default;

    int Run()
    {
        session_.Start();
        session_.Set_Close_When_Exit_Sent(true);
        session_.Set_Poll_At_Open(Poll_First());
        session_.Set_Read_Back_When_Stored(true);
        Begin();
        // The port opens at once: a first Tick one interval from now would
        // only wait.
        if (clock_.Running() && !finishing_)
            One_Tick();
        // Every way the link can end is told: a failed open (Open_Failed, or
        // Open_Result for one without a reason), a loss (Link_Lost), a load's
        // end (Apply_Ended) or the command's own Finish; so the loop never
        // waits on a link that has ended by itself.
        while (!closed_ && !(finishing_ && Let_Go_Done())) {
            if (clock_failed_) {
                clock_failed_ = false;
                Timer_Failed();
                continue;
            }
            switch (clock_.Wait()) {
            case Tick_Clock::Wake::TICK:
                One_Tick();
                break;
            case Tick_Clock::Wake::STOP:
                if (finishing_)
                    Close_Now_Hard(); // asked twice: no more waiting
                else
                    On_Stop();
                break;
            case Tick_Clock::Wake::FAILED:
                Timer_Failed();
                break;
            case Tick_Clock::Wake::NUDGED:
                break; // nothing here nudges
            }
        }
        Session::Release_Port();
        On_End();
        return result_;
    }

    // ---- Device_View: the values live in Device_State; the port is ours.
    void Enable_Ticks() override { Start_Ticks(); }
    void Show_Setting(int setting, int index) override
    {
        // As the booster sent it: Device_State keeps only what is in the list.
        if (setting >= 0 && setting < LIST_SETTING_COUNT)
            reported_[size_t(setting)] = index;
    }
    int Port_Item() override { return port_item_; }
    void Settings_Shown() override
    {
        if (!finishing_)
            On_Settings();
    }
    void Status_Shown() override
    {
        status_seen_ = true;
        // A frame that is not whole still shows the booster is there, but
        // is no reading to print.
        if (!finishing_ && Session::Status_Whole())
            On_Status();
    }
    const char *Port_Name(int item_index) override
    {
        return item_index == PORT_NAME_COUNT && !port_path_.empty() ? port_path_.c_str() : nullptr;
    }
    void Open_Result(bool opened) override
    {
        if (!opened && !open_failure_told_) {
            // A failed open that came without a reason is a failure all the same.
            Port_Error error;
            Port_Error_Set(error, Port_Error_Kind::OTHER, 0, port_path_.empty() ? options_.port.c_str()
                                                                                 : port_path_.c_str());
            Open_Failed(error);
        }
        open_failure_told_ = false;
        if (opened && (lost_ || waiting_told_) && !finishing_)
            Say("connected to " + options_.port + (lost_ ? " again" : ""));
        if (opened)
            ever_opened_ = true;
    }

    // ---- Session_Events
    void Start_Ticks() override
    {
        if (!clock_.Running())
            clock_.Start(TICK_INTERVAL_MS);
        if (!clock_.Running())
            clock_failed_ = true;
    }
    void Stop_Ticks() override { clock_.Stop(); }
    void Close_Now() override
    {
        if (close_when_sent_)
            Close_Now_Hard();
    }
    void Open_Failed(const Port_Error &failed) override
    {
        // A path is named as typed ("./fifo"), though it was opened whole.
        Port_Error error = failed;
        if (!port_path_.empty() && port_path_ == error.device && options_.port.find('/') != std::string::npos)
            std::snprintf(error.device, sizeof error.device, "%s", options_.port.c_str());
        open_failure_told_ = true;
        if (finishing_)
            return;
        const bool waits = Waits_For_Port(error);
        if (waits && (ever_opened_ || waiting_told_))
            return;
        const std::string device = error.device[0] ? error.device : options_.port;
        Say(device + ": " + (error.text[0] ? error.text : Port_Error_Kind_Text(error.kind)));
        const std::string remedy = Remedy(error);
        if (!remedy.empty())
            std::fprintf(err_, "%s\n", Plain(remedy).c_str());
        if (waits) {
            Say("waiting for " + options_.port + "; " + Session::Retry_Text());
            waiting_told_ = true;
            return;
        }
        // Told from inside the failed open, while its request still shows:
        // there is nothing to let go, and a Disconnect now would only wait.
        session_.Set_Reconnect(false);
        finishing_ = true;
        result_ = EXIT_PORT;
    }
    void Link_Lost(const std::string &line) override
    {
        lost_ = true;
        if (finishing_)
            return;
        On_Link_Lost(line);
    }
    void Apply_Ended() override
    {
        if (!finishing_)
            On_Apply_Ended();
    }
    void Record_Failed(const std::string &text) override
    {
        Say(text);
        if (!finishing_)
            Finish(EXIT_OUTPUT);
    }

protected:
    virtual void Begin() { session_.Connect_Click(); }
    // The first request after the open: the poll, or (for a command that
    // wants the settings) the settings request, as the window sends it.
    virtual bool Poll_First() const { return true; }
    virtual void On_Status() {}
    virtual void On_Settings() {}
    virtual void On_Tick() {}
    virtual void On_Apply_Ended() {}
    virtual void On_End() {}
    // Whether a port that failed to open is tried again (every
    // RECONNECT_TICKS) rather than ending the command.
    virtual bool Waits_For_Port(const Port_Error &) const { return false; }
    virtual void On_Stop()
    {
        Say("interrupted");
        Finish(EXIT_INTERRUPTED);
    }
    virtual void On_Link_Lost(const std::string &line)
    {
        if (status_seen_) {
            Say(line);
            Finish(EXIT_LINK_LOST);
        } else {
            No_Answer();
        }
    }
    // Standard output failed; error is its errno.
    virtual void On_Output_Failed(int error)
    {
        Say(std::string("cannot write to standard output: ") + std::strerror(error));
        Finish(EXIT_OUTPUT);
    }

    void No_Answer()
    {
        Say(options_.port + ": no answer from the booster");
        Finish(EXIT_NO_ANSWER);
    }
    // A command that waits for the settings: none came in time.
    void No_Settings()
    {
        if (status_seen_)
            Say(options_.port + ": the booster answers polls but not the settings request");
        else
            Say(options_.port + ": no answer from the booster");
        Finish(EXIT_NO_ANSWER);
    }

    // Text for standard error: what came from the command line (the port,
    // the files) and from the system shown with its control bytes escaped,
    // so that each message keeps its own lines.
    std::string Plain(const std::string &text) const
    {
        return Plain_Message(text, {&options_.port, &port_path_, &options_.file, &options_.output});
    }
    void Say(const std::string &text)
    {
        last_said_ = text;
        std::fprintf(err_, "%s: %s\n", PROGRAM, Plain(text).c_str());
    }
    // True when the line reached standard output; else On_Output_Failed
    // has been told (once).
    bool Print(const std::string &line)
    {
        std::fputs((line + "\n").c_str(), out_);
        return Flush();
    }
    bool Flush()
    {
        errno = 0;
        if (std::fflush(out_) == 0 && !std::ferror(out_))
            return true;
        const int error = errno ? errno : EIO;
        if (!output_failed_) {
            output_failed_ = true;
            if (!finishing_)
                On_Output_Failed(error);
        }
        return false;
    }

    // The command has its answer: the link is let go as on Disconnect.
    void Finish(int code)
    {
        if (finishing_)
            return;
        finishing_ = true;
        result_ = code;
        session_.Let_Go();
    }

    // The window's close: the store command, a bounded drain, the port let
    // go. Notes whether that store command reached the port.
    void Close_Now_Hard()
    {
        finishing_ = true;
        close_stored_ = session_.Close();
        closed_ = true;
        On_Closed();
    }
    virtual void On_Closed() {}

    void Timer_Failed()
    {
        Say("the Tick's timer failed");
        result_ = EXIT_SYSTEM;
        Close_Now_Hard();
    }

    void One_Tick()
    {
        session_.Tick();
        if (finishing_) {
            if (++let_go_ticks_ > LET_GO_TICKS)
                Close_Now_Hard();
        } else {
            ++ticks_;
            On_Tick();
        }
    }

    bool Let_Go_Done() const { return session_.Link_Phase() == Session::Phase::DOWN; }

    const Cli_Options &options_;
    Tick_Clock &clock_;
    std::FILE *out_;
    std::FILE *err_;
    const int port_item_;
    const std::string port_path_;
    Session session_;
    // The list settings as the booster last reported them, in or out of
    // their lists; -1 before any came.
    std::array<int, LIST_SETTING_COUNT> reported_{};
    std::string last_said_;
    int result_ = EXIT_OK;
    int ticks_ = 0;
    int let_go_ticks_ = 0;
    bool finishing_ = false;
    bool closed_ = false;
    bool close_when_sent_ = false;
    bool close_stored_ = false;
    bool status_seen_ = false;
    bool ever_opened_ = false;
    bool lost_ = false;
    bool open_failure_told_ = false;
    bool waiting_told_ = false;
    bool clock_failed_ = false;
    bool output_failed_ = false;
};

// ---- status

class Status_Command : public Device_Command {
public:
    using Device_Command::Device_Command;

protected:
    void On_Status() override
    {
        const Reading reading = session_.State().Current_Reading(std::chrono::system_clock::now());
        if (options_.Has(FLAG_CSV)) {
            if (!header_done_)
                std::fputs(Readings_Header().c_str(), out_);
            header_done_ = true;
            std::fputs(Readings_Line(reading).c_str(), out_);
            if (!Flush())
                return;
        } else if (options_.Has(FLAG_JSON)) {
            Json_Line line = Reading_Json(reading);
            line["malformed_status"] = Session::Malformed_Status_Count();
            if (!Print(Line_Of(line)))
                return;
        } else {
            std::string text = Local_Time_Text(reading.time);
            for (int k = 0; k < READING_COUNT; ++k)
                text += std::string("  ") + Readings_Table[k].word + " " + Tenths_Text(reading.values[size_t(k)]) + " " +
                        Readings_Table[k].unit;
            std::string lamps;
            for (int k = 0; k < LAMP_COUNT; ++k)
                if (reading.lamps[size_t(k)])
                    lamps += (lamps.empty() ? "" : ", ") + std::string(Lamps_Table[k].caption);
            if (!Print(text + "  lamps: " + (lamps.empty() ? "none" : lamps)))
                return;
        }
        if (!options_.Has(FLAG_FOLLOW))
            Finish(EXIT_OK);
    }
    void On_Stop() override
    {
        if (options_.Has(FLAG_FOLLOW))
            Finish(EXIT_OK);
        else
            Device_Command::On_Stop();
    }
    void On_Output_Failed(int error) override
    {
        // The reader has what it wanted (| head): as SIGTERM.
        if (options_.Has(FLAG_FOLLOW) && error == EPIPE)
            Finish(EXIT_OK);
        else
            Device_Command::On_Output_Failed(error);
    }

private:
    bool header_done_ = false;
};

// ---- settings get

class Settings_Get_Command : public Device_Command {
public:
    using Device_Command::Device_Command;

protected:
    bool Poll_First() const override { return false; }
    void On_Settings() override
    {
        // A value outside its list has no entry a file could hold: the
        // answer is not the booster's settings, and nothing is written.
        bool valid = true;
        for (int s = 0; s < LIST_SETTING_COUNT; ++s) {
            const int index = reported_[size_t(s)];
            if (Index_In_List(s, index))
                continue;
            valid = false;
            Say(options_.port + ": the booster reported " + std::to_string(index) + " for " +
                Settings_Table[s].title + ", outside its list (0 to " +
                std::to_string(Settings_Table[s].entries.size() - 1) + ")");
        }
        if (!valid) {
            Say("the booster's settings are not valid; nothing was written");
            Finish(EXIT_BAD_ANSWER);
            return;
        }
        if (options_.Has(FLAG_OUTPUT)) {
            const std::string error = session_.Save_Settings_File(options_.output);
            if (!error.empty()) {
                Say(error);
                Finish(EXIT_OUTPUT);
                return;
            }
        } else {
            Settings_File file;
            file.settings = session_.State().Settings();
            file.device_revision = session_.State().Revision_Utf8();
            file.saved = std::chrono::system_clock::now();
            std::fputs(Settings_File_Json(file).c_str(), out_);
            if (!Flush())
                return;
        }
        Finish(EXIT_OK);
    }
    void On_Tick() override
    {
        if (ticks_ > SETTINGS_WAIT_TICKS && !session_.Settings_Read())
            No_Settings();
    }
};

// ---- settings apply

class Settings_Apply_Command : public Device_Command {
public:
    Settings_Apply_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *out, std::FILE *err,
                           const Settings_File &file)
        : Device_Command(options, clock, out, err), file_(file)
    {
    }

protected:
    bool Poll_First() const override { return false; }
    void On_Settings() override
    {
        if (started_)
            return;
        started_ = true;
        for (const Session::Setting_Change &change : session_.Load_Preview(file_.settings)) {
            const int s = change.setting;
            ++changes_;
            const std::string &device = change.now;
            const std::string &wanted = change.wanted;
            if (options_.Has(FLAG_JSON)) {
                Json_Line line;
                line["event"] = "change";
                line["setting"] = Settings_Table[s].key;
                line["title"] = Settings_Table[s].title;
                line["device"] = device;
                line["file"] = wanted;
                Print(Line_Of(line));
            } else {
                Print(std::string(Settings_Table[s].title) + ": " + device + " -> " + wanted);
            }
            if (finishing_)
                return;
        }
        if (changes_ == 0 && !options_.Has(FLAG_JSON))
            Print("No setting changes: the booster already has every one of them.");
        if (finishing_)
            return;
        if (options_.Has(FLAG_DRY_RUN)) {
            last_said_ = "Dry run: " + std::to_string(changes_) + " of the settings differ; nothing was sent.";
            Finish(EXIT_OK);
            return;
        }
        session_.Apply_Settings(file_.settings);
    }
    void On_Apply_Ended() override
    {
        const Apply_Result &result = session_.Last_Apply();
        const std::string message = Apply_Result_Text(result);
        int code = EXIT_OK;
        switch (result.outcome) {
        case Apply_Outcome::APPLIED: code = EXIT_OK; break;
        case Apply_Outcome::NOT_TAKEN: code = EXIT_NOT_TAKEN; break;
        case Apply_Outcome::LINK_LOST:
        case Apply_Outcome::HUNG_UP: code = EXIT_LINK_LOST; break;
        case Apply_Outcome::NO_READ_BACK: code = EXIT_NO_ANSWER; break;
        }
        if (options_.Has(FLAG_JSON)) {
            Json_Line not_taken = Json_Line::array();
            for (int s : result.not_taken) {
                Json_Line entry;
                entry["setting"] = Settings_Table[s].key;
                entry["title"] = Settings_Table[s].title;
                entry["file"] = Setting_Text(s, result.wanted[size_t(s)]);
                entry["device"] = Setting_Text(s, result.device[size_t(s)]);
                not_taken.push_back(entry);
            }
            Print_Result(Result_Line(Outcome_Key(result.outcome), result.changed.size(), result.changes_sent,
                                     result.stored, not_taken, message));
        } else if (code == EXIT_OK) {
            Print(message);
        }
        if (code != EXIT_OK)
            Say(message);
        Finish(code);
    }
    void On_Tick() override
    {
        if (!started_ && ticks_ > SETTINGS_WAIT_TICKS && !session_.Settings_Read())
            No_Settings();
    }
    void On_Link_Lost(const std::string &line) override
    {
        // A load under way says itself how far it came.
        if (!session_.Applying_Settings())
            Device_Command::On_Link_Lost(line);
    }
    void On_Output_Failed(int error) override
    {
        // A load under way is not cut short for its printout: its outcome
        // decides the exit status.
        if (!session_.Applying_Settings())
            Device_Command::On_Output_Failed(error);
    }
    void On_Stop() override
    {
        if (!session_.Applying_Settings()) {
            Device_Command::On_Stop();
            return;
        }
        // As the window's close: the load's changes go out first, so the
        // store that the close sends is not of a mix. On_Closed then says
        // how far it came.
        interrupted_ = true;
        result_ = EXIT_INTERRUPTED;
        if (session_.Close_Requested())
            Close_Now_Hard();
        else
            close_when_sent_ = true;
    }
    void On_Closed() override
    {
        if (!interrupted_)
            return;
        const Apply_Result result = session_.Apply_Progress();
        const bool stored = result.stored || close_stored_;
        const int total = static_cast<int>(result.changed.size());
        std::string message = "Interrupted: " + std::to_string(result.changes_sent) + " of " +
                              std::to_string(total) + " changes went out, and the store command " +
                              (stored ? "did" : "did not") +
                              (stored && result.changes_sent == total
                                   ? "; the settings were not read back, so whether they took is not known."
                                   : ".");
        auto titles = [&](int from, int to) {
            std::string text;
            for (int k = from; k < to; ++k)
                text += (k > from ? ", " : "") + std::string(Settings_Table[result.changed[size_t(k)]].title);
            return text;
        };
        if (result.changes_sent > 0)
            message += "\nSent: " + titles(0, result.changes_sent) + ".";
        if (result.changes_sent < total)
            message += "\nNot sent: " + titles(result.changes_sent, total) + ".";
        Say(message);
        if (options_.Has(FLAG_JSON))
            Print_Result(Result_Line("interrupted", result.changed.size(), result.changes_sent, stored,
                                     Json_Line::array(), message));
    }
    void On_End() override
    {
        // With --json a result comes however the run ended.
        if (options_.Has(FLAG_JSON) && !result_printed_)
            Print_Result(Result_Line(End_Key(result_), changes_, 0, false, Json_Line::array(), last_said_));
    }

private:
    void Print_Result(const Json_Line &line)
    {
        result_printed_ = true;
        Print(Line_Of(line));
    }

    Settings_File file_;
    bool started_ = false;
    bool interrupted_ = false;
    bool result_printed_ = false;
    size_t changes_ = 0;
};

// ---- record

class Record_Command : public Device_Command {
public:
    using Device_Command::Device_Command;

protected:
    void Begin() override
    {
        // The file is made at the first row, so a port or booster that never
        // comes leaves none; a folder that is not there is told at once.
        const std::filesystem::path folder = std::filesystem::path(options_.file).parent_path();
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            Say("Cannot record to " + options_.file + ": there is no folder " + folder.string() +
                ".\nNothing is being recorded.");
            Finish(EXIT_OUTPUT);
            return;
        }
        session_.Start_Recording_At_First_Row(options_.file, Readings_File::Open_Mode::APPEND);
        if (options_.duration_s > 0)
            deadline_ = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(options_.duration_s * 1000));
        session_.Set_Reconnect(true);
        session_.Connect_Click();
    }
    bool Waits_For_Port(const Port_Error &error) const override
    {
        // After a loss every failure is the cable's; at the start a name that
        // can never be the booster's port is told at once.
        return status_seen_ ||
               (error.kind != Port_Error_Kind::NO_PORT && error.kind != Port_Error_Kind::NOT_A_TERMINAL);
    }
    void On_Link_Lost(const std::string &line) override
    {
        if (!status_seen_) {
            No_Answer();
            return;
        }
        Say(line + "; " + Session::Retry_Text());
    }
    void On_Tick() override
    {
        if (options_.duration_s > 0 && std::chrono::steady_clock::now() >= deadline_)
            End();
        else
            Watch_Port();
    }
    void On_Stop() override { End(); }

private:
    void End()
    {
        session_.Stop_Recording();
        Finish(EXIT_OK);
    }
    // While waiting for the port, one that comes back is tried at the next
    // Tick instead of at the end of a wait grown to 5 s, as the window does
    // when the system's port list changes. A stat a Tick costs nothing.
    void Watch_Port()
    {
        if (!session_.Reconnecting()) {
            port_missing_ = false;
            return;
        }
        char named[PATH_MAX];
        const char *path = port_path_.c_str();
        if (port_path_.empty())
            path = Serial_Device_Path(options_.port.c_str(), named, sizeof named) ? named : nullptr;
        const bool present = path != nullptr && Serial_Device_Present(path);
        if (present && port_missing_)
            session_.Ports_Changed(true);
        port_missing_ = !present;
    }

    std::chrono::steady_clock::time_point deadline_;
    bool port_missing_ = false; // seen missing while waiting for it
};

} // namespace

int Run_Device_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *out, std::FILE *err)
{
    if (!clock.Ok()) {
        std::fprintf(err, "%s: no timer or no signal handling from the system\n", PROGRAM);
        return EXIT_SYSTEM;
    }
    switch (options.command) {
    case Cli_Command::STATUS:
        return Status_Command(options, clock, out, err).Run();
    case Cli_Command::SETTINGS_GET:
        return Settings_Get_Command(options, clock, out, err).Run();
    case Cli_Command::SETTINGS_APPLY: {
        // The file is checked whole before the port is touched.
        Settings_File file;
        std::string error;
        if (!Read_Settings_File(options.file, file, error)) {
            const std::string where = error.find(options.file) == std::string::npos ? options.file + ": " : "";
            const std::string message = where + error + " Nothing was sent.";
            std::fprintf(err, "%s: %s\n", PROGRAM, Plain_Message(message, {&options.file}).c_str());
            if (options.Has(FLAG_JSON)) {
                std::fputs((Line_Of(Result_Line(End_Key(EXIT_BAD_FILE), 0, 0, false, Json_Line::array(),
                                                message)) + "\n").c_str(), out);
                std::fflush(out);
            }
            return EXIT_BAD_FILE;
        }
        return Settings_Apply_Command(options, clock, out, err, file).Run();
    }
    case Cli_Command::RECORD:
        return Record_Command(options, clock, out, err).Run();
    case Cli_Command::MQTT:
        return Run_Mqtt_Command(options, clock, err);
    case Cli_Command::PORTS:
        break;
    }
    return EXIT_USAGE;
}
