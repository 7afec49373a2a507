/*
 * Checks the exact bytes that the link's send functions put on the wire. Each table row holds a
 * send call and the frame it must give; the fixture puts the fake port in place and resets the
 * link, then the test runs the call and compares what Take_Tx drains. Two separate tests cover the
 * longest payload and those beyond it, where nothing may be queued.
 */
#include "link/link.h"
#include "link/protocol.h"
#include "tests/link/fake_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Bytes = std::vector<uint8_t>;

namespace {

// PrintTo makes GoogleTest report a failing case by its name; without it the whole parameter would
// be dumped.
struct Encoder_Case {
    const char *name;
    std::function<void()> send;
    Bytes wire;
    friend void PrintTo(const Encoder_Case &c, std::ostream *os) { *os << c.name; }
};

class Encoder : public ::testing::TestWithParam<Encoder_Case> {
protected:
    void SetUp() override
    {
        // Install empties the recorded wire and restores unlimited room, so Take_Tx returns this
        // case's bytes alone.
        Fake_Port::Install();
        Link_Reset();
    }
};

TEST_P(Encoder, Queues_Exact_Frame)
{
    GetParam().send();
    EXPECT_EQ(Take_Tx(), GetParam().wire);
}

void Frame_Of(Bytes payload)
{
    Send_Frame(payload.data(), static_cast<uint8_t>(payload.size()));
}

// Bytes from 0xF0 that would clash with framing go out as 0xF0 followed by their low four bits:
// 0xFE becomes F0 0E. 0xEF and 0xFF pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Wire, Encoder,
    ::testing::Values(
        Encoder_Case{"poll", [] { Frame_Of({'A'}); }, {0xFD, 0, 0, 0x41, 0xFE}},
        Encoder_Case{"empty_payload", [] { Frame_Of({}); }, {0xFD, 0, 0, 0xFE}},
        Encoder_Case{"reset_stats", [] { Send_Item_Down(ITEM_RESET_STATS); }, {0xFD, 0, 0, 0x59, 0x04, 0xFE}},
        Encoder_Case{"voltage_up", [] { Send_Item_Up(ITEM_OUTPUT_VOLTAGE); }, {0xFD, 0, 0, 0x5A, 0x0B, 0xFE}},
        Encoder_Case{"voltage_down", [] { Send_Item_Down(ITEM_OUTPUT_VOLTAGE); }, {0xFD, 0, 0, 0x59, 0x0B, 0xFE}},
        Encoder_Case{"select_index_25", [] { Send_Select(SETTING_CURRENT_LIMIT, 25); },
                     {0xFD, 0, 0, 0x49, 0x01, 0x19, 0xFE}},
        Encoder_Case{"select_index_minus_one", [] { Send_Select(SETTING_IGNITION_HOLD, static_cast<uint8_t>(-1)); },
                     {0xFD, 0, 0, 0x49, 0x05, 0xFF, 0xFE}},
        Encoder_Case{"store", [] { Send_Store(); }, {0xFD, 0, 0, 0x57, 0xFE}},
        Encoder_Case{"zero_argument_is_sent", [] { Send_Item_Up(0); }, {0xFD, 0, 0, 0x5A, 0x00, 0xFE}},
        Encoder_Case{"escape_F0", [] { Frame_Of({0xF0}); }, {0xFD, 0, 0, 0xF0, 0x00, 0xFE}},
        Encoder_Case{"escape_FD", [] { Frame_Of({0xFD}); }, {0xFD, 0, 0, 0xF0, 0x0D, 0xFE}},
        Encoder_Case{"escape_FE", [] { Frame_Of({0xFE}); }, {0xFD, 0, 0, 0xF0, 0x0E, 0xFE}},
        Encoder_Case{"EF_and_FF_unescaped", [] { Frame_Of({0xEF, 0xFF}); }, {0xFD, 0, 0, 0xEF, 0xFF, 0xFE}},
        Encoder_Case{"escapes_inside_payload", [] { Frame_Of({'I', 0xFE, 0x05, 0xF0}); },
                     {0xFD, 0, 0, 0x49, 0xF0, 0x0E, 0x05, 0xF0, 0x00, 0xFE}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Encoder_Limits, Thirty_Escaped_Bytes_Fill_Frame_Exactly)
{
    Fake_Port::Install();
    Link_Reset();
    Bytes payload(MAX_PAYLOAD, 0xFE);
    Send_Frame(payload.data(), MAX_PAYLOAD);
    Bytes wire = Take_Tx();
    // Every 0xFE doubles, and the start byte, two zero bytes and end byte add four.
    ASSERT_EQ(wire.size(), 4u + 2 * MAX_PAYLOAD);
    EXPECT_EQ(wire.back(), FRAME_END);
}

TEST(Encoder_Limits, Payload_Too_Long_Queues_Nothing_And_Leaves_Record_Alone)
{
    Fake_Port::Install();
    Link_Reset();
    Link.rx_len = 7; // a field behind tx_frame in the record
    Bytes payload(255, 0xFD);
    Send_Frame(payload.data(), 255);
    // One past the limit pins the boundary; 255 above is the largest length a uint8_t can carry.
    Send_Frame(payload.data(), MAX_PAYLOAD + 1);
    EXPECT_TRUE(Take_Tx().empty());
    EXPECT_EQ(Link.rx_len, 7);
}

} // namespace
