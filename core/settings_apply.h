// Puts a set of settings onto the device at the Tick's pace: one command per
// changed setting, one a Tick, then the store command, then a read-back
// ('R') whose 'U' answer is compared with what was wanted.
#pragma once

#include <cstdint>
#include <vector>

#include "core/device_settings.h"

// Ticks between 'W' and 'R', so that the device has stored before it reads.
constexpr uint32_t APPLY_STORE_TICKS = 4;
// Ticks to wait for the 'U' answer to one 'R', and how many 'R' to send.
constexpr uint32_t APPLY_READ_BACK_TICKS = 20;
constexpr int APPLY_READ_BACK_TRIES = 3;

enum class Apply_Outcome : uint8_t {
    APPLIED,      // every setting read back as wanted
    NOT_TAKEN,    // the device reports other values for some
    LINK_LOST,    // the link went down before the read-back
    NO_READ_BACK, // no 'U' came back
    HUNG_UP,      // the port's far end went away
};

struct Apply_Result {
    Apply_Outcome outcome = Apply_Outcome::APPLIED;
    std::vector<int> changed;   // settings to send, in the order sent
    int changes_sent = 0;       // how many of them, in order, the port took
    bool stored = false;        // the port took 'W' behind all of them
    std::vector<int> not_taken; // settings read back unlike wanted
    Device_Settings wanted{};
    Device_Settings device{};   // as read back
};

class Settings_Apply {
public:
    // A front end that sends nothing else meanwhile (the command line)
    // reads back as soon as the store has left the port, rather than
    // APPLY_STORE_TICKS after it. The frames stay the same.
    void Set_Read_Back_When_Stored(bool on) { read_back_when_stored = on; }
    // Sends nothing yet: the first command goes in the next Tick.
    void Start(const Device_Settings &wanted, const Device_Settings &now);
    bool Running() const { return phase != Phase::IDLE; }
    // Some changed setting is still to be queued.
    bool Sending_Changes() const
    {
        return phase == Phase::SENDING && changes_queued < static_cast<int>(result.changed.size());
    }

    // One Tick, after the link's; link_up false stops the run. True when
    // the run ended in this Tick.
    bool Tick(bool link_up);
    // A settings frame has been shown, device as the window now shows it.
    // True when that ended the run.
    bool Settings_Shown(const Device_Settings &device);

    const Apply_Result &Result() const { return result; }
    // How far a run has come by the port's count now, for one that a close
    // cut short: the changes the port took, and whether its 'W' did.
    Apply_Result Progress() const;

private:
    enum class Phase : uint8_t { IDLE, SENDING, STORING, READING_BACK };

    bool Finish(Apply_Outcome outcome);
    // After a frame was sent when the stream stood at before: notes where
    // it ends.
    void Note_Frame(uint64_t before);
    void Count_Taken();
    // The store command is written and the port has drained it.
    bool Store_Left_Port() const;

    Phase phase = Phase::IDLE;
    Apply_Result result;
    uint32_t ticks_left = 0;
    int read_backs = 0;
    int changes_queued = 0;
    // Where each queued change, then 'W', ends in the port's stream; a frame
    // the port refused never ends.
    std::vector<uint64_t> frame_ends;
    bool hung_up = false;
    bool read_back_when_stored = false;
};
