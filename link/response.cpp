#include "link/response.h"

#include "link/link.h"
#include "link/facts.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "link/view.h"

#include <algorithm>
#include <charconv>

const char *Int_To_Text(int32_t value, char (&buf)[12])
{
    auto end = std::to_chars(buf, buf + sizeof buf - 1, value).ptr;
    *end = '\0';
    return buf;
}

// A tenths pair as the device sends it: tenths byte first, then whole units.
static Wire_Tenths Pair_At(const uint8_t *pair) { return {pair[1], pair[0]}; }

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
    const int32_t shown_count = rxd_count;
    ++rxd_count;
    Timer_Start(TIMER_WATCHDOG, WATCHDOG_TICKS);
    Link.connected = 1;
    Link.connect_pending = 0;
    Link.status_well_formed = Well_Formed_Status(f);
    if (!Link.status_well_formed)
        ++Link_Drops.malformed_status;

    Status_Report frame{};
    const uint8_t status = f[POS_STATUS];
    frame.enabled = status & STATUS_ENABLED;
    frame.current_high = status & STATUS_HI_CURRENT;
    frame.input_low = !(status & STATUS_INPUT_OK);
    const int pair_at[STATUS_PAIR_COUNT] = {POS_B_INPUT_VOLTAGE, POS_B_OUTPUT_VOLTAGE, POS_B_OUTPUT_CURRENT,
                                            POS_B_PEAK_CURRENT, POS_B_AVERAGE_CURRENT};
    for (int k = 0; k < STATUS_PAIR_COUNT; ++k)
        frame.pairs[k] = Pair_At(f + pair_at[k]);
    frame.well_formed = Link.status_well_formed;
    View->Status_Came(frame, shown_count);
}

static void Settings_Steps(const uint8_t *f)
{
    Settings_Report frame{};
    for (int i = 0; i < SETTING_LIST_COUNT; ++i)
        frame.indexes[i] = f[POS_U_INDICES + i];

    const uint8_t switches = f[POS_U_SWITCHES];
    for (int bit = 0; bit < SWITCH_COUNT; ++bit)
        frame.switches[bit] = switches & (1u << bit);
    frame.fuse_slow = switches & SWITCH_BIT_FUSE_SLOW;

    frame.peak = Pair_At(f + POS_U_PEAK_CURRENT);
    frame.average = Pair_At(f + POS_U_AVERAGE_CURRENT);

    // The text ends at its first zero byte or at FRAME_END, whichever is first.
    const int room = std::min(REVISION_LENGTH, Link.rx_len - 1 - POS_U_REVISION);
    for (int i = 0; i < room && f[POS_U_REVISION + i]; ++i)
        frame.revision[i] = static_cast<char>(f[POS_U_REVISION + i]);
    View->Settings_Came(frame);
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
