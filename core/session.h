// The program's operations apart from its widgets: the Tick, the operator's
// actions as frames, connect and close, a settings load, reconnecting, the
// recording and the trend's readings. A front end shows Device_State and
// calls these; what only a front end can do comes back through
// Session_Events. One Session drives the one device link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/device_state.h"
#include "core/readings_file.h"
#include "core/settings_apply.h"
#include "core/trend_store.h"
#include "core/device_view.h"
#include "platform/port_error.h"

constexpr int TICK_INTERVAL_MS = 50;
// Ticks before the first try to connect again while reconnecting; each try
// that fails doubles the wait, up to RECONNECT_TICKS.
constexpr int RECONNECT_FIRST_TICKS = 500 / TICK_INTERVAL_MS;
constexpr int RECONNECT_TICKS = 5000 / TICK_INTERVAL_MS;
constexpr int RECONNECT_MAX_S = RECONNECT_TICKS * TICK_INTERVAL_MS / 1000;
// While the link is up and the booster's settings have not come, they are
// asked for again this often: one lost answer must not leave them unknown.
constexpr int SETTINGS_RETRY_TICKS = 2000 / TICK_INTERVAL_MS;
// Longest wait at close for the store command to leave the port.
constexpr int SHUTDOWN_DRAIN_MS = 1000;
// Longest wait in one Tick for a written 'X' to leave the port's driver.
constexpr int EXIT_DRAIN_MS = 20;

// Hands the device link the serial channel: its port operations and bytes.
void Bind_Link_To_Channel();
// hook(context) runs on a serial channel's thread whenever bytes have come
// from the line or the line hung up, from the next open on; it may only wake
// the Tick's thread, which then calls Session::Take_Arrived. Only while no
// port is open.
void Tell_Link_Arrivals(void (*hook)(void *context), void *context);

// What the session asks of a front end, from inside a Tick or a call of the
// link's: none of these may wait on a person.
class Session_Events {
public:
    virtual ~Session_Events() = default;
    // Run the Tick every TICK_INTERVAL_MS, or stop it: nothing can happen
    // until the next operator action (the link's Enable_Ticks also starts it).
    virtual void Start_Ticks() = 0;
    virtual void Stop_Ticks() = 0;
    // The Ticks Quiet_Ticks() last foresaw are quiet no more (the operator
    // connected, disconnected or started a load): the next Tick comes at
    // its usual time.
    virtual void Quiet_Ended() {}
    // A close that waited for a load's changes may go ahead now.
    virtual void Close_Now() {}
    // After "Failed to Connect": why (Remedy() says what to do).
    virtual void Open_Failed(const Port_Error &error) { (void)error; }
    // The link ended without the operator closing it:
    // "Link lost at HH:MM:SS: no status from the booster for 5 s" (or "the
    // port hung up", "the port was unplugged").
    virtual void Link_Lost(const std::string &line) { (void)line; }
    // Reconnecting began (Connect's button now reads Disconnect, which ends
    // the tries) or ended.
    virtual void Reconnect_Changed(bool waiting) { (void)waiting; }
    // A load ended; Apply_Message() and Last_Apply() say how.
    virtual void Apply_Ended() {}
    // A recording started, wrote a row or stopped.
    virtual void Record_Changed() {}
    // A recording stopped or did not start: text says why.
    virtual void Record_Failed(const std::string &text) { (void)text; }
    // A status frame's readings went into the trend.
    virtual void Readings_Added() {}
    // Whether Save and Load can run may have changed.
    virtual void Menu_Changed() {}
};

// The operator's controls, by the numbers the layout gives them.
struct Operator_Button {
    const char *name;
    int number; // BitBtnN
    uint8_t item;
    bool up; // Send_Item_Up, else Send_Item_Down
};
// BitBtn3..BitBtn11; BitBtn1 connects and BitBtn2 stores.
extern const Operator_Button Operator_Buttons[9];
constexpr int CONNECT_BUTTON = 1;
constexpr int STORE_BUTTON = 2;
// BitBtnN's number N by its name; 0 for none.
int Button_Number(const char *name);

class Session : private Device_Listener {
public:
    // view: the front end's view, which Device_State tells what to show.
    Session(Device_View *view, Session_Events &events);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Makes Device_State the link's view and resets the link.
    void Start();
    const Device_State &State() const { return state_; }
    Device_State &State() { return state_; }

    // One 50 ms Tick: the link's, then a load's step, a close that waited,
    // reconnecting; then the Tick stops when nothing is left to time.
    void Tick();
    bool Closing() const { return closing_; }
    // Between Ticks: the link acts on the frames that have come as the next
    // Tick would (the same values shown, nothing sent), so that a front end
    // that passes readings on need not wait for the Tick.
    void Take_Arrived();
    // How many of the coming Ticks can only count down, while nothing comes
    // from the line (Tell_Link_Arrivals) and Quiet_Ended is not told: a
    // front end may sleep through them and pass them when it next wakes,
    // before anything else. 0 when the next Tick may act.
    int Quiet_Ticks() const;
    void Pass_Quiet_Ticks(int ticks);

    // ---- the operator's actions: each puts exactly its frame on the line.
    void Connect_Click();                      // BitBtn1
    void Store_Click();                        // BitBtn2, ComboBox2's double click
    void Button_Click(int number);             // BitBtn3..BitBtn11
    // A setting's own control changed, by its row of Settings_Table: a
    // list's entry (none, -1, goes out as 0xFF), a check box's 0 or 1, the
    // radio group's choice (0 sends down, any other up).
    void Setting_Changed(int setting, int index);
    // The operator chose index in a setting's control (any way, before its
    // change handler runs): Device_State keeps it.
    void Operator_Chose(int setting, int index) { state_.Operator_Chose(setting, index); }

    // ---- a front end that reads nothing after its 'X' (the command line)
    // lets the port go as soon as the 'X' has left it, rather than after
    // the link's close wait. The frames on the line stay the same.
    void Set_Close_When_Exit_Sent(bool on) { close_when_exit_sent_ = on; }
    // The same front end need not lose its first poll to the open: the
    // poll goes again at the Tick after the open, the settings request at
    // the one after that.
    void Set_Poll_At_Open(bool on) { poll_at_open_ = on; }
    // Nor need it wait APPLY_STORE_TICKS before a load's read-back: the
    // 'R' goes as soon as the store has left the port.
    void Set_Read_Back_When_Stored(bool on) { apply_.Set_Read_Back_When_Stored(on); }

    // The operator's Disconnect, and no more tries: whatever the link was
    // doing it ends with its 'X' and the port let go, and Link_Phase()
    // comes to DOWN.
    void Let_Go();

    // ---- close. False while a load's changes are going out: the close
    // waits for them (Close_Now follows), and true then.
    bool Close_Requested();
    bool Close_Waits_For_Load() const { return close_after_load_ && !closing_; }
    // No Tick after this; the store command, a bounded drain, the port let
    // go. True when the store command left the port.
    bool Close();
    // Lets the port go, whatever the link was doing; nothing when it is closed.
    static void Release_Port();

    // ---- the link.
    // Connected, and no disconnect asked for.
    static bool Link_Up();
    // Where the link is, in one value for every front end: what the link's
    // flags and the reconnect wait say together.
    enum class Phase : uint8_t {
        DOWN,         // no port held and no try waiting
        OPENING,      // Connect pressed, the booster not answering yet
        UP,           // connected
        CLOSING,      // the 'X' and the close wait, or a port still let go
        RECONNECTING, // down, the next try waiting (Reconnect_Seconds_Left)
    };
    Phase Link_Phase() const;
    // While reconnecting, whole seconds until the next try (at least 1).
    int Reconnect_Seconds_Left() const;
    // How the tries after a lost link go, for whoever tells it:
    // "trying again, at most 5 s apart".
    static std::string Retry_Text();

    // Asks the booster for its settings again with the link's next poll, as
    // the connect asks: a front end that changes one setting at a time
    // confirms it by what comes back.
    static void Read_Settings_Again();
    // A settings frame has come since the link came up.
    bool Settings_Read() const { return settings_read_; }
    // Up, and the booster's settings not yet read: what the setting
    // controls show may not be what the booster holds.
    bool Settings_Unknown() const { return Link_Up() && !settings_read_; }
    // Status frames shown but kept out of the readings (not well formed).
    static uint32_t Malformed_Status_Count();
    // The status frame being shown is whole, and so a reading.
    static bool Status_Whole();
    // The device file of the open connection ("" when unknown).
    const std::string &Open_Device() const { return open_device_; }

    // Help → About: the program, the booster's revision once read, the
    // port as its list shows it (shown_port) with the device behind it
    // where the name does not already say it, the line settings.
    std::string About(const std::string &version, const std::string &shown_port);

    // ---- settings to and from files.
    bool Can_Save_Settings() const;
    bool Can_Load_Settings() const;
    // Why Load can or cannot run now, for its tooltip.
    std::string Load_State_Text() const;
    // What loading wanted would change, setting by setting in the table's
    // order: its row, what it shows now ("(not read)" while the booster's
    // settings are unknown, and then every setting is listed) and from wanted.
    struct Setting_Change {
        int setting;
        std::string now;
        std::string wanted;
    };
    std::vector<Setting_Change> Load_Preview(const Device_Settings &wanted) const;
    // "" on success, else what went wrong; an existing file is kept.
    std::string Save_Settings_File(const std::string &path) const;
    // Starts putting wanted onto the device at the Tick's pace.
    void Apply_Settings(const Device_Settings &wanted);
    bool Applying_Settings() const { return apply_.Running(); }
    // What the last load came to; empty while one runs.
    const std::string &Apply_Message() const { return apply_message_; }
    const Apply_Result &Last_Apply() const { return apply_.Result(); }
    // How far the load under way has come by the port's count now.
    Apply_Result Apply_Progress() const { return apply_.Progress(); }

    // ---- reconnecting: while on, a link that the operator asked for and
    // that is down is tried again, first after RECONNECT_FIRST_TICKS Ticks,
    // then twice as long after each failed try up to RECONNECT_TICKS, until
    // the operator presses Disconnect.
    void Set_Reconnect(bool on);
    bool Reconnect() const { return reconnect_; }
    // Ticks until the next try; -1 when none is waiting.
    int Reconnect_Ticks_Left() const { return reconnect_ticks_; }
    bool Reconnecting() const { return reconnect_ticks_ >= 0; }
    // The system's port list changed; chosen_present: the chosen port is
    // there. A waiting try then comes at the next Tick.
    void Ports_Changed(bool chosen_present);

    // ---- readings.
    // Opens a CSV recording; false, with Record_Failed told why, if not.
    bool Start_Recording(const std::string &path, Readings_File::Open_Mode mode);
    // The same at the next status frame, so that waiting for a port or a
    // booster that never comes leaves no file behind; Record_Failed then
    // tells if it cannot start.
    void Start_Recording_At_First_Row(const std::string &path, Readings_File::Open_Mode mode);
    void Stop_Recording();
    bool Recording() const { return readings_.Recording(); }
    const Readings_File &Readings() const { return readings_; }
    // Why the last recording stopped or did not start; empty if it did not fail.
    const std::string &Record_Message() const { return record_message_; }
    // The last hour of readings.
    Trend_Store &Trend() { return trend_; }
    const Trend_Store &Trend() const { return trend_; }

private:
    // Holding the port, or on the way to it or from it.
    static bool Link_Busy();
    // Device_State tells these before it passes the call on.
    void Status_Came() override;
    void Settings_Came() override;
    void Open_Came(bool opened) override;
    void Apply_Finished();
    void Reconnect_Step();
    void Settings_Retry_Step();
    void Hurry_Close_Step();
    void Stop_Reconnecting();
    void Record_Problem(const std::string &text);

    Session_Events &events_;
    Device_State state_;
    bool closing_ = false;
    bool close_when_exit_sent_ = false;
    bool poll_at_open_ = false;
    bool close_after_load_ = false;
    bool settings_read_ = false;
    // The operator wants the link up: Connect pressed, Disconnect not since.
    bool keep_connected_ = false;
    bool reconnect_ = false;
    int reconnect_ticks_ = -1;
    // The wait before the next try, growing while tries fail.
    int reconnect_wait_ = RECONNECT_FIRST_TICKS;
    int settings_wait_ = 0;
    // What the menu's state was when the front end was last told; -1 at first.
    int menu_told_ = -1;
    std::string open_device_;
    // The system knew the device by its name when it opened (wine does not
    // know a pseudo-terminal mapped as a COM port).
    bool open_device_named_ = false;
    Settings_Apply apply_;
    std::string apply_message_;
    Readings_File readings_;
    std::string record_pending_path_; // Start_Recording_At_First_Row's, until that row
    Readings_File::Open_Mode record_pending_mode_ = Readings_File::Open_Mode::APPEND;
    std::string record_message_;
    Trend_Store trend_;
};
