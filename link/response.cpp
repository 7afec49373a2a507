#include "link/response.h"

#include "link/link.h"
#include "link/facts.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "link/view.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

const char *Int_To_Text(int32_t value, char (&buf)[12])
{
    auto end = std::to_chars(buf, buf + sizeof buf - 1, value).ptr;
    *end = '\0';
    return buf;
}

// A tenths pair as the device sends it: tenths byte first, then whole units.
static void Show_Tenths(int edit, const uint8_t *pair)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d.%d", pair[1], pair[0]);
    View->Set_Edit_Text(edit, text);
}

static Lamp_Colour Lamp(bool lit, Lamp_Colour colour) { return lit ? colour : CL_BTN_FACE; }

static bool Well_Formed_Status(const uint8_t *f)
{
    if (Link.rx_len != STATUS_FRAME_LENGTH || f[STATUS_FRAME_LENGTH - 1] != FRAME_END)
        return false;
    for (int pos : {POS_B_INPUT_VOLTAGE, POS_B_OUTPUT_VOLTAGE, POS_B_OUTPUT_CURRENT, POS_B_PEAK_CURRENT,
                    POS_B_AVERAGE_CURRENT})
        if (f[pos] > 9)
            return false;
    return true;
}

static void Status_Steps(const uint8_t *f)
{
    // Leftovers read after a close are no sign of a live device.
    if (!Link.port_open) {
        ++Link_Drops.stale_status;
        return;
    }
    char count[12];
    View->Set_Label_Caption(LABEL_RXD, Int_To_Text(rxd_count, count));
    ++rxd_count;
    Timer_Start(TIMER_WATCHDOG, WATCHDOG_TICKS);
    Link.connected = 1;
    Link.connect_pending = 0;
    Link.status_well_formed = Well_Formed_Status(f);
    if (!Link.status_well_formed)
        ++Link_Drops.malformed_status;

    const uint8_t status = f[POS_STATUS];
    View->Set_Lamp_Colour(PANEL_ENABLED, Lamp(status & STATUS_ENABLED, CL_LIME));
    View->Set_Lamp_Colour(PANEL_HI_CURRENT, Lamp(status & STATUS_HI_CURRENT, CL_RED));
    View->Set_Lamp_Colour(PANEL_IN_LOW, Lamp(!(status & STATUS_INPUT_OK), CL_RED));

    Show_Tenths(EDIT_INPUT_VOLTAGE, f + POS_B_INPUT_VOLTAGE);
    Show_Tenths(EDIT_OUTPUT_VOLTAGE, f + POS_B_OUTPUT_VOLTAGE);
    Show_Tenths(EDIT_OUTPUT_CURRENT, f + POS_B_OUTPUT_CURRENT);
    Show_Tenths(EDIT_PEAK_CURRENT, f + POS_B_PEAK_CURRENT);
    Show_Tenths(EDIT_AVERAGE_CURRENT, f + POS_B_AVERAGE_CURRENT);
    View->Status_Shown();
}

static void Settings_Steps(const uint8_t *f)
{
    for (int i = 0; i < SETTING_LIST_COUNT; ++i)
        View->Set_Combo_Item_Index(COMBO_FIRST_SETTING + i, f[POS_U_INDICES + i]);

    const uint8_t switches = f[POS_U_SWITCHES];
    for (int bit = 0; bit < SWITCH_COUNT; ++bit)
        View->Set_Check(Switch_Check_Boxes[bit], switches & (1u << bit));
    View->Set_Radio_Item_Index(switches & SWITCH_BIT_FUSE_SLOW ? 1 : 0);

    Show_Tenths(EDIT_PEAK_CURRENT, f + POS_U_PEAK_CURRENT);
    Show_Tenths(EDIT_AVERAGE_CURRENT, f + POS_U_AVERAGE_CURRENT);

    // The text ends at its first zero byte or at FRAME_END, whichever is first.
    char revision[REVISION_LENGTH + 1] = {};
    const int room = std::min(REVISION_LENGTH, Link.rx_len - 1 - POS_U_REVISION);
    for (int i = 0; i < room && f[POS_U_REVISION + i]; ++i)
        revision[i] = static_cast<char>(f[POS_U_REVISION + i]);
    View->Set_Label_Caption(LABEL_REVISION, revision);
    View->Settings_Shown();
}

void Handle_Response()
{
    // Fields are read at fixed positions of the frame as received, so a
    // frame too short for its fields would show what earlier frames left
    // in rx_frame: it is dropped whole.
    const uint8_t letter = Link.rx_len > POS_COMMAND + 1 ? Link.rx_frame[POS_COMMAND] : 0;
    switch (letter) {
    case RSP_STATUS:
        if (Link.rx_len >= MIN_STATUS_FRAME)
            Status_Steps(Link.rx_frame);
        else
            ++Link_Drops.short_frames;
        break;
    case RSP_SETTINGS:
        if (Link.rx_len >= MIN_SETTINGS_FRAME)
            Settings_Steps(Link.rx_frame);
        else
            ++Link_Drops.short_frames;
        break;
    default:
        ++Link_Drops.unknown_frames;
        break;
    }
    Link.rx_len = 0;
    Link.rx_complete = 0;
}
