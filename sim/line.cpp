/*
 * Turns serial bytes into request payloads and decides what goes out for each answer, and when.
 * Feed collects a frame, then Finish checks and unescapes it. Shape may drop an answer or put
 * noise before it, and Push gives each byte its due time, which Take_Due reads from the front.
 */
#include "sim/line.h"

#include "link/protocol.h"

#include <algorithm>

bool Request_Parser::Feed(uint8_t b)
{
    if (b == FRAME_START) {
        if (in_frame)
            ++dropped;
        in_frame = true;
        raw.clear();
        return false;
    }
    if (!in_frame)
        return false;
    if (b == FRAME_END) {
        in_frame = false;
        if (Finish())
            return true;
        ++dropped;
        return false;
    }
    if (raw.size() >= MAX_FRAME) {
        in_frame = false;
        ++dropped;
        return false;
    }
    raw.push_back(b);
    return false;
}

bool Request_Parser::Finish()
{
    // Two header bytes and at least one more, so an accepted payload has a command letter.
    if (raw.size() < 3 || raw[0] != 0x00 || raw[1] != 0x00)
        return false;
    payload.clear();
    for (size_t k = 2; k < raw.size(); ++k) {
        if (raw[k] == FRAME_ESCAPE) {
            if (++k == raw.size())
                return false;
            // The escape carries only the low four bits: F0 0D becomes FD.
            payload.push_back(raw[k] | FRAME_ESCAPE);
        } else {
            payload.push_back(raw[k]);
        }
    }
    return true;
}

void Request_Parser::Reset()
{
    in_frame = false;
    raw.clear();
}

double Line_Faults::Uniform()
{
    // 24 bits over 2^24 lie in [0, 1), so a rate of 1 drops every answer.
    return (rng() >> 8) * (1.0 / 16777216.0);
}

Sim_Bytes Line_Faults::Shape(const Sim_Bytes &answer)
{
    Sim_Bytes out;
    if (options.drop_rate > 0 && Uniform() < options.drop_rate)
        return out;
    if (options.noise_rate > 0 && Uniform() < options.noise_rate) {
        int n = 1 + static_cast<int>(Uniform() * MAX_NOISE);
        for (int k = 0; k < n; ++k)
            out.push_back(static_cast<uint8_t>(rng()));
    }
    out.insert(out.end(), answer.begin(), answer.end());
    return out;
}

bool Output_Queue::Push(const Sim_Bytes &bytes, int64_t now_ms)
{
    if (bytes.empty())
        return true;
    if (queue.size() + bytes.size() > capacity)
        return false;
    // With a 5 ms delay and the last byte due at 100, a push at 90 starts at 105.
    int64_t due = queue.empty() ? now_ms : std::max(now_ms, queue.back().due_ms + delay_ms);
    for (uint8_t b : bytes) {
        queue.push_back({b, due});
        due += delay_ms;
    }
    return true;
}

Sim_Bytes Output_Queue::Take_Due(int64_t now_ms, size_t max)
{
    Sim_Bytes out;
    while (!queue.empty() && queue.front().due_ms <= now_ms && out.size() < max) {
        out.push_back(queue.front().byte);
        queue.pop_front();
    }
    return out;
}

void Output_Queue::Put_Back(const Sim_Bytes &bytes, int64_t now_ms)
{
    // Backwards, because each push_front lands ahead of the one before.
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        queue.push_front({*it, now_ms});
}
