/*
 * Keeps the latest values the link reports and passes them on to the front end, which may be null:
 * the values are kept either way. A handler stores a value before showing it, so the view gets
 * text made from what is already kept. For a status or settings frame the listener is called once
 * the whole frame is stored and drawn, just before the front end's closing Status_Shown or
 * Settings_Shown.
 */
#include "core/device_state.h"

#include <algorithm>
#include <charconv>

#include "core/port_names.h"
#include "link/link.h"

namespace {

std::string Count_Text(int32_t count)
{
    // The longest int32_t, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    // It writes no terminating null, hence the string is built up to the returned end.
    char text[12];
    const auto end = std::to_chars(text, text + sizeof text, count).ptr;
    return std::string(text, end);
}

Tenths Typed(Wire_Tenths pair) { return {pair.whole, pair.tenths}; }

// The link names the lamps by the status byte's meanings.
bool Lamp_In(const Status_Report &frame, int lamp)
{
    switch (lamp) {
    case 0: return frame.input_low;
    case 1: return frame.current_high;
    default: return frame.enabled;
    }
}
static_assert(LAMP_COUNT == 3, "each lamp has its bit of the status byte");

// Readings_Table's rows that a settings frame also carries.
constexpr int PEAK_CURRENT_READING = 3;
constexpr int AVERAGE_CURRENT_READING = 4;

} // namespace

Reading Device_State::Current_Reading(Wall_Time time) const
{
    Reading reading;
    reading.time = time;
    reading.values = readings_;
    // Red and lime both count as lit; the recording does not keep the colour.
    for (int k = 0; k < LAMP_COUNT; ++k)
        reading.lamps[size_t(k)] = Lamp_Lit(k);
    return reading;
}

std::string Device_State::Revision_Utf8() const
{
    std::string text;
    // Unsigned, because a signed char of 0x80 or more would be negative and pass for ASCII below.
    for (unsigned char c : revision_) {
        if (c < 0x80) {
            text += char(c);
        } else {
            // Two bytes are enough for Latin-1: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
            // 0x29).
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

void Device_State::Operator_Chose(int setting, int index)
{
    // A row outside the table is ignored, while an index outside the row's entries is kept as -1.
    // Nothing is sent or shown from here.
    if (setting >= 0 && setting < SETTING_COUNT)
        settings_[size_t(setting)] = Index_In_List(setting, index) ? index : -1;
}

void Device_State::Enable_Ticks()
{
    if (front_)
        front_->Enable_Ticks();
}

void Device_State::Status_Came(const Status_Report &frame, int32_t received)
{
    received_ = Count_Text(received);
    if (front_)
        front_->Show_Received(received_.c_str());
    for (int k = 0; k < LAMP_COUNT; ++k) {
        // The off colour is the same for each lamp, as Lamp_Lit tells lit from dark by comparing
        // with CL_BTN_FACE.
        const Lamp_Colour lit = Lamps_Table[k].warning ? CL_RED : CL_LIME;
        lamps_[size_t(k)] = Lamp_In(frame, k) ? lit : CL_BTN_FACE;
        if (front_)
            front_->Show_Lamp(k, lamps_[size_t(k)]);
    }
    for (int r = 0; r < READING_COUNT; ++r) {
        readings_[size_t(r)] = Typed(frame.pairs[r]);
        if (front_)
            front_->Show_Reading(r, Reading_Text(r).c_str());
    }
    // By now the lamps and readings all come from this frame, so a listener calling
    // Current_Reading gets no mix of two frames.
    if (listener_)
        listener_->Status_Came();
    if (front_)
        front_->Status_Shown();
}

void Device_State::Show_Setting(int setting, int index)
{
    if (front_)
        front_->Show_Setting(setting, index);
}

void Device_State::Settings_Came(const Settings_Report &frame)
{
    // A list's control shows no entry for an index past its end.
    for (int s = 0; s < LIST_SETTING_COUNT; ++s) {
        Operator_Chose(s, frame.indexes[s]);
        // The view gets the index as it came, not the kept one: 26 for the current limit, whose
        // entries end at 25, is kept as -1 but shown as 26.
        Show_Setting(s, frame.indexes[s]);
    }
    for (int bit = 0; bit < SWITCH_COUNT; ++bit) {
        settings_[size_t(FIRST_SWITCH_SETTING + bit)] = frame.switches[bit] ? 1 : 0;
        Show_Setting(FIRST_SWITCH_SETTING + bit, frame.switches[bit] ? 1 : 0);
    }
    settings_[FUSE_TYPE_SETTING] = frame.fuse_slow ? 1 : 0;
    Show_Setting(FUSE_TYPE_SETTING, frame.fuse_slow ? 1 : 0);

    // Status frames carry these two readings as well; whichever frame came last sets them.
    readings_[PEAK_CURRENT_READING] = Typed(frame.peak);
    readings_[AVERAGE_CURRENT_READING] = Typed(frame.average);
    revision_ = frame.revision;
    if (front_) {
        front_->Show_Reading(PEAK_CURRENT_READING, Reading_Text(PEAK_CURRENT_READING).c_str());
        front_->Show_Reading(AVERAGE_CURRENT_READING, Reading_Text(AVERAGE_CURRENT_READING).c_str());
        front_->Show_Revision(revision_.c_str());
    }
    if (listener_)
        listener_->Settings_Came();
    if (front_)
        front_->Settings_Shown();
}

void Device_State::Poll_Sent(int32_t sent)
{
    sent_ = Count_Text(sent);
    if (front_)
        front_->Show_Sent(sent_.c_str());
}

const char *Device_State::Port_To_Open()
{
    // Without a front end the item is -1 and the result nullptr, so the last branch below can use
    // front_ unchecked.
    const int item = front_ ? front_->Port_Item() : -1;
    // The first ten items open their Port_Names entry, whatever the box
    // shows; the front end names the ports listed after them.
    return item < 0                  ? nullptr
           : item < PORT_NAME_COUNT ? Port_Names[item]
                                    : front_->Port_Name(item);
}

void Device_State::Open_Status(Open_Outcome outcome)
{
    status_ = outcome == Open_Outcome::CONNECTED ? "Connected" : "Failed to Connect";
    // A failed open leaves a link that is UP as it is, though the status text changes. Success
    // does not set UP here; Show_Disconnect_Caption does.
    if (outcome == Open_Outcome::FAILED && state_ != Link_State::UP)
        state_ = Link_State::FAILED;
    if (front_)
        front_->Show_Status_Line(status_.c_str());
}

void Device_State::Open_Result(bool opened)
{
    if (listener_)
        listener_->Open_Came(opened);
    if (front_)
        front_->Open_Result(opened);
}

void Device_State::Display_Reset()
{
    // Settings, revision and both counts outlast a reset; only readings, lamps and the status line
    // are cleared. FAILED stays too, since only UP changes below, and that choice reads the link's
    // conn_state as it is during this call.
    readings_.fill({});
    lamps_.fill(CL_BTN_FACE);
    // A reset ends a link: after the close's wait when the operator closed
    // it, otherwise because the device went quiet.
    if (state_ == Link_State::UP)
        state_ = Link.conn_state == LINK_CLOSE_WAIT ? Link_State::DOWN : Link_State::LOST;
    status_.clear();
    if (front_)
        front_->Display_Reset();
}

void Device_State::Show_Connect_Caption()
{
    if (front_)
        front_->Show_Connect_Caption();
}

void Device_State::Show_Disconnect_Caption()
{
    // The caption offers to disconnect once a link is up, so this call is what marks it UP, front
    // end or not.
    state_ = Link_State::UP;
    if (front_)
        front_->Show_Disconnect_Caption();
}
