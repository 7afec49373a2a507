// What the booster has told us and what the operator sees, as values. It is
// the link's view: it keeps each value, then passes the call on to the front
// end's view unchanged, so a front end sees exactly the calls it did before
// and nobody has to read a value back out of a widget.
#pragma once

#include <array>
#include <string>

#include "core/device_settings.h"
#include "core/readings_file.h"
#include "link/view.h"

constexpr int READING_COUNT = 5; // Edit1..Edit5
constexpr int LAMP_COUNT = 3;    // Panel2..Panel4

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

    explicit Device_State(Link_View *front = nullptr) : front_(front) {}
    void Set_Front(Link_View *front) { front_ = front; }
    void Set_Listener(Device_Listener *listener) { listener_ = listener; }

    // The readings as the device sent them ("12.5"), Edit1..Edit5.
    const std::array<std::string, READING_COUNT> &Readings() const { return readings_; }
    // IN LOW, HI CURRENT, ENABLED: Panel2..Panel4.
    const std::array<Lamp_Colour, LAMP_COUNT> &Lamps() const { return lamps_; }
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
    // The status line as the link last wrote it ("Connected", "Failed to
    // Connect", or empty after a reset).
    const std::string &Status() const { return status_; }

    // The operator chose index in a setting's own control.
    void Operator_Chose(int setting, int index);

    // Link_View: kept, then passed on.
    void Enable_Ticks() override;
    void Set_Label_Caption(int label, const char *text) override;
    void Set_Edit_Text(int edit, const char *text) override;
    void Set_Lamp_Colour(int panel, Lamp_Colour colour) override;
    int Combo_Item_Index(int combo) override;
    void Set_Combo_Item_Index(int combo, int index) override;
    void Set_Check(int box, bool checked) override;
    void Set_Radio_Item_Index(int index) override;
    void Settings_Shown() override;
    void Status_Shown() override;
    void Display_Reset() override;
    void Show_Connect_Caption() override;
    void Show_Disconnect_Caption() override;
    const char *Port_Name(int item_index) override;
    void Open_Result(bool opened) override;

private:
    Link_View *front_;
    Device_Listener *listener_ = nullptr;
    std::array<std::string, READING_COUNT> readings_{"0.0", "0.0", "0.0", "0.0", "0.0"};
    std::array<Lamp_Colour, LAMP_COUNT> lamps_{CL_BTN_FACE, CL_BTN_FACE, CL_BTN_FACE};
    Device_Settings settings_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::string revision_;
    std::string received_ = "0";
    std::string sent_ = "0";
    Link_State state_ = Link_State::DOWN;
    std::string status_;
};
