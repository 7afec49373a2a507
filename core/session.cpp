#include "core/session.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <system_error>
#include <string_view>
#include <utility>

#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"
#include "core/local_time.h"
#include "core/menu_texts.h"
#include "core/outcome_text.h"
#include "core/settings_file.h"
#include "link/link.h"
#include "link/port.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "platform/serial_port.h"

void Bind_Link_To_Channel()
{
    Link_Port = {
        Comm_Open,
        Comm_Close,
        Comm_Drain,
        Tx_Put_Bytes,
        [](uint8_t &byte) -> int32_t {
            if (!Rx_Get_Byte())
                return 0;
            byte = Channel.last_byte;
            return 1;
        },
        []() -> Link_Port_Progress {
            return {Channel.tx_queued, Channel.tx_taken.load(std::memory_order_acquire),
                    Channel.hung_up.load(std::memory_order_acquire) != 0};
        },
    };
}

void Tell_Link_Arrivals(void (*hook)(void *context), void *context) { Comm_On_Arrival(hook, context); }

const Operator_Button Operator_Buttons[9] = {
    {"BitBtn3", 3, ITEM_RESET_STATS, false},       {"BitBtn4", 4, ITEM_CAL_V_IN, true},
    {"BitBtn5", 5, ITEM_CAL_V_IN, false},          {"BitBtn6", 6, ITEM_CAL_V_OUT, true},
    {"BitBtn8", 8, ITEM_CAL_V_OUT, false},         {"BitBtn7", 7, ITEM_CAL_I_OUT, true},
    {"BitBtn9", 9, ITEM_CAL_I_OUT, false},         {"BitBtn10", 10, ITEM_OUTPUT_VOLTAGE, true},
    {"BitBtn11", 11, ITEM_OUTPUT_VOLTAGE, false},
};

int Button_Number(const char *name)
{
    const std::string_view wanted = name;
    if (wanted == "BitBtn1")
        return CONNECT_BUTTON;
    if (wanted == "BitBtn2")
        return STORE_BUTTON;
    for (const Operator_Button &button : Operator_Buttons)
        if (wanted == button.name)
            return button.number;
    return 0;
}

namespace {

// The device file behind the port the link has just opened.
std::string Device_Of_Open_Port(Link_View &view)
{
    const char *name = view.Port_To_Open();
    char path[PATH_MAX];
    return name && Serial_Device_Path(name, path, sizeof path) ? std::string(path) : std::string();
}

// The device, unless shown already names it: as itself, as its last part
// ("COM3" of a Windows device path) or in brackets at its end ("USB Serial Port (COM7)").
std::string Device_Beside(const std::string &shown, const std::string &device)
{
    const size_t cut = device.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? device : device.substr(cut + 1);
    auto same = [](const std::string &a, const std::string &b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    const std::string in_brackets = "(" + last + ")";
    const bool named = same(shown, device) || same(shown, last) ||
                       (shown.size() >= in_brackets.size() &&
                        same(shown.substr(shown.size() - in_brackets.size()), in_brackets));
    return named ? std::string() : device;
}

} // namespace

std::string Session::About(const std::string &version, const std::string &shown_port)
{
    const std::string revision = Link_Up() && settings_read_ ? state_.Revision_Utf8() : std::string();
    return About_Text(version, revision, shown_port, Device_Beside(shown_port, Device_Of_Open_Port(state_)),
                      Malformed_Status_Count());
}

Session::Session(Device_View *view, Session_Events &events) : events_(events), state_(view)
{
    state_.Set_Listener(this);
}

Session::~Session()
{
    if (View == &state_)
        View = nullptr;
}

void Session::Start()
{
    View = &state_;
    Link_Reset();
}

bool Session::Link_Up() { return Link.connected && !Link.disconnect_pending; }

bool Session::Link_Busy()
{
    return Link.connected || Link.connect_pending || Link.disconnect_pending || Link.port_open ||
           Link.conn_state == LINK_SEND_EXIT || Link.conn_state == LINK_CLOSE_WAIT;
}

Session::Phase Session::Link_Phase() const
{
    if (Link_Up())
        return Phase::UP;
    if (Link.connect_pending && !Link.disconnect_pending)
        return Phase::OPENING;
    if (closing_ || Link_Busy())
        return Phase::CLOSING;
    return Reconnecting() ? Phase::RECONNECTING : Phase::DOWN;
}

int Session::Reconnect_Seconds_Left() const
{
    if (!Reconnecting())
        return 0;
    constexpr int TICKS_PER_SECOND = 1000 / TICK_INTERVAL_MS;
    return std::max(1, (reconnect_ticks_ + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND);
}

std::string Session::Retry_Text()
{
    return "trying again, at most " + std::to_string(RECONNECT_MAX_S) + " s apart";
}

// ---- the Tick

void Session::Tick()
{
    if (closing_)
        return;
    // Up, and no close of the operator's under way: a close now is a loss.
    const bool up = Link_Up() && Link.conn_state != LINK_SEND_EXIT && Link.conn_state != LINK_CLOSE_WAIT;
    Hurry_Close_Step();
    Link_Tick();
    if (up && !Link.connected) {
        // Only a device the system named at the open can be missed now.
        const bool unplugged = open_device_named_ && !Serial_Device_Present(open_device_.c_str());
        const std::string when = Local_Time_Text(std::chrono::system_clock::now()).substr(11, 8);
        const bool hung_up = Link_Port.progress().hung_up;
        events_.Link_Lost("Link lost at " + when + ": " +
                          (unplugged  ? std::string("the port was unplugged")
                           : hung_up ? std::string("the port hung up")
                                     : "no status from the booster for " +
                                           std::to_string(WATCHDOG_TICKS * TICK_INTERVAL_MS / 1000) + " s"));
    }
    if (!Link.connected)
        settings_read_ = false;
    Settings_Retry_Step();
    if (apply_.Tick(Link_Up()))
        Apply_Finished();
    if (close_after_load_ && !apply_.Sending_Changes()) {
        events_.Close_Now();
        return;
    }
    Reconnect_Step();
    // Asked at every Tick, told only on a change: the front ends would
    // otherwise rebuild the menu's state twenty times a second.
    const int menu = (Link_Up() ? 1 : 0) | (settings_read_ ? 2 : 0) | (apply_.Running() ? 4 : 0);
    if (menu != menu_told_) {
        menu_told_ = menu;
        events_.Menu_Changed();
    }
    // Nothing can happen until the next click: no wake-ups meanwhile.
    if (Link_Can_Sleep() && !apply_.Running() && reconnect_ticks_ < 0)
        events_.Stop_Ticks();
}

void Session::Take_Arrived()
{
    if (!closing_)
        Link_Take_Arrived();
}

int Session::Quiet_Ticks() const
{
    // Loads, reconnect waits, the settings' retry and a close that waits
    // count Ticks of their own: none of them is foreseen.
    if (closing_ || close_after_load_ || apply_.Running() || reconnect_ticks_ >= 0 || Settings_Unknown())
        return 0;
    return static_cast<int>(Link_Quiet_Ticks());
}

void Session::Pass_Quiet_Ticks(int ticks)
{
    if (ticks > 0 && !closing_)
        Link_Pass_Quiet_Ticks(static_cast<uint32_t>(ticks));
}

// ---- the operator's actions

// The close wait runs out at this Tick once the 'X' is written and drained
// (or the port is gone): nothing is read after it.
void Session::Hurry_Close_Step()
{
    if (!close_when_exit_sent_ || Link.conn_state != LINK_CLOSE_WAIT || !Timer_Running(TIMER_PACE))
        return;
    const Link_Port_Progress progress = Link_Port.progress();
    if (progress.taken >= progress.queued && Link_Port.drain(EXIT_DRAIN_MS) != 0)
        Timer_Start(TIMER_PACE, 1);
}

// The connect's read goes out with the first poll; a lost answer to it is
// asked for again, as the connect asks, at the next poll.
void Session::Settings_Retry_Step()
{
    if (!Settings_Unknown()) {
        settings_wait_ = 0;
        return;
    }
    if (++settings_wait_ < SETTINGS_RETRY_TICKS)
        return;
    settings_wait_ = 0;
    read_settings_pending = 1;
}

std::vector<Session::Setting_Change> Session::Load_Preview(const Device_Settings &wanted) const
{
    std::vector<Setting_Change> changes;
    const Device_Settings &now = state_.Settings();
    for (int s = 0; s < SETTING_COUNT; ++s)
        if (!settings_read_ || now[size_t(s)] != wanted[size_t(s)])
            changes.push_back({s, settings_read_ ? Setting_Text(s, now[size_t(s)]) : std::string("(not read)"),
                               Setting_Text(s, wanted[size_t(s)])});
    return changes;
}

void Session::Read_Settings_Again() { read_settings_pending = 1; }

uint32_t Session::Malformed_Status_Count() { return Link_Drops.malformed_status; }

bool Session::Status_Whole() { return Link.status_well_formed != 0; }

void Session::Connect_Click()
{
    // While a try waits the button reads Disconnect: the operator ends the
    // tries, and no link is there to close.
    if (reconnect_ticks_ >= 0) {
        keep_connected_ = false;
        Stop_Reconnecting();
        return;
    }
    const bool asleep = Link_Can_Sleep();
    keep_connected_ = !(Link.connect_pending || Link.connected);
    reconnect_wait_ = RECONNECT_FIRST_TICKS;
    Link_Connect_Click();
    if (asleep && !closing_)
        events_.Start_Ticks();
    events_.Quiet_Ended();
}

void Session::Let_Go()
{
    Set_Reconnect(false);
    const Phase phase = Link_Phase();
    if (phase == Phase::UP || phase == Phase::OPENING)
        Connect_Click();
}

void Session::Store_Click() { Send_Store(); }

void Session::Button_Click(int number)
{
    for (const Operator_Button &button : Operator_Buttons)
        if (button.number == number) {
            if (button.up)
                Send_Item_Up(button.item);
            else
                Send_Item_Down(button.item);
        }
}

void Session::Setting_Changed(int setting, int index)
{
    if (setting < 0 || setting >= SETTING_COUNT)
        return;
    // Only the low byte of a list's index travels: no selection (-1) goes
    // out as 0xFF. Only 0 of a switch sends down: none chosen sends up.
    if (Settings_Table[setting].kind == Setting_Kind::LIST)
        Send_Setting(setting, index);
    else
        Send_Setting(setting, index == 0 ? 0 : 1);
}

// ---- close

bool Session::Close_Requested()
{
    // The close stores what the device holds: in the middle of a load that
    // would be a mix of the file and the old settings. The load's remaining
    // changes go first, one a Tick, and the close follows them.
    if (apply_.Sending_Changes()) {
        close_after_load_ = true;
        return false;
    }
    return true;
}

bool Session::Close()
{
    // No Tick from here on: one that ran after the close could act on a
    // pending connect and open the port again.
    closing_ = true;
    events_.Stop_Ticks();
    // The store command must reach the device before the port goes: wait
    // (bounded) until it is written and drained, then end both workers.
    const uint64_t queued = Link_Port.progress().queued;
    Send_Store();
    Link_Port.drain(SHUTDOWN_DRAIN_MS);
    const Link_Port_Progress after = Link_Port.progress();
    Link_Port.close();
    return after.queued > queued && after.taken >= after.queued;
}

void Session::Release_Port() { Link_Port.close(); }

// ---- what the link tells

void Session::Status_Came()
{
    // Shown as it came, but a reading only when whole.
    if (!Status_Whole())
        return;
    const Reading reading = state_.Current_Reading(std::chrono::system_clock::now());
    Trend_Point point{Steady_Ms(), {}};
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        point.values[size_t(s)] = static_cast<float>(reading.values[size_t(Trended_Reading(s))].Value());
    trend_.Add(point);
    events_.Readings_Added();
    if (!record_pending_path_.empty() && !Start_Recording(std::exchange(record_pending_path_, {}), record_pending_mode_))
        return;
    if (!readings_.Recording())
        return;
    std::string error;
    if (readings_.Write(reading, error)) {
        events_.Record_Changed();
        return;
    }
    Record_Problem("Recording stopped after " + std::to_string(readings_.Rows()) + " rows.\n" + error);
}

void Session::Settings_Came()
{
    settings_read_ = true;
    if (apply_.Settings_Shown(state_.Settings()))
        Apply_Finished();
    events_.Menu_Changed();
}

void Session::Open_Came(bool opened)
{
    if (opened) {
        reconnect_wait_ = RECONNECT_FIRST_TICKS;
        if (poll_at_open_ && Link.conn_state == LINK_READ_SETTINGS) {
            // The poll of this Tick went out before the open and was lost.
            Link.conn_state = LINK_IDLE;
            read_settings_pending = 1;
            Timer_Start(TIMER_PACE, 1);
        }
        open_device_ = Device_Of_Open_Port(state_);
        open_device_named_ = !open_device_.empty() && Serial_Device_Present(open_device_.c_str());
        return;
    }
    const Port_Error error = Comm_Last_Error();
    if (error.kind != Port_Error_Kind::NONE)
        events_.Open_Failed(error);
}

// ---- settings files

bool Session::Can_Save_Settings() const { return Link_Up() && settings_read_ && !apply_.Running(); }

// Only once the device's settings are known can a load show what it changes.
bool Session::Can_Load_Settings() const { return Link_Up() && settings_read_ && !apply_.Running(); }

std::string Session::Load_State_Text() const
{
    return !Link_Up()        ? "Connect to the booster first."
           : apply_.Running() ? "A load is under way."
           : !settings_read_  ? "Waiting for the booster to send its settings."
                              : "Load settings from a file onto the booster.";
}

std::string Session::Save_Settings_File(const std::string &path) const
{
    Settings_File file;
    file.settings = state_.Settings();
    file.device_revision = state_.Revision_Utf8();
    file.saved = std::chrono::system_clock::now();
    std::string error;
    Write_Settings_File(path, file, error);
    return error;
}

void Session::Apply_Settings(const Device_Settings &wanted)
{
    Device_Settings now;
    // Before the device has reported, nothing is known: send every setting.
    now.fill(-1);
    if (settings_read_)
        now = state_.Settings();
    apply_.Start(wanted, now);
    apply_message_.clear();
    events_.Menu_Changed();
    events_.Quiet_Ended();
}

void Session::Apply_Finished()
{
    apply_message_ = Apply_Result_Text(apply_.Result());
    events_.Menu_Changed();
    events_.Apply_Ended();
}

// ---- reconnecting

void Session::Set_Reconnect(bool on)
{
    reconnect_ = on;
    if (!on)
        Stop_Reconnecting();
}

void Session::Reconnect_Step()
{
    // A read-settings step may be left over from a failed open: it is no
    // link; a disconnect under way is.
    const bool down = !Link_Busy();
    // Off, a link that goes down stays down until the next Connect.
    if (down && !reconnect_)
        keep_connected_ = false;
    if (!keep_connected_ || !down) {
        if (reconnect_ticks_ >= 0)
            Stop_Reconnecting();
        return;
    }
    if (reconnect_ticks_ < 0) {
        // The try's port opens at the Tick after the one that asks for it.
        reconnect_ticks_ = reconnect_wait_ - 1;
        reconnect_wait_ = std::min(2 * reconnect_wait_, RECONNECT_TICKS);
        state_.Show_Disconnect_Caption();
        events_.Reconnect_Changed(true);
        return;
    }
    if (--reconnect_ticks_ > 0)
        return;
    // The click's own flags: the next Tick opens the port and reads the settings.
    reconnect_ticks_ = -1;
    Link_Connect_Click();
}

void Session::Stop_Reconnecting()
{
    if (reconnect_ticks_ < 0)
        return;
    reconnect_ticks_ = -1;
    state_.Show_Connect_Caption();
    events_.Reconnect_Changed(false);
}

// A cable came or went: when the chosen port may be back, try it at the
// next Tick rather than at the end of the wait.
void Session::Ports_Changed(bool chosen_present)
{
    if (reconnect_ticks_ > 1 && chosen_present)
        reconnect_ticks_ = 1;
}

// ---- recording

bool Session::Start_Recording(const std::string &path, Readings_File::Open_Mode mode)
{
    std::string error;
    const bool started = readings_.Start(path, mode, error);
    if (started) {
        record_message_.clear();
        events_.Record_Changed();
    } else {
        Record_Problem(error + "\nNothing is being recorded.");
    }
    return started;
}

void Session::Start_Recording_At_First_Row(const std::string &path, Readings_File::Open_Mode mode)
{
    record_pending_path_ = path;
    record_pending_mode_ = mode;
}

void Session::Stop_Recording()
{
    record_pending_path_.clear();
    readings_.Stop();
    events_.Record_Changed();
}

void Session::Record_Problem(const std::string &text)
{
    record_message_ = text;
    events_.Record_Changed();
    events_.Record_Failed(text);
}
