// The simulated booster: its settings, its electrical state and the answers
// it gives. No I/O here; the main loop feeds it requests and clock steps.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/device_settings.h"

using Sim_Bytes = std::vector<uint8_t>;

constexpr int SIM_STEP_MS = 100;
constexpr int SIM_SETTING_COUNT = SETTING_LIST_COUNT;
// Entries in the drop-down list of each setting, setting 1 first.
constexpr uint8_t SIM_LIST_SIZE[SIM_SETTING_COUNT] = {
    uint8_t(Settings_Table[0].entries.size()), uint8_t(Settings_Table[1].entries.size()),
    uint8_t(Settings_Table[2].entries.size()), uint8_t(Settings_Table[3].entries.size()),
    uint8_t(Settings_Table[4].entries.size()), uint8_t(Settings_Table[5].entries.size())};
constexpr uint8_t SIM_SWITCH_MASK = SETTINGS_BYTE_MASK; // items 5 to 10

constexpr int SIM_OUTPUT_MIN_DV = 120; // output set point range, tenths of a volt
constexpr int SIM_OUTPUT_MAX_DV = 150;
constexpr int SIM_CAL_LIMIT = 20;      // calibration offsets, tenths, either way
constexpr int SIM_TRIP_MS = 3000;      // output off after the fuse blows
constexpr int SIM_SOFT_START_STEPS = 10;
constexpr int SIM_MAX_WHOLE = 0xEF;    // largest whole-units byte ever sent

constexpr char SIM_REVISION[] = "SIM 1.0";

struct Sim_Settings {
    uint8_t index[SIM_SETTING_COUNT]; // list index of setting 1 to 6
    uint8_t switches;                 // bit k: item 5 + k is on
    int output_dv;                    // output voltage set point
    int cal_in_dv;                    // offsets of the displayed readings
    int cal_out_dv;
    int cal_current_da;

    bool operator==(const Sim_Settings &) const = default;
};

Sim_Settings Default_Settings();
bool Settings_Valid(const Sim_Settings &s);

// Values behind the list indices.
int Current_Limit_Da(const Sim_Settings &s);
int Input_Low_Limit_Dv(const Sim_Settings &s);
int Enable_Low_Limit_Dv(const Sim_Settings &s);
int Enable_High_Limit_Dv(const Sim_Settings &s);
int Slow_Blow_Ms(const Sim_Settings &s);
bool Switch_On(const Sim_Settings &s, uint8_t item);

// Both bytes of a tenths pair for a value in tenths, tenths byte first.
// Clamped so that neither byte can be a frame byte.
void Put_Tenths(Sim_Bytes &frame, int tenths);

struct Request_Result {
    Sim_Bytes answer;     // frame to send, empty for none
    bool store = false;   // 'W'
    bool end_session = false; // 'X'
    bool ignored = false; // unknown letter or missing arguments
};

class Sim_Device {
public:
    explicit Sim_Device(uint32_t seed, const Sim_Settings &settings = Default_Settings());

    // From now on 'I' for this setting (1 to 6) is read and dropped, as by a
    // device that does not take it; 0 takes every setting again.
    void Ignore_Setting(uint8_t setting) { ignored_setting = setting; }

    // One un-escaped request payload, command letter first.
    Request_Result Handle_Request(const Sim_Bytes &payload);

    // One SIM_STEP_MS step with random line and load.
    void Step();
    // Steps until the output has come up, as if switched on a while ago.
    void Warm_Up();
    // One SIM_STEP_MS step with the given true input voltage and load demand
    // (before calibration and soft start); jitter is added to the output.
    void Update(int input_dv, int demand_da, int jitter_dv = 0);

    Sim_Bytes Status_Frame() const;
    Sim_Bytes Settings_Frame() const;

    uint8_t Status() const;
    const Sim_Settings &Settings() const { return settings; }
    int Input_Dv() const { return input_dv; }
    int Output_Dv() const { return output_dv; }
    int Current_Da() const { return current_da; }
    int Peak_Da() const { return peak_da; }
    int Average_Da() const;
    bool Enabled() const { return enabled; }
    bool Tripped() const { return trip_left_ms > 0; }

private:
    void Apply_Item(uint8_t item, bool up);
    void Reset_Stats();

    Sim_Settings settings;
    uint8_t ignored_setting = 0;
    std::mt19937 rng;

    // Electrical state as displayed (calibrated), tenths.
    int input_dv = 0;
    int output_dv = 0;
    int current_da = 0;
    bool enabled = false;
    int ramp = 0;           // soft-start steps done
    int over_ms = 0;        // time spent above the current limit
    int trip_left_ms = 0;
    int peak_da = 0;
    int64_t sum_da = 0;
    int64_t samples = 0;

    // Random model.
    double line_v = 12.5;
    double load_a = 6.0;
    int dip_steps = 0;
    double dip_v = 0;
    int surge_steps = 0;
    double surge_a = 0;

    double Uniform();
};
