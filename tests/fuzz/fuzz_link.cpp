// The device link fed from the fuzzer: line bytes through the fake port,
// Ticks, Connect clicks, port outcomes and raw frames for Handle_Response.
// A checking view and a fake port stand in for the window and the serial
// channel; no real port is ever opened.
//
// The input is a list of steps; the first byte of a step picks the step:
//   0 n bytes...      n % 32 + 1 bytes from the line
//   1 n               n + 1 Ticks
//   2                 click Connect
//   3 r               the next opens succeed when r is odd
//   4 i               ComboBox1's item index becomes i % 13 - 2
//   5 k s bytes...    a 'B' (k odd) or 'U' response with status s and
//                     k / 2 % 24 body bytes onto the line
//   6 n bytes...      a complete frame of n % 63 + 2 bytes straight into
//                     rx_frame, handed to Handle_Response and checked
//   7                 the device stops or starts reading what is sent
//   8 b0 b1 b2 b3     Int_To_Text of that 32-bit value
#include "tests/fuzz/fuzz_check.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/receiver.h"
#include "link/response.h"
#include "link/tick.h"
#include "link/view.h"
#include "core/device_view.h"
#include "core/port_names.h"
#include "tests/link/fake_port.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Tenths_Text(const uint8_t *pair)
{
    return std::to_string(pair[1]) + "." + std::to_string(pair[0]);
}

// Records what each control would show of the link's reports, by the
// window's control numbers, and rejects any value the link could not send.
struct Checking_View : Link_View {
    std::string label[34];
    std::string edit[6];
    int lamp[5] = {-1, -1, -1, -1, -1};
    int combo[8] = {-1, 3, -1, -1, -1, -1, -1, -1};
    int check[7] = {-1, -1, -1, -1, -1, -1, -1};
    int radio = -1;
    std::string button = "Connect";
    int calls = 0; // view calls that change what is shown

    static std::string Text(Wire_Tenths pair) { return std::to_string(pair.whole) + "." + std::to_string(pair.tenths); }

    void Enable_Ticks() override {}
    void Status_Came(const Status_Report &r, int32_t received) override
    {
        ++calls;
        FUZZ_CHECK(received >= 0, "received %d", received);
        label[22] = std::to_string(received);
        lamp[4] = r.enabled ? CL_LIME : CL_BTN_FACE;
        lamp[3] = r.current_high ? CL_RED : CL_BTN_FACE;
        lamp[2] = r.input_low ? CL_RED : CL_BTN_FACE;
        for (int n = 1; n <= STATUS_PAIR_COUNT; ++n)
            edit[n] = Text(r.pairs[n - 1]);
    }
    void Settings_Came(const Settings_Report &r) override
    {
        ++calls;
        for (int i = 0; i < SETTING_LIST_COUNT; ++i)
            combo[2 + i] = r.indexes[i];
        const int boxes[SWITCH_COUNT] = {1, 2, 3, 4, 6};
        for (int bit = 0; bit < SWITCH_COUNT; ++bit)
            check[boxes[bit]] = r.switches[bit];
        radio = r.fuse_slow ? 1 : 0;
        edit[4] = Text(r.peak);
        edit[5] = Text(r.average);
        FUZZ_CHECK(std::strlen(r.revision) <= 10, "revision of %zu chars", std::strlen(r.revision));
        label[33] = r.revision;
    }
    void Poll_Sent(int32_t sent) override
    {
        ++calls;
        FUZZ_CHECK(sent >= 0, "sent %d", sent);
        label[23] = std::to_string(sent);
    }
    const char *Port_To_Open() override
    {
        const int index = combo[1];
        return index >= 0 && index < PORT_NAME_COUNT ? Port_Names[index] : nullptr;
    }
    void Open_Status(Open_Outcome outcome) override
    {
        ++calls;
        label[21] = outcome == Open_Outcome::CONNECTED ? "Connected" : "Failed to Connect";
    }
    void Open_Result(bool) override {}
    void Display_Reset() override
    {
        ++calls;
        button = "Connect";
        label[21].clear();
        for (int n = 1; n <= 5; ++n)
            edit[n] = "0.0";
        for (int n = 2; n <= 4; ++n)
            lamp[n] = CL_BTN_FACE;
    }
    void Show_Connect_Caption() override
    {
        ++calls;
        button = "Connect";
    }
    void Show_Disconnect_Caption() override
    {
        ++calls;
        button = "Disconnect";
    }
};

Checking_View *view;

int32_t Fake_Open(const char *name)
{
    bool known = false;
    for (const char *p : Port_Names)
        known |= std::strcmp(p, name) == 0;
    FUZZ_CHECK(known, "open of unknown port '%s'", name);
    FUZZ_CHECK(Link.connect_pending && !Link.connected, "open while pending=%d connected=%d",
               Link.connect_pending, Link.connected);
    return Fake_Port::Open(name);
}

bool Is_Flag(uint8_t f) { return f == 0 || f == 1; }

// tx_frame as the last check left it: only Send_Frame may change it, and a
// Tick sends nothing but one 5-byte request.
uint8_t tx_frame_seen[FRAME_BUFFER_SIZE];

void Check_Link()
{
    if (std::memcmp(tx_frame_seen, Link.tx_frame, sizeof tx_frame_seen) != 0) {
        const uint8_t *f = Link.tx_frame;
        FUZZ_CHECK(f[0] == FRAME_START && f[1] == 0 && f[2] == 0 && f[4] == FRAME_END &&
                       (f[3] == CMD_POLL || f[3] == CMD_READ_SETTINGS || f[3] == CMD_EXIT),
                   "tx_frame holds %02X %02X %02X %02X %02X", f[0], f[1], f[2], f[3], f[4]);
        FUZZ_CHECK(std::memcmp(tx_frame_seen + 5, f + 5, sizeof tx_frame_seen - 5) == 0,
                   "tx_frame changed behind the request");
        std::memcpy(tx_frame_seen, f, sizeof tx_frame_seen);
    }

    FUZZ_CHECK(Link.rx_len <= FRAME_BUFFER_SIZE, "rx_len %u", Link.rx_len);
    FUZZ_CHECK(Is_Flag(Link.rx_complete), "rx_complete %u", Link.rx_complete);
    if (Link.rx_complete) {
        FUZZ_CHECK(Link.rx_len >= 2, "complete frame of %u bytes", Link.rx_len);
        FUZZ_CHECK(Link.rx_frame[0] == FRAME_START, "frame starts with %02X", Link.rx_frame[0]);
        FUZZ_CHECK(Link.rx_frame[Link.rx_len - 1] == FRAME_END, "frame ends with %02X",
                   Link.rx_frame[Link.rx_len - 1]);
        for (int i = 1; i + 1 < Link.rx_len; ++i)
            FUZZ_CHECK(Link.rx_frame[i] != FRAME_END, "FRAME_END inside the frame at %d", i);
    } else {
        // An open frame is dropped in the Tick that fills the buffer or
        // outlives its timer.
        FUZZ_CHECK(Link.rx_len < FRAME_BUFFER_SIZE, "open frame of %u bytes kept", Link.rx_len);
        if (Link.rx_len > 0)
            FUZZ_CHECK(Timer_Running(TIMER_FRAME), "open frame kept after its time-out");
    }
    FUZZ_CHECK(Link.conn_state <= LINK_READ_SETTINGS, "conn_state %u", Link.conn_state);
    FUZZ_CHECK(Is_Flag(Link.connect_pending) && Is_Flag(Link.connected) &&
                   Is_Flag(Link.disconnect_pending) && Is_Flag(read_settings_pending),
               "flag outside 0/1");
    FUZZ_CHECK(!(Link.connected && Link.connect_pending), "connected and connect_pending both set");
    FUZZ_CHECK(!Link.connected || Link.port_open, "connected with no port open");
    if (Link.conn_state == LINK_SEND_EXIT || Link.conn_state == LINK_CLOSE_WAIT)
        FUZZ_CHECK(Link.disconnect_pending, "closing without a disconnect request");
    for (int slot = 0; slot < TIMER_SLOTS; ++slot) {
        FUZZ_CHECK(Is_Flag(Link.timer_active[slot]), "timer %d active %u", slot, Link.timer_active[slot]);
        FUZZ_CHECK(Link.timer_count[slot] <= WATCHDOG_TICKS, "timer %d count %u", slot,
                   Link.timer_count[slot]);
    }
    char text[12];
    if (rxd_count > 0)
        FUZZ_CHECK(view->label[22] == Int_To_Text(rxd_count - 1, text), "Label22 '%s', rxd_count %d",
                   view->label[22].c_str(), rxd_count);
    if (txd_count > 0)
        FUZZ_CHECK(view->label[23] == Int_To_Text(txd_count - 1, text), "Label23 '%s', txd_count %d",
                   view->label[23].c_str(), txd_count);
}

// The device's side of the line: every Tick sends whole requests, one letter
// each, from the Tick's own set. A device that stops reading lets the queue
// fill until frames are refused, whole.
struct Device_Reader {
    bool reading = true;

    void After_Tick()
    {
        if (!reading)
            return;
        const std::vector<uint8_t> wire = Take_Tx();
        FUZZ_CHECK(wire.size() % 5 == 0, "%zu bytes queued", wire.size());
        for (size_t i = 0; i < wire.size(); i += 5) {
            const uint8_t l = wire[i + 3];
            FUZZ_CHECK(wire[i] == FRAME_START && wire[i + 1] == 0 && wire[i + 2] == 0 &&
                           wire[i + 4] == FRAME_END &&
                           (l == CMD_POLL || l == CMD_READ_SETTINGS || l == CMD_EXIT),
                       "bad request at %zu", i);
        }
    }
};

// Hands a raw complete frame to Handle_Response and compares what it shows
// with the frame's fields.
void Handle_Planted_Frame(const uint8_t *body, size_t body_len, size_t len)
{
    uint8_t *f = Link.rx_frame;
    f[0] = FRAME_START;
    std::memcpy(f + 1, body, body_len);
    f[len - 1] = FRAME_END;
    Link.rx_len = static_cast<uint8_t>(len);
    Link.rx_complete = 1;

    uint8_t frame[FRAME_BUFFER_SIZE];
    std::memcpy(frame, f, sizeof frame);
    Link_Record link_before;
    std::memcpy(&link_before, &Link, sizeof Link);
    const uint8_t was_connected = Link.connected, was_pending = Link.connect_pending;
    const int32_t rxd_before = rxd_count;
    const int calls_before = view->calls;

    Handle_Response();

    FUZZ_CHECK(Link.rx_len == 0 && Link.rx_complete == 0, "frame not released");
    // Beyond the fields it owns, Handle_Response leaves the record alone.
    Link_Record expected;
    std::memcpy(&expected, &link_before, sizeof Link);
    expected.rx_len = Link.rx_len;
    expected.rx_complete = Link.rx_complete;
    expected.connected = Link.connected;
    expected.connect_pending = Link.connect_pending;
    expected.status_well_formed = Link.status_well_formed;
    expected.timer_count[TIMER_WATCHDOG] = Link.timer_count[TIMER_WATCHDOG];
    expected.timer_active[TIMER_WATCHDOG] = Link.timer_active[TIMER_WATCHDOG];
    FUZZ_CHECK(std::memcmp(&expected, &Link, sizeof Link) == 0, "Handle_Response wrote outside its fields");
    FUZZ_CHECK(Link.status_well_formed <= 1, "status_well_formed is no flag");
    // Only frames long enough for their letter's fields are acted on, and a
    // status frame only while a port is open.
    uint8_t letter = len > POS_COMMAND + 1 ? frame[POS_COMMAND] : 0;
    if ((letter == RSP_STATUS && (len < MIN_STATUS_FRAME || !link_before.port_open)) ||
        (letter == RSP_SETTINGS && len < MIN_SETTINGS_FRAME))
        letter = 0;
    switch (letter) {
    case RSP_STATUS: {
        FUZZ_CHECK(rxd_count == rxd_before + 1, "rxd_count %d after %d", rxd_count, rxd_before);
        FUZZ_CHECK(Link.connected == 1 && Link.connect_pending == 0, "status frame left the link down");
        FUZZ_CHECK(Timer_Running(TIMER_WATCHDOG) && Link.timer_count[TIMER_WATCHDOG] == WATCHDOG_TICKS,
                   "watchdog not reloaded");
        const uint8_t s = frame[POS_STATUS];
        FUZZ_CHECK(view->lamp[4] == ((s & STATUS_ENABLED) ? CL_LIME : CL_BTN_FACE), "ENABLED lamp");
        FUZZ_CHECK(view->lamp[3] == ((s & STATUS_HI_CURRENT) ? CL_RED : CL_BTN_FACE), "HI CURRENT lamp");
        FUZZ_CHECK(view->lamp[2] == ((s & STATUS_INPUT_OK) ? CL_BTN_FACE : CL_RED), "IN LOW lamp");
        for (int n = 1; n <= 5; ++n)
            FUZZ_CHECK(view->edit[n] == Tenths_Text(frame + POS_B_INPUT_VOLTAGE + 2 * (n - 1)),
                       "Edit%d '%s'", n, view->edit[n].c_str());
        break;
    }
    case RSP_SETTINGS: {
        FUZZ_CHECK(rxd_count == rxd_before && Link.connected == was_connected &&
                       Link.connect_pending == was_pending,
                   "settings frame touched the link state");
        for (int i = 0; i < 6; ++i)
            FUZZ_CHECK(view->combo[2 + i] == frame[POS_U_INDICES + i], "ComboBox%d", 2 + i);
        const uint8_t sw = frame[POS_U_SWITCHES];
        const int boxes[5] = {1, 2, 3, 4, 6};
        for (int bit = 0; bit < 5; ++bit)
            FUZZ_CHECK(view->check[boxes[bit]] == ((sw >> bit) & 1), "CheckBox%d", boxes[bit]);
        FUZZ_CHECK(view->radio == ((sw >> 5) & 1), "RadioGroup1");
        FUZZ_CHECK(view->edit[4] == Tenths_Text(frame + POS_U_PEAK_CURRENT), "Edit4");
        FUZZ_CHECK(view->edit[5] == Tenths_Text(frame + POS_U_AVERAGE_CURRENT), "Edit5");
        size_t rev = 0;
        while (rev < REVISION_LENGTH && POS_U_REVISION + rev < len - 1 && frame[POS_U_REVISION + rev])
            ++rev;
        FUZZ_CHECK(view->label[33] == std::string(reinterpret_cast<const char *>(frame + POS_U_REVISION), rev),
                   "Label33 '%s'", view->label[33].c_str());
        break;
    }
    default:
        FUZZ_CHECK(view->calls == calls_before && rxd_count == rxd_before &&
                       Link.connected == was_connected && Link.connect_pending == was_pending,
                   "dropped frame %02X changed something", frame[POS_COMMAND]);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Checking_View v;
    view = &v;
    View = &v;
    Fake_Port::Install();
    Fake_Port::room = 1023; // as Tx_Ring
    Link_Port.open = Fake_Open;
    Link_Reset();
    std::memcpy(tx_frame_seen, Link.tx_frame, sizeof tx_frame_seen);
    rxd_count = 0;
    txd_count = 0;
    Device_Reader device;

    size_t i = 0;
    auto left = [&] { return size - i; };
    while (i < size) {
        const uint8_t op = data[i++] % 9;
        switch (op) {
        case 0: {
            if (!left())
                break;
            const size_t n = std::min<size_t>(data[i++] % 32 + 1, left());
            Put_Rx(std::vector<uint8_t>(data + i, data + i + n));
            i += n;
            break;
        }
        case 1: {
            if (!left())
                break;
            const int ticks = data[i++] + 1;
            for (int t = 0; t < ticks; ++t) {
                // A Tick that the window would have slept through must
                // change nothing anyone could see. (A closed port receives
                // nothing; the fuzzer's line may still hold bytes.)
                const bool asleep = Link_Can_Sleep() && Fake_Port::line.empty();
                Link_Record before;
                std::memcpy(&before, &Link, sizeof Link);
                const int calls_before = v.calls;
                const size_t sent_before = Fake_Port::wire.size();
                // A Tick the link called quiet is the same as passing it:
                // nothing said or sent, the same record after.
                const bool quiet = Fake_Port::line.empty() && Link_Quiet_Ticks() > 0;
                Link_Record passed;
                if (quiet) {
                    Link_Pass_Quiet_Ticks(1);
                    std::memcpy(&passed, &Link, sizeof Link);
                    std::memcpy(&Link, &before, sizeof Link);
                }
                Link_Tick();
                if (quiet)
                    FUZZ_CHECK(std::memcmp(&passed, &Link, sizeof Link) == 0 && v.calls == calls_before &&
                                   Fake_Port::wire.size() == sent_before,
                               "a quiet Tick did more than passing it");
                if (asleep) {
                    Link_Record after;
                    std::memcpy(&after, &Link, sizeof Link);
                    for (int slot : {TIMER_FRAME, TIMER_WATCHDOG}) {
                        after.timer_count[slot] = before.timer_count[slot];
                        after.timer_active[slot] = before.timer_active[slot];
                    }
                    FUZZ_CHECK(std::memcmp(&before, &after, sizeof Link) == 0 && v.calls == calls_before &&
                                   Fake_Port::wire.size() == sent_before,
                               "a Tick after Link_Can_Sleep changed something");
                }
                Check_Link();
                device.After_Tick();
            }
            break;
        }
        case 2:
            Link_Connect_Click();
            FUZZ_CHECK(!(Link.connected && Link.connect_pending), "click set both link flags");
            break;
        case 3:
            if (left())
                Fake_Port::open_succeeds = data[i++] & 1;
            break;
        case 4:
            if (left())
                v.combo[1] = data[i++] % 13 - 2;
            break;
        case 5: {
            if (left() < 2)
                break;
            const uint8_t k = data[i++];
            std::vector<uint8_t> f{FRAME_START, data[i++], 0, (k & 1) ? RSP_STATUS : RSP_SETTINGS};
            const size_t n = std::min<size_t>(k / 2 % 24, left());
            f.insert(f.end(), data + i, data + i + n);
            i += n;
            f.push_back(FRAME_END);
            Put_Rx(f);
            break;
        }
        case 6: {
            if (!left())
                break;
            const size_t len = data[i++] % 63 + 2;
            const size_t body = std::min(len - 2, left());
            Handle_Planted_Frame(data + i, body, len);
            i += body;
            break;
        }
        case 7:
            device.reading = !device.reading;
            break;
        case 8: {
            if (left() < 4)
                break;
            int32_t value;
            std::memcpy(&value, data + i, 4);
            i += 4;
            char text[12];
            FUZZ_CHECK(std::to_string(value) == Int_To_Text(value, text), "Int_To_Text(%d) '%s'", value, text);
            break;
        }
        }
    }

    View = nullptr;
    view = nullptr;
    return 0;
}
