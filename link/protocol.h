// The wire format shared with the booster: frame bytes, request letters,
// item and setting numbers, response layouts, and the frame encoder.
#pragma once

#include <cstdint>

constexpr uint8_t FRAME_START = 0xFD;
constexpr uint8_t FRAME_END = 0xFE;
constexpr uint8_t FRAME_ESCAPE = 0xF0;

// Requests, program to device.
constexpr uint8_t CMD_POLL = 'A';
constexpr uint8_t CMD_READ_SETTINGS = 'R';
constexpr uint8_t CMD_EXIT = 'X';
constexpr uint8_t CMD_STORE = 'W';
constexpr uint8_t CMD_ITEM_DOWN = 'Y';
constexpr uint8_t CMD_ITEM_UP = 'Z';
constexpr uint8_t CMD_SELECT = 'I';

// Responses, device to program.
constexpr uint8_t RSP_STATUS = 'B';
constexpr uint8_t RSP_SETTINGS = 'U';

// Items of 'Y' and 'Z'.
constexpr uint8_t ITEM_CAL_V_IN = 1;
constexpr uint8_t ITEM_CAL_V_OUT = 2;
constexpr uint8_t ITEM_CAL_I_OUT = 3;
constexpr uint8_t ITEM_RESET_STATS = 4;
constexpr uint8_t ITEM_ENABLE_AT_LOW = 5;
constexpr uint8_t ITEM_IGNITION_POWER = 6;
constexpr uint8_t ITEM_IGNITION_TIMER = 7;
constexpr uint8_t ITEM_SOFT_START = 8;
constexpr uint8_t ITEM_LOW_ALARM = 9;
constexpr uint8_t ITEM_FUSE_TYPE = 10;
constexpr uint8_t ITEM_OUTPUT_VOLTAGE = 11;

// Settings of 'I'.
constexpr uint8_t SETTING_CURRENT_LIMIT = 1;
constexpr uint8_t SETTING_INPUT_LOW_LIMIT = 2;
constexpr uint8_t SETTING_ENABLE_LOW_LIMIT = 3;
constexpr uint8_t SETTING_ENABLE_HIGH_LIMIT = 4;
constexpr uint8_t SETTING_IGNITION_HOLD = 5;
constexpr uint8_t SETTING_SLOW_BLOW_TIME = 6;

// Status byte of a 'B' frame (position 1).
constexpr uint8_t STATUS_ENABLED = 0x01;
constexpr uint8_t STATUS_HI_CURRENT = 0x04;
constexpr uint8_t STATUS_INPUT_OK = 0x10;

// Positions in a response frame as received.
constexpr int POS_STATUS = 1;
constexpr int POS_COMMAND = 3;
constexpr int POS_B_INPUT_VOLTAGE = 4;
constexpr int POS_B_OUTPUT_VOLTAGE = 6;
constexpr int POS_B_OUTPUT_CURRENT = 8;
constexpr int POS_B_PEAK_CURRENT = 10;
constexpr int POS_B_AVERAGE_CURRENT = 12;
constexpr int POS_U_INDICES = 4; // six index bytes, setting 1 first
constexpr int POS_U_SWITCHES = 10;
constexpr int POS_U_PEAK_CURRENT = 12;
constexpr int POS_U_AVERAGE_CURRENT = 14;
constexpr int POS_U_REVISION = 16;
constexpr int REVISION_LENGTH = 10;
// Shortest frames (FRAME_END included) that hold every field their letter
// reads: 'B' through its last tenths pair, 'U' through its fixed fields.
constexpr int MIN_STATUS_FRAME = POS_B_AVERAGE_CURRENT + 2 + 1;
// A status frame as the device builds it has exactly this length.
constexpr int STATUS_FRAME_LENGTH = MIN_STATUS_FRAME;
constexpr int MIN_SETTINGS_FRAME = POS_U_REVISION + 1;

// Longest payload that always fits tx_frame, every byte escaped.
constexpr int MAX_PAYLOAD = 30;

void Send_Frame(const uint8_t *payload, uint8_t length);
void Send_Item_Down(uint8_t item);
void Send_Item_Up(uint8_t item);
void Send_Select(uint8_t setting, uint8_t index);
void Send_Store();
