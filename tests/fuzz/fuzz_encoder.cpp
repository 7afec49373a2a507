// Send_Frame on arbitrary payloads of 0 to 255 bytes: it writes only into
// tx_frame, queues exactly the escaped frame for a payload that fits, and
// queues nothing for one that does not.
#include "tests/fuzz/fuzz_check.h"
#include "link/link.h"
#include "link/protocol.h"
#include "tests/link/fake_port.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Everything in Link but tx_frame, byte for byte.
std::vector<uint8_t> Link_Outside_Tx_Frame()
{
    const auto *base = reinterpret_cast<const uint8_t *>(&Link);
    const size_t tx = offsetof(Link_Record, tx_frame);
    std::vector<uint8_t> bytes(base, base + tx);
    bytes.insert(bytes.end(), base + tx + sizeof Link.tx_frame, base + sizeof Link);
    return bytes;
}

// Undoes the escape rule; false when the bytes are not one well-formed request.
bool Decode(const std::vector<uint8_t> &wire, std::vector<uint8_t> &payload)
{
    if (wire.size() < 4 || wire[0] != FRAME_START || wire[1] != 0 || wire[2] != 0 ||
        wire.back() != FRAME_END)
        return false;
    for (size_t i = 3; i + 1 < wire.size(); ++i) {
        const uint8_t b = wire[i];
        if (b == FRAME_START || b == FRAME_END)
            return false;
        if (b == FRAME_ESCAPE) {
            if (i + 2 >= wire.size())
                return false;
            const uint8_t low = wire[++i];
            if (low != 0x00 && low != 0x0D && low != 0x0E)
                return false;
            payload.push_back(FRAME_ESCAPE | low);
        } else {
            payload.push_back(b);
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t length = size > 255 ? 255 : static_cast<uint8_t>(size);
    // An exact-size heap copy, so a read past the payload is caught too.
    std::vector<uint8_t> payload(data, data + length);

    Fake_Port::Install();
    Link_Reset();
    // Leftovers of an earlier, longer frame must not leak into this one.
    std::memset(Link.tx_frame, 0xA5, sizeof Link.tx_frame);

    const std::vector<uint8_t> before = Link_Outside_Tx_Frame();
    Send_Frame(payload.data(), length);
    FUZZ_CHECK(Link_Outside_Tx_Frame() == before, "Send_Frame wrote into Link outside tx_frame");

    const std::vector<uint8_t> wire = Take_Tx();
    if (length > MAX_PAYLOAD) {
        FUZZ_CHECK(wire.empty(), "%zu bytes queued for a payload of %u", wire.size(), length);
        return 0;
    }

    size_t escaped = 0;
    for (uint8_t b : payload)
        escaped += b == FRAME_ESCAPE || b == FRAME_START || b == FRAME_END;
    FUZZ_CHECK(wire.size() == 4 + length + escaped, "frame of %zu bytes for payload %u (%zu escaped)",
               wire.size(), length, escaped);
    std::vector<uint8_t> decoded;
    FUZZ_CHECK(Decode(wire, decoded), "queued bytes are not one well-formed request");
    FUZZ_CHECK(decoded == payload, "decoded payload differs from the one sent");
    FUZZ_CHECK(std::memcmp(Link.tx_frame, wire.data(), wire.size()) == 0,
               "the port got other bytes than tx_frame");
    return 0;
}
