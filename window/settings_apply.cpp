#include "settings_apply.h"

#include "link/protocol.h"

namespace {

void Send_Read_Settings()
{
    const uint8_t letter = CMD_READ_SETTINGS;
    Send_Frame(&letter, 1);
}

} // namespace

void Settings_Apply::Start(const Device_Settings &wanted, const Device_Settings &now)
{
    result = Apply_Result{};
    result.wanted = wanted;
    for (int s = 0; s < SETTING_COUNT; ++s)
        if (wanted[s] != now[s])
            result.changed.push_back(s);
    phase = Phase::SENDING;
    ticks_left = 0;
    read_backs = 0;
}

bool Settings_Apply::Finish(Apply_Outcome outcome)
{
    result.outcome = outcome;
    phase = Phase::IDLE;
    return true;
}

bool Settings_Apply::Tick(bool link_up)
{
    if (phase == Phase::IDLE)
        return false;
    if (!link_up)
        return Finish(Apply_Outcome::LINK_LOST);

    switch (phase) {
    case Phase::SENDING:
        // One command a Tick: a device that reads a frame at a time is
        // never handed a burst it could drop.
        if (result.changes_sent < static_cast<int>(result.changed.size())) {
            const int setting = result.changed[result.changes_sent];
            Send_Setting(setting, result.wanted[setting]);
            ++result.changes_sent;
        } else {
            Send_Store();
            result.stored = true;
            phase = Phase::STORING;
            ticks_left = APPLY_STORE_TICKS;
        }
        break;
    case Phase::STORING:
        if (--ticks_left == 0) {
            Send_Read_Settings();
            ++read_backs;
            phase = Phase::READING_BACK;
            ticks_left = APPLY_READ_BACK_TICKS;
        }
        break;
    case Phase::READING_BACK:
        if (--ticks_left == 0) {
            if (read_backs >= APPLY_READ_BACK_TRIES)
                return Finish(Apply_Outcome::NO_READ_BACK);
            Send_Read_Settings();
            ++read_backs;
            ticks_left = APPLY_READ_BACK_TICKS;
        }
        break;
    case Phase::IDLE:
        break;
    }
    return false;
}

bool Settings_Apply::Settings_Shown(const Device_Settings &device)
{
    // Only an answer to our own 'R' counts; one to the connect's read
    // arriving while the commands go out says nothing about them.
    if (phase != Phase::READING_BACK)
        return false;
    result.device = device;
    for (int s = 0; s < SETTING_COUNT; ++s)
        if (device[s] != result.wanted[s])
            result.not_taken.push_back(s);
    return Finish(result.not_taken.empty() ? Apply_Outcome::APPLIED : Apply_Outcome::NOT_TAKEN);
}
