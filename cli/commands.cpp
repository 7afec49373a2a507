#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "core/outcome_text.h"
#include "core/session.h"
#include "core/settings_file.h"
#include "link/link.h"
#include "link/port.h"
#include "link/tick.h"
#include "platform/port_list.h"
#include "platform/tick_clock.h"

namespace {

const char PROGRAM[] = "doririvi-cli";
// How long a command waits for the booster's settings after the connect.
constexpr int SETTINGS_WAIT_TICKS = 6000 / TICK_INTERVAL_MS;
// How long the disconnect may take before the port is simply closed.
constexpr int LET_GO_TICKS = 3000 / TICK_INTERVAL_MS;

const char *const READING_KEYS[READING_COUNT] = {"input_voltage_V", "output_voltage_V", "output_current_A",
                                                 "peak_current_A", "average_current_A"};
const char *const READING_WORDS[READING_COUNT] = {"input", "output", "current", "peak", "average"};
const char *const READING_UNITS[READING_COUNT] = {"V", "V", "A", "A", "A"};
const char *const LAMP_KEYS[LAMP_COUNT] = {"in_low_lamp", "hi_current_lamp", "enabled_lamp"};
const char *const LAMP_WORDS[LAMP_COUNT] = {"IN LOW", "HI CURRENT", "ENABLED"};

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

// The link's port item for --port: one of Port_Names, else the item after
// them, which names the device through Port_Name.
int Port_Item_Of(const std::string &port)
{
    for (int k = 0; k < PORT_NAME_COUNT; ++k) {
        const std::string name = Port_Names[k];
        if (name.size() == port.size() &&
            std::equal(name.begin(), name.end(), port.begin(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) ==
                                                   std::toupper(static_cast<unsigned char>(b)); }))
            return k;
    }
    return PORT_NAME_COUNT;
}

// The session's front end for one command: the link's view and the
// session's events, and the loop that drives them.
class Device_Command : public Link_View, public Session_Events {
public:
    Device_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *out, std::FILE *err)
        : options_(options), clock_(clock), out_(out), err_(err), port_item_(Port_Item_Of(options.port)),
          port_path_(port_item_ < PORT_NAME_COUNT ? std::string() : Named_Port_Path(options.port)),
          session_(this, *this)
    {
    }
    ~Device_Command() override = default;

    int Run()
    {
        session_.Start();
        Begin();
        for (;;) {
            if (closed_ || (finishing_ && Let_Go_Done()))
                break;
            if (!finishing_ && !clock_.Running() && !session_.Reconnecting() && !Link_Busy()) {
                // Nothing can happen any more without a new request.
                Say("the link ended");
                Finish(status_seen_ ? EXIT_LINK_LOST : EXIT_NO_ANSWER);
                continue;
            }
            switch (clock_.Wait()) {
            case Tick_Clock::Wake::TICK:
                session_.Tick();
                if (finishing_) {
                    if (++let_go_ticks_ > LET_GO_TICKS)
                        Close_Now_Hard();
                } else {
                    ++ticks_;
                    On_Tick();
                }
                break;
            case Tick_Clock::Wake::STOP:
                if (finishing_)
                    Close_Now_Hard(); // asked twice: no more waiting
                else
                    On_Stop();
                break;
            case Tick_Clock::Wake::FAILED:
                Say("the Tick's timer failed");
                result_ = EXIT_SYSTEM;
                Close_Now_Hard();
                break;
            }
        }
        Link_Port.close();
        return result_;
    }

    // ---- Link_View: the values live in Device_State; the port is ours.
    void Enable_Ticks() override { Start_Ticks(); }
    void Set_Label_Caption(int, const char *) override {}
    void Set_Edit_Text(int, const char *) override {}
    void Set_Lamp_Colour(int, Lamp_Colour) override {}
    int Combo_Item_Index(int combo) override { return combo == COMBO_PORT ? port_item_ : -1; }
    void Set_Combo_Item_Index(int, int) override {}
    void Set_Check(int, bool) override {}
    void Set_Radio_Item_Index(int) override {}
    void Settings_Shown() override
    {
        if (!finishing_)
            On_Settings();
    }
    void Status_Shown() override
    {
        status_seen_ = true;
        if (!finishing_)
            On_Status();
    }
    void Display_Reset() override {}
    void Show_Connect_Caption() override {}
    void Show_Disconnect_Caption() override {}
    const char *Port_Name(int item_index) override
    {
        return item_index == PORT_NAME_COUNT && !port_path_.empty() ? port_path_.c_str() : nullptr;
    }
    void Open_Result(bool opened) override
    {
        if (opened && lost_ && !finishing_)
            Say("connected to " + options_.port + " again");
        if (opened)
            ever_opened_ = true;
    }

    // ---- Session_Events
    void Start_Ticks() override
    {
        if (!clock_.Running())
            clock_.Start(TICK_INTERVAL_MS);
    }
    void Stop_Ticks() override { clock_.Stop(); }
    void Close_Now() override
    {
        if (close_when_sent_)
            Close_Now_Hard();
    }
    void Open_Failed(const Port_Error &error) override
    {
        if (finishing_ || (ever_opened_ && Keeps_Trying()))
            return;
        const std::string device = error.device[0] ? error.device : options_.port;
        std::fprintf(err_, "%s: %s: %s\n", PROGRAM, device.c_str(),
                     error.text[0] ? error.text : Port_Error_Kind_Text(error.kind));
        const std::string remedy = Remedy(error);
        if (!remedy.empty())
            std::fprintf(err_, "%s\n", remedy.c_str());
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
    virtual void On_Status() {}
    virtual void On_Settings() {}
    virtual void On_Tick() {}
    virtual void On_Apply_Ended() {}
    virtual bool Keeps_Trying() const { return false; }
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

    void No_Answer()
    {
        Say(options_.port + ": no answer from the booster");
        Finish(EXIT_NO_ANSWER);
    }

    void Say(const std::string &text) { std::fprintf(err_, "%s: %s\n", PROGRAM, text.c_str()); }
    void Print(const std::string &line)
    {
        std::fprintf(out_, "%s\n", line.c_str());
        std::fflush(out_);
    }

    // The command has its answer: the link is let go as on Disconnect.
    void Finish(int code)
    {
        if (finishing_)
            return;
        finishing_ = true;
        result_ = code;
        session_.Set_Reconnect(false);
        if (session_.Reconnecting() || ((Link.connected || Link.connect_pending) && !Link.disconnect_pending))
            session_.Connect_Click();
    }

    // The window's close: the store command, a bounded drain, the port let go.
    void Close_Now_Hard()
    {
        finishing_ = true;
        session_.Close();
        closed_ = true;
    }

    bool Link_Busy() const
    {
        return Link.connected || Link.connect_pending || Link.disconnect_pending || Link.port_open ||
               Link.conn_state == LINK_SEND_EXIT || Link.conn_state == LINK_CLOSE_WAIT;
    }
    bool Let_Go_Done() const { return !Link_Busy() && !session_.Reconnecting(); }

    const Cli_Options &options_;
    Tick_Clock &clock_;
    std::FILE *out_;
    std::FILE *err_;
    const int port_item_;
    const std::string port_path_;
    Session session_;
    int result_ = EXIT_OK;
    int ticks_ = 0;
    int let_go_ticks_ = 0;
    bool finishing_ = false;
    bool closed_ = false;
    bool close_when_sent_ = false;
    bool status_seen_ = false;
    bool ever_opened_ = false;
    bool lost_ = false;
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
            std::fflush(out_);
        } else if (options_.Has(FLAG_JSON)) {
            Json_Line line;
            line["time"] = Iso_Local_Time(reading.time);
            for (int k = 0; k < READING_COUNT; ++k)
                line[READING_KEYS[k]] = std::strtod(reading.values[size_t(k)].c_str(), nullptr);
            for (int k = 0; k < LAMP_COUNT; ++k)
                line[LAMP_KEYS[k]] = reading.lamps[size_t(k)];
            Print(Line_Of(line));
        } else {
            std::string text = Local_Time_Text(reading.time);
            for (int k = 0; k < READING_COUNT; ++k)
                text += std::string("  ") + READING_WORDS[k] + " " + reading.values[size_t(k)] + " " + READING_UNITS[k];
            std::string lamps;
            for (int k = 0; k < LAMP_COUNT; ++k)
                if (reading.lamps[size_t(k)])
                    lamps += (lamps.empty() ? "" : ", ") + std::string(LAMP_WORDS[k]);
            Print(text + "  lamps: " + (lamps.empty() ? "none" : lamps));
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

private:
    bool header_done_ = false;
};

// ---- settings get

class Settings_Get_Command : public Device_Command {
public:
    using Device_Command::Device_Command;

protected:
    void On_Settings() override
    {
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
            std::fflush(out_);
        }
        Finish(EXIT_OK);
    }
    void On_Tick() override
    {
        if (ticks_ > SETTINGS_WAIT_TICKS && !session_.Settings_Read())
            No_Answer();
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
    void On_Settings() override
    {
        if (started_)
            return;
        started_ = true;
        const Device_Settings &now = session_.State().Settings();
        int changes = 0;
        for (int s = 0; s < SETTING_COUNT; ++s) {
            if (now[size_t(s)] == file_.settings[size_t(s)])
                continue;
            ++changes;
            const std::string device = Setting_Text(s, now[size_t(s)]);
            const std::string wanted = Setting_Text(s, file_.settings[size_t(s)]);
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
        }
        if (changes == 0 && !options_.Has(FLAG_JSON))
            Print("No setting changes: the booster already has every one of them.");
        if (options_.Has(FLAG_DRY_RUN)) {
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
            Json_Line line;
            line["event"] = "result";
            line["outcome"] = Outcome_Key(result.outcome);
            line["changed"] = result.changed.size();
            line["sent"] = result.changes_sent;
            line["stored"] = result.stored;
            Json_Line not_taken = Json_Line::array();
            for (int s : result.not_taken) {
                Json_Line entry;
                entry["setting"] = Settings_Table[s].key;
                entry["title"] = Settings_Table[s].title;
                entry["file"] = Setting_Text(s, result.wanted[size_t(s)]);
                entry["device"] = Setting_Text(s, result.device[size_t(s)]);
                not_taken.push_back(entry);
            }
            line["not_taken"] = not_taken;
            line["message"] = message;
            Print(Line_Of(line));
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
            No_Answer();
    }
    void On_Link_Lost(const std::string &line) override
    {
        // A load under way says itself how far it came.
        if (!session_.Applying_Settings())
            Device_Command::On_Link_Lost(line);
    }
    void On_Stop() override
    {
        if (!session_.Applying_Settings()) {
            Device_Command::On_Stop();
            return;
        }
        // As the window's close: the load's changes go out first, so the
        // store that the close sends is not of a mix.
        Say("interrupted");
        result_ = EXIT_INTERRUPTED;
        if (session_.Close_Requested())
            Close_Now_Hard();
        else
            close_when_sent_ = true;
    }

private:
    Settings_File file_;
    bool started_ = false;
};

// ---- record

class Record_Command : public Device_Command {
public:
    using Device_Command::Device_Command;

protected:
    void Begin() override
    {
        if (!session_.Start_Recording(options_.file, Readings_File::Open_Mode::APPEND)) {
            if (!finishing_) {
                Say(session_.Record_Message());
                Finish(EXIT_OUTPUT);
            }
            return;
        }
        if (options_.duration_s > 0)
            deadline_ = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(options_.duration_s * 1000));
        session_.Set_Reconnect(true);
        session_.Connect_Click();
    }
    bool Keeps_Trying() const override { return status_seen_; }
    void On_Link_Lost(const std::string &line) override
    {
        if (!status_seen_) {
            No_Answer();
            return;
        }
        Say(line + "; trying again every " + std::to_string(RECONNECT_TICKS * TICK_INTERVAL_MS / 1000) + " s");
    }
    void On_Tick() override
    {
        if (options_.duration_s > 0 && std::chrono::steady_clock::now() >= deadline_)
            End();
    }
    void On_Stop() override { End(); }

private:
    void End()
    {
        session_.Stop_Recording();
        Finish(EXIT_OK);
    }

    std::chrono::steady_clock::time_point deadline_;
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
            std::fprintf(err, "%s: %s%s Nothing was sent.\n", PROGRAM, where.c_str(), error.c_str());
            return EXIT_BAD_FILE;
        }
        return Settings_Apply_Command(options, clock, out, err, file).Run();
    }
    case Cli_Command::RECORD:
        return Record_Command(options, clock, out, err).Run();
    case Cli_Command::PORTS:
        break;
    }
    return EXIT_USAGE;
}
