/*
 * Checks the byte-level side of the simulated line in three independent parts: splitting incoming
 * bytes into request payloads, spoiling outgoing answers at given rates, and releasing queued
 * bytes when they fall due. Time is passed in as plain milliseconds and randomness comes from
 * fixed seeds, so the tests need no waiting and repeat exactly.
 */
#include "sim/line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Raw input bytes with the payloads they must yield, in order, and the number of frames that were
// begun but given up.
struct Parse_Case {
    const char *name;
    Sim_Bytes wire;
    std::vector<Sim_Bytes> payloads;
    unsigned dropped;
    friend void PrintTo(const Parse_Case &c, std::ostream *os) { *os << c.name; }
};

class Sim_Parser : public ::testing::TestWithParam<Parse_Case> {};

TEST_P(Sim_Parser, Payloads)
{
    Request_Parser parser;
    // Payload is read right after Feed reports a complete frame, before the next byte can start
    // another one.
    std::vector<Sim_Bytes> got;
    for (uint8_t b : GetParam().wire)
        if (parser.Feed(b))
            got.push_back(parser.Payload());
    EXPECT_EQ(got, GetParam().payloads);
    EXPECT_EQ(parser.Dropped(), GetParam().dropped);
}

// Seventy letters exceed what the parser accepts. The short frame behind them proves that it
// recovers, and the overrun counts as one drop, not one per extra byte.
Sim_Bytes Long_Frame()
{
    Sim_Bytes w{0xFD, 0, 0};
    w.insert(w.end(), 70, 'A');
    w.push_back(0xFE);
    w.insert(w.end(), {0xFD, 0, 0, 'R', 0xFE});
    return w;
}

// F0 escapes the next byte, which gives the low part: F0 0E stands for FE and F0 00 for F0 itself,
// while EF and FF pass as they are. Bytes outside a frame are skipped without counting as dropped,
// but a frame cut short by a new FD, a nonzero header byte or a missing letter counts once.
INSTANTIATE_TEST_SUITE_P(
    Requests, Sim_Parser,
    ::testing::Values(
        Parse_Case{"poll", {0xFD, 0, 0, 'A', 0xFE}, {{'A'}}, 0},
        Parse_Case{"select", {0xFD, 0, 0, 'I', 1, 25, 0xFE}, {{'I', 1, 25}}, 0},
        Parse_Case{"zero_argument", {0xFD, 0, 0, 'Z', 0, 0xFE}, {{'Z', 0}}, 0},
        Parse_Case{"escapes", {0xFD, 0, 0, 'I', 0xF0, 0x0E, 0xF0, 0x0D, 0xF0, 0x00, 0xEF, 0xFF, 0xFE},
                   {{'I', 0xFE, 0xFD, 0xF0, 0xEF, 0xFF}}, 0},
        Parse_Case{"back_to_back", {0xFD, 0, 0, 'A', 0xFE, 0xFD, 0, 0, 'R', 0xFE}, {{'A'}, {'R'}}, 0},
        Parse_Case{"noise_before", {0x00, 0xFE, 0x41, 0xF0, 0xFD, 0, 0, 'A', 0xFE}, {{'A'}}, 0},
        Parse_Case{"start_inside_restarts", {0xFD, 0, 0, 'Y', 0xFD, 0, 0, 'A', 0xFE}, {{'A'}}, 1},
        Parse_Case{"bad_header", {0xFD, 1, 0, 'A', 0xFE, 0xFD, 0, 0x41, 'A', 0xFE}, {}, 2},
        Parse_Case{"no_letter", {0xFD, 0, 0, 0xFE, 0xFD, 0xFE}, {}, 2},
        Parse_Case{"escape_at_end", {0xFD, 0, 0, 'A', 0xF0, 0xFE, 0xFD, 0, 0, 'A', 0xFE}, {{'A'}}, 1},
        Parse_Case{"too_long_then_good", Long_Frame(), {{'R'}}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

const Sim_Bytes ANSWER{0xFD, 0x11, 0, 'B', 1, 12, 8, 13, 5, 7, 0, 20, 4, 6, 0xFE};

TEST(Sim_Faults, None_Passes_Answer)
{
    Line_Faults f({}, 1);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(f.Shape(ANSWER), ANSWER);
}

TEST(Sim_Faults, Drop_All)
{
    // The first rate is for noise and the second for dropping, each from 0 to 1.
    Line_Faults f({0, 1}, 1);
    for (int k = 0; k < 100; ++k)
        EXPECT_TRUE(f.Shape(ANSWER).empty());
}

TEST(Sim_Faults, Noise_Comes_Before_Intact_Answer)
{
    Line_Faults f({1, 0}, 9);
    bool saw_frame_byte = false;
    for (int k = 0; k < 200; ++k) {
        Sim_Bytes out = f.Shape(ANSWER);
        // Checked before the comparison below, which steps back from the end by the answer's
        // length and needs at least that many bytes.
        ASSERT_GE(out.size(), ANSWER.size() + 1);
        ASSERT_LE(out.size(), ANSWER.size() + Line_Faults::MAX_NOISE);
        EXPECT_TRUE(std::equal(ANSWER.begin(), ANSWER.end(), out.end() - ANSWER.size()));
        for (size_t n = 0; n < out.size() - ANSWER.size(); ++n)
            saw_frame_byte |= out[n] == 0xFD || out[n] == 0xFE;
    }
    EXPECT_TRUE(saw_frame_byte) << "noise is any byte";
}

TEST(Sim_Faults, Rates_Are_Rates)
{
    Line_Faults f({0.25, 0.5}, 3);
    int dropped = 0, noisy = 0;
    for (int k = 0; k < 2000; ++k) {
        Sim_Bytes out = f.Shape(ANSWER);
        dropped += out.empty();
        noisy += out.size() > ANSWER.size();
    }
    // Half of 2000 answers are dropped, and a dropped one carries no noise, so a quarter of the
    // remaining 1000 gives 250. The margins are over five standard deviations wide.
    EXPECT_NEAR(dropped, 1000, 120);
    EXPECT_NEAR(noisy, 250, 80);
}

TEST(Sim_Output, Without_Delay_All_Due_At_Once)
{
    Output_Queue q(0, 64);
    ASSERT_TRUE(q.Push({1, 2, 3}, 100));
    ASSERT_TRUE(q.Push({4}, 100));
    EXPECT_EQ(q.Next_Due_Ms(), 100);
    EXPECT_TRUE(q.Take_Due(99).empty());
    EXPECT_EQ(q.Take_Due(100), (Sim_Bytes{1, 2, 3, 4}));
    EXPECT_EQ(q.Next_Due_Ms(), -1);
}

TEST(Sim_Output, Byte_Delay_Paces_Each_Byte)
{
    Output_Queue q(10, 64);
    ASSERT_TRUE(q.Push({1, 2, 3}, 1000));
    // With 10 ms per byte the first answer is due at 1000, 1010 and 1020, which puts 4 at 1030 and
    // 5 at 1040 although they were pushed at 1005.
    ASSERT_TRUE(q.Push({4, 5}, 1005)); // queued behind byte 3, due at 1020
    EXPECT_EQ(q.Take_Due(1000), (Sim_Bytes{1}));
    EXPECT_EQ(q.Next_Due_Ms(), 1010);
    EXPECT_EQ(q.Take_Due(1025), (Sim_Bytes{2, 3}));
    EXPECT_EQ(q.Take_Due(1039), (Sim_Bytes{4}));
    EXPECT_EQ(q.Take_Due(1040), (Sim_Bytes{5}));
    // An idle line sends the next answer's first byte at once.
    ASSERT_TRUE(q.Push({6, 7}, 5000));
    EXPECT_EQ(q.Take_Due(5000), (Sim_Bytes{6}));
}

TEST(Sim_Output, Full_Queue_Refuses_Whole_Answer)
{
    Output_Queue q(0, 5);
    ASSERT_TRUE(q.Push({1, 2, 3}, 0));
    // Three queued and three more would make six in a queue of five. None of the answer is kept,
    // so no partial frame goes out; two more bytes fit exactly.
    EXPECT_FALSE(q.Push({4, 5, 6}, 0));
    EXPECT_EQ(q.Size(), 3u);
    EXPECT_TRUE(q.Push({4, 5}, 0));
}

TEST(Sim_Output, Put_Back_Keeps_Order)
{
    Output_Queue q(0, 64);
    ASSERT_TRUE(q.Push({1, 2, 3, 4}, 0));
    Sim_Bytes taken = q.Take_Due(0, 3);
    EXPECT_EQ(taken, (Sim_Bytes{1, 2, 3}));
    // Returned bytes go to the front, ahead of the 4 still queued; at the back they would leave
    // the answer out of order.
    q.Put_Back({2, 3}, 0); // only 1 was written
    EXPECT_EQ(q.Take_Due(0), (Sim_Bytes{2, 3, 4}));
}

} // namespace
