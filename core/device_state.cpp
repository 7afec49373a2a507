#include "core/device_state.h"

#include <algorithm>

#include "link/facts.h"
#include "link/link.h"

namespace {

// CheckBox1..4 and 6, in the order of the settings after the lists.
constexpr int CHECK_BOXES[] = {1, 2, 3, 4, 6};
constexpr int FIRST_SETTING_COMBO = 2; // ComboBox2 is the first list
constexpr int FUSE_TYPE = SETTING_COUNT - 1;

} // namespace

Reading Device_State::Current_Reading(Wall_Time time) const
{
    Reading reading;
    reading.time = time;
    reading.values = readings_;
    for (int k = 0; k < LAMP_COUNT; ++k)
        reading.lamps[size_t(k)] = lamps_[size_t(k)] != CL_BTN_FACE;
    return reading;
}

std::string Device_State::Revision_Utf8() const
{
    std::string text;
    for (unsigned char c : revision_) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

void Device_State::Operator_Chose(int setting, int index)
{
    if (setting >= 0 && setting < SETTING_COUNT)
        settings_[size_t(setting)] = Index_In_List(setting, index) ? index : -1;
}

void Device_State::Enable_Ticks()
{
    if (front_)
        front_->Enable_Ticks();
}

void Device_State::Set_Label_Caption(int label, const char *text)
{
    switch (label) {
    case LABEL_SERIAL_STATUS: status_ = text; break;
    case LABEL_RXD: received_ = text; break;
    case LABEL_TXD: sent_ = text; break;
    case LABEL_REVISION: revision_ = text; break;
    default: break;
    }
    if (front_)
        front_->Set_Label_Caption(label, text);
}

void Device_State::Set_Edit_Text(int edit, const char *text)
{
    if (edit >= 1 && edit <= READING_COUNT)
        readings_[size_t(edit - 1)] = text;
    if (front_)
        front_->Set_Edit_Text(edit, text);
}

void Device_State::Set_Lamp_Colour(int panel, Lamp_Colour colour)
{
    if (panel >= 2 && panel < 2 + LAMP_COUNT)
        lamps_[size_t(panel - 2)] = colour;
    if (front_)
        front_->Set_Lamp_Colour(panel, colour);
}

int Device_State::Combo_Item_Index(int combo) { return front_ ? front_->Combo_Item_Index(combo) : -1; }

void Device_State::Set_Combo_Item_Index(int combo, int index)
{
    // ComboBox1, the port, is the operator's alone.
    if (combo >= FIRST_SETTING_COMBO && combo < FIRST_SETTING_COMBO + LIST_SETTING_COUNT)
        Operator_Chose(combo - FIRST_SETTING_COMBO, index);
    if (front_)
        front_->Set_Combo_Item_Index(combo, index);
}

void Device_State::Set_Check(int box, bool checked)
{
    const auto at = std::find(std::begin(CHECK_BOXES), std::end(CHECK_BOXES), box);
    if (at != std::end(CHECK_BOXES))
        settings_[size_t(LIST_SETTING_COUNT + (at - std::begin(CHECK_BOXES)))] = checked ? 1 : 0;
    if (front_)
        front_->Set_Check(box, checked);
}

void Device_State::Set_Radio_Item_Index(int index)
{
    // As a radio group shows it: past either end, the end.
    settings_[FUSE_TYPE] = std::clamp(index, -1, 1);
    if (front_)
        front_->Set_Radio_Item_Index(index);
}

void Device_State::Settings_Shown()
{
    if (listener_)
        listener_->Settings_Came();
    if (front_)
        front_->Settings_Shown();
}

void Device_State::Status_Shown()
{
    if (listener_)
        listener_->Status_Came();
    if (front_)
        front_->Status_Shown();
}

void Device_State::Display_Reset()
{
    readings_.fill("0.0");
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
    // Straight after an open that failed (with or without a port to open).
    if (state_ != Link_State::UP && !Link.connected && status_ == "Failed to Connect")
        state_ = Link_State::FAILED;
    if (front_)
        front_->Show_Connect_Caption();
}

void Device_State::Show_Disconnect_Caption()
{
    state_ = Link_State::UP;
    if (front_)
        front_->Show_Disconnect_Caption();
}

const char *Device_State::Port_Name(int item_index) { return front_ ? front_->Port_Name(item_index) : nullptr; }

void Device_State::Open_Result(bool opened)
{
    if (listener_)
        listener_->Open_Came(opened);
    if (front_)
        front_->Open_Result(opened);
}
