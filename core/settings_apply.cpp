#include "core/settings_apply.h"

#include <algorithm>

#include "link/port.h"
#include "link/protocol.h"

namespace {

uint64_t Queued() { return Link_Port.progress().queued; }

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
    changes_queued = 0;
    frame_ends.clear();
    hung_up = false;
}

void Settings_Apply::Note_Frame(uint64_t before)
{
    const uint64_t after = Queued();
    frame_ends.push_back(after > before ? after : UINT64_MAX);
}

// Only what the port has written counts as gone out: a frame queued on a
// port whose device has gone never reaches it.
void Settings_Apply::Count_Taken()
{
    hung_up = Link_Port.progress().hung_up;
    result = Progress();
}

Apply_Result Settings_Apply::Progress() const
{
    Apply_Result now = result;
    const uint64_t port_took = Link_Port.progress().taken;
    const int total = static_cast<int>(now.changed.size());
    int taken = 0;
    while (taken < static_cast<int>(frame_ends.size()) && frame_ends[taken] <= port_took)
        ++taken;
    now.changes_sent = std::min(taken, total);
    now.stored = taken > total;
    return now;
}

bool Settings_Apply::Store_Left_Port() const
{
    const size_t store = result.changed.size();
    return store < frame_ends.size() && frame_ends[store] <= Link_Port.progress().taken && Link_Port.drain(0) > 0;
}

bool Settings_Apply::Finish(Apply_Outcome outcome)
{
    Count_Taken();
    result.outcome = outcome;
    phase = Phase::IDLE;
    return true;
}

bool Settings_Apply::Tick(bool link_up)
{
    if (phase == Phase::IDLE)
        return false;
    // A hung-up port takes nothing more: no use waiting for the watchdog.
    Count_Taken();
    if (hung_up)
        return Finish(Apply_Outcome::HUNG_UP);
    if (!link_up)
        return Finish(Apply_Outcome::LINK_LOST);

    const uint64_t before = Queued();
    switch (phase) {
    case Phase::SENDING:
        // One command a Tick: a device that reads a frame at a time is
        // never handed a burst it could drop.
        if (changes_queued < static_cast<int>(result.changed.size())) {
            const int setting = result.changed[changes_queued];
            Send_Setting(setting, result.wanted[setting]);
            Note_Frame(before);
            ++changes_queued;
        } else {
            Send_Store();
            Note_Frame(before);
            phase = Phase::STORING;
            ticks_left = APPLY_STORE_TICKS;
        }
        break;
    case Phase::STORING:
        // A store the port refused is read back after the window's wait all
        // the same: the 'U' then says what the device holds.
        if (--ticks_left == 0 || (read_back_when_stored && Store_Left_Port())) {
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
