/*
 * Simulates the far end of the serial link: a supply with a soft start, an input cut-off and an
 * electronic fuse. Step invents a supply voltage and a load, and Update turns them into readings,
 * the enable and trip state and the statistics. Handle_Request changes the settings or answers
 * with a frame built from what the last Update left behind. Voltages and currents are kept as
 * whole tenths (138 is 13.8 V); only the random walks in Step use volts and amperes.
 */
#include "sim/device.h"

#include "link/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Calibration shifts a reading that is there; an output that is off stays 0.
int Calibrated(int value, int offset)
{
    if (value <= 0)
        return 0;
    // Floored after the shift as well: a reading of 3 with an offset of -5 gives 0, not -2.
    return std::max(0, value + offset);
}

} // namespace

Sim_Settings Default_Settings()
{
    Sim_Settings s{};
    s.index[0] = 15; // 20.0 A
    s.index[1] = 3;  // 11.0 V
    s.index[2] = 2;  // 11.5 V
    s.index[3] = 0;  // 12.0 V
    s.index[4] = 1;  // 10 min
    s.index[5] = 4;  // 500 ms
    // soft start, low alarm and slow blow on
    s.switches = (1 << (ITEM_SOFT_START - 5)) | (1 << (ITEM_LOW_ALARM - 5)) | (1 << (ITEM_FUSE_TYPE - 5));
    s.output_dv = 138;
    return s;
}

bool Settings_Valid(const Sim_Settings &s)
{
    for (int k = 0; k < SIM_SETTING_COUNT; ++k)
        if (s.index[k] >= SIM_LIST_SIZE[k])
            return false;
    return (s.switches & ~SIM_SWITCH_MASK) == 0 && s.output_dv >= SIM_OUTPUT_MIN_DV &&
           s.output_dv <= SIM_OUTPUT_MAX_DV && std::abs(s.cal_in_dv) <= SIM_CAL_LIMIT &&
           std::abs(s.cal_out_dv) <= SIM_CAL_LIMIT && std::abs(s.cal_current_da) <= SIM_CAL_LIMIT;
}

// Each index counts steps up from the lowest choice, so index 15 here gives 50 + 150 = 200, which
// is 20.0 A.
int Current_Limit_Da(const Sim_Settings &s) { return 50 + 10 * s.index[0]; }
int Input_Low_Limit_Dv(const Sim_Settings &s) { return 95 + 5 * s.index[1]; }
int Enable_Low_Limit_Dv(const Sim_Settings &s) { return 105 + 5 * s.index[2]; }
int Enable_High_Limit_Dv(const Sim_Settings &s) { return 120 + 5 * s.index[3]; }
int Slow_Blow_Ms(const Sim_Settings &s) { return 100 * (s.index[5] + 1); }

bool Switch_On(const Sim_Settings &s, uint8_t item)
{
    // The range test comes first: it keeps the shift count from going negative, and any other item
    // reads as off.
    return item >= ITEM_ENABLE_AT_LOW && item <= ITEM_FUSE_TYPE && (s.switches >> (item - ITEM_ENABLE_AT_LOW)) & 1;
}

// Tenths digit first, then the whole part: 138 goes out as 8, 13. The clamp sends a negative value
// as 0.0.
void Put_Tenths(Sim_Bytes &frame, int tenths)
{
    tenths = std::clamp(tenths, 0, SIM_MAX_WHOLE * 10 + 9);
    frame.push_back(static_cast<uint8_t>(tenths % 10));
    frame.push_back(static_cast<uint8_t>(tenths / 10));
}

Sim_Device::Sim_Device(uint32_t seed, const Sim_Settings &s) : settings(s), rng(seed)
{
    // One bad field discards the whole set, not just that field.
    if (!Settings_Valid(settings))
        settings = Default_Settings();
}

// For a 32-bit draw the result is at least 0 and below 1, so Uniform() * 3 cut to an int is 0, 1
// or 2. Adding, dropping or reordering calls changes the run a given seed produces.
double Sim_Device::Uniform()
{
    return (rng() >> 8) * (1.0 / 16777216.0);
}

Request_Result Sim_Device::Handle_Request(const Sim_Bytes &payload)
{
    Request_Result r;
    if (payload.empty()) {
        r.ignored = true;
        return r;
    }
    switch (payload[0]) {
    case CMD_POLL:
        r.answer = Status_Frame();
        break;
    case CMD_READ_SETTINGS:
        r.answer = Settings_Frame();
        break;
    // Settings already changed when their own request came in; this only raises a flag for the
    // caller.
    case CMD_STORE:
        r.store = true;
        break;
    case CMD_EXIT:
        r.end_session = true;
        break;
    case CMD_ITEM_DOWN:
    case CMD_ITEM_UP:
        if (payload.size() < 2)
            r.ignored = true;
        else
            Apply_Item(payload[1], payload[0] == CMD_ITEM_UP);
        break;
    case CMD_SELECT:
        // Setting numbers start at 1 in the request and at 0 in the array. The length and number
        // tests must precede the SIM_LIST_SIZE lookup, which they keep in bounds.
        if (payload.size() < 3 || payload[1] < 1 || payload[1] > SIM_SETTING_COUNT ||
            payload[2] >= SIM_LIST_SIZE[payload[1] - 1] || payload[1] == ignored_setting)
            r.ignored = true;
        else
            settings.index[payload[1] - 1] = payload[2];
        break;
    default:
        r.ignored = true;
        break;
    }
    return r;
}

void Sim_Device::Apply_Item(uint8_t item, bool up)
{
    int step = up ? 1 : -1;
    switch (item) {
    case ITEM_CAL_V_IN:
        settings.cal_in_dv = std::clamp(settings.cal_in_dv + step, -SIM_CAL_LIMIT, SIM_CAL_LIMIT);
        break;
    case ITEM_CAL_V_OUT:
        settings.cal_out_dv = std::clamp(settings.cal_out_dv + step, -SIM_CAL_LIMIT, SIM_CAL_LIMIT);
        break;
    case ITEM_CAL_I_OUT:
        settings.cal_current_da = std::clamp(settings.cal_current_da + step, -SIM_CAL_LIMIT, SIM_CAL_LIMIT);
        break;
    case ITEM_RESET_STATS:
        // Only the down command clears the statistics; up leaves them alone.
        if (!up)
            Reset_Stats();
        break;
    case ITEM_OUTPUT_VOLTAGE:
        settings.output_dv = std::clamp(settings.output_dv + step, SIM_OUTPUT_MIN_DV, SIM_OUTPUT_MAX_DV);
        break;
    default:
        if (item >= ITEM_ENABLE_AT_LOW && item <= ITEM_FUSE_TYPE) {
            uint8_t bit = static_cast<uint8_t>(1 << (item - ITEM_ENABLE_AT_LOW));
            if (up)
                settings.switches |= bit;
            else
                settings.switches &= static_cast<uint8_t>(~bit);
        }
        break;
    }
}

void Sim_Device::Reset_Stats()
{
    peak_da = 0;
    sum_da = 0;
    samples = 0;
}

int Sim_Device::Average_Da() const
{
    // Adding half the divisor rounds to nearest: a sum of 17 over 3 samples gives 18 / 3 = 6. With
    // no samples yet the answer is 0.
    return samples ? static_cast<int>((sum_da + samples / 2) / samples) : 0;
}

uint8_t Sim_Device::Status() const
{
    uint8_t status = 0;
    if (enabled)
        status |= STATUS_ENABLED;
    // The flag stays up through the lockout after a trip, when the current itself has already
    // fallen to 0.
    if (current_da > Current_Limit_Da(settings) || trip_left_ms > 0)
        status |= STATUS_HI_CURRENT;
    if (input_dv >= Input_Low_Limit_Dv(settings))
        status |= STATUS_INPUT_OK;
    return status;
}

void Sim_Device::Update(int true_input_dv, int demand_da, int jitter_dv)
{
    input_dv = Calibrated(true_input_dv, settings.cal_in_dv);
    bool input_ok = input_dv >= Input_Low_Limit_Dv(settings);

    // Counted down before the enable test, so the output can return in the very step that ends the
    // lockout.
    if (trip_left_ms > 0)
        trip_left_ms = std::max(0, trip_left_ms - SIM_STEP_MS);

    if (enabled && !input_ok) {
        enabled = false;
    } else if (!enabled && trip_left_ms == 0) {
        // Re-enable with hysteresis: at the enable-low limit when so switched,
        // else only once the input has come up to the enable-high limit.
        int threshold = Switch_On(settings, ITEM_ENABLE_AT_LOW) ? Enable_Low_Limit_Dv(settings)
                                                                : Enable_High_Limit_Dv(settings);
        // The two limits are set independently, so input_ok is needed too: with a low limit of
        // 11.0 V and a threshold of 10.5 V, an input of 10.7 V would otherwise switch on and drop
        // out again in the next step.
        if (input_ok && input_dv >= threshold) {
            enabled = true;
            ramp = Switch_On(settings, ITEM_SOFT_START) ? 0 : SIM_SOFT_START_STEPS;
        }
    }

    int true_current = 0;
    int true_output = 0;
    if (enabled) {
        if (ramp < SIM_SOFT_START_STEPS)
            ++ramp;
        // Multiplied before dividing, since ramp / SIM_SOFT_START_STEPS alone would be 0 until the
        // ramp is complete.
        true_current = std::max(0, demand_da) * ramp / SIM_SOFT_START_STEPS;
        // 10 mOhm of wiring: 0.1 V less per 10 A
        true_output = std::max(0, settings.output_dv * ramp / SIM_SOFT_START_STEPS - true_current / 100 + jitter_dv);
    }
    current_da = Calibrated(true_current, settings.cal_current_da);
    output_dv = Calibrated(true_output, settings.cal_out_dv);

    if (current_da > Current_Limit_Da(settings)) {
        over_ms += SIM_STEP_MS;
        int allowed = Switch_On(settings, ITEM_FUSE_TYPE) ? Slow_Blow_Ms(settings) : 0;
        // Only an unbroken overload adds up. With 500 ms allowed, reaching exactly 500 does not
        // trip yet; with slow blow off, the first step over the limit does.
        if (over_ms > allowed) {
            enabled = false;
            trip_left_ms = SIM_TRIP_MS;
            over_ms = 0;
        }
    } else {
        over_ms = 0;
    }

    peak_da = std::max(peak_da, current_da);
    // Steps with the output off count as 0 and pull the average down.
    sum_da += current_da;
    ++samples;
}

void Sim_Device::Step()
{
    // Supply line: a slow walk around 12.5 V kept within 12.0 to 13.0 V, and
    // now and then a short dip, as when an engine cranks.
    line_v += (Uniform() - 0.5) * 0.1 + (12.5 - line_v) * 0.005;
    line_v = std::clamp(line_v, 12.0, 13.0);
    if (dip_steps > 0) {
        --dip_steps;
    } else if (Uniform() < 1.0 / 1200) {
        // Lasts 5 to 19 steps, this one included. From 12.0 V the deepest dip reaches about 9.5 V,
        // below the default low limit of 11.0 V.
        dip_steps = 5 + static_cast<int>(Uniform() * 15);
        dip_v = 0.8 + Uniform() * 1.7;
    }

    // Load: a walk between 1 and 18 A with surges now and then, enough to
    // pass the current limit at times.
    load_a += (Uniform() - 0.5) * 0.8 + (6.0 - load_a) * 0.01;
    load_a = std::clamp(load_a, 1.0, 18.0);
    if (surge_steps > 0) {
        --surge_steps;
    } else if (Uniform() < 1.0 / 300) {
        surge_steps = 3 + static_cast<int>(Uniform() * 15);
        surge_a = 6.0 + Uniform() * 16.0;
    }
    double demand = load_a + (surge_steps > 0 ? surge_a : 0.0);

    // The sag uses the current of the previous step, as this step's is known only after Update:
    // 20.0 A takes off 0.2 V.
    double in = line_v - (dip_steps > 0 ? dip_v : 0.0) - (enabled ? current_da / 10.0 * 0.01 : 0.0);
    int jitter = static_cast<int>(Uniform() * 3) - 1;
    Update(static_cast<int>(std::lround(in * 10)), static_cast<int>(std::lround(demand * 10)), jitter);
}

// Plays 3 s of simulated time at once; these steps count in the peak and average too.
void Sim_Device::Warm_Up()
{
    for (int k = 0; k < 3000 / SIM_STEP_MS; ++k)
        Step();
}

Sim_Bytes Sim_Device::Status_Frame() const
{
    Sim_Bytes f{FRAME_START, Status(), 0x00, RSP_STATUS};
    Put_Tenths(f, input_dv);
    Put_Tenths(f, output_dv);
    Put_Tenths(f, current_da);
    Put_Tenths(f, peak_da);
    Put_Tenths(f, Average_Da());
    f.push_back(FRAME_END);
    return f;
}

Sim_Bytes Sim_Device::Settings_Frame() const
{
    Sim_Bytes f{FRAME_START, 0x00, 0x00, RSP_SETTINGS};
    for (int k = 0; k < SIM_SETTING_COUNT; ++k)
        f.push_back(settings.index[k]);
    f.push_back(settings.switches & SIM_SWITCH_MASK);
    f.push_back(0x00);
    Put_Tenths(f, peak_da);
    Put_Tenths(f, Average_Da());
    char revision[REVISION_LENGTH] = {};
    // Leaves out the terminating zero. A short revision is padded with zeros and a long one cut,
    // so the frame length stays fixed.
    std::memcpy(revision, SIM_REVISION, std::min(sizeof SIM_REVISION - 1, sizeof revision));
    f.insert(f.end(), revision, revision + REVISION_LENGTH);
    f.push_back(FRAME_END);
    return f;
}
