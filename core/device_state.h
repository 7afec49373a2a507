// What the booster has told us and what the operator sees, as values. It is
// the link's view: it keeps each typed frame, then tells the front end's
// view what to show, by row of the readings, lamps and settings tables, so
// nobody has to read a value back out of a widget.
#pragma once

#include <array>
#include <string>

#include "core/device_settings.h"
#include "core/device_view.h"
#include "core/readings_file.h"
#include "core/readings_table.h"
#include "link/view.h"

static_assert(READING_COUNT == STATUS_PAIR_COUNT, "a status frame holds every reading");

// Told by Device_State of a status frame, a settings frame and an open's
// result, after it keeps the values and before the front end's view is.
class Device_Listener {
public:
    virtual void Status_Came() = 0;
    virtual void Settings_Came() = 0;
    virtual void Open_Came(bool opened) = 0;

protected:
    ~Device_Listener() = default;
};

class Device_State : public Link_View {
public:
    enum class Link_State : uint8_t {
        DOWN,   // never connected, or closed by the operator
        UP,     // "Connected"
        FAILED, // the last connect failed: "Failed to Connect"
        LOST,   // the last link went quiet and was dropped
    };

    explicit Device_State(Device_View *front = nullptr) : front_(front) {}
    void Set_Front(Device_View *front) { front_ = front; }
    void Set_Listener(Device_Listener *listener) { listener_ = listener; }

    // The readings as the device sent them, in Readings_Table's order.
    const std::array<Tenths, READING_COUNT> &Readings() const { return readings_; }
    // "12.5": as every front end shows reading r.
    std::string Reading_Text(int r) const { return Tenths_Text(readings_[size_t(r)]); }
    // Lamps_Table's lamps, in its order.
    const std::array<Lamp_Colour, LAMP_COUNT> &Lamps() const { return lamps_; }
    bool Lamp_Lit(int lamp) const { return lamps_[size_t(lamp)] != CL_BTN_FACE; }
    // A row for the recording: the readings and which lamps are lit.
    Reading Current_Reading(Wall_Time time) const;
    // The twelve settings as shown: the device's, or the operator's since.
    const Device_Settings &Settings() const { return settings_; }
    // The revision as the device sent it, one byte a character (Latin-1).
    const std::string &Revision() const { return revision_; }
    // The same as UTF-8, as files hold text.
    std::string Revision_Utf8() const;
    const std::string &Received() const { return received_; }
    const std::string &Sent() const { return sent_; }
    // Up, or why the last link ended or failed.
    Link_State State() const { return state_; }
    // The status line as the link last set it ("Connected", "Failed to
    // Connect", or empty after a reset).
    const std::string &Status() const { return status_; }

    // The operator chose index in a setting's own control.
    void Operator_Chose(int setting, int index);

    // Link_View: kept, then shown.
    void Enable_Ticks() override;
    void Status_Came(const Status_Report &frame, int32_t received) override;
    void Settings_Came(const Settings_Report &frame) override;
    void Poll_Sent(int32_t sent) override;
    const char *Port_To_Open() override;
    void Open_Status(Open_Outcome outcome) override;
    void Open_Result(bool opened) override;
    void Display_Reset() override;
    void Show_Connect_Caption() override;
    void Show_Disconnect_Caption() override;

private:
    void Show_Setting(int setting, int index);

    Device_View *front_;
    Device_Listener *listener_ = nullptr;
    std::array<Tenths, READING_COUNT> readings_{};
    std::array<Lamp_Colour, LAMP_COUNT> lamps_{};
    Device_Settings settings_ = No_Settings();
    std::string revision_;
    std::string received_ = "0";
    std::string sent_ = "0";
    Link_State state_ = Link_State::DOWN;
    std::string status_;
};
