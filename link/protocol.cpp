/*
 * Builds request frames in Link.tx_frame and queues them on Link_Port. The item, select and store
 * calls only assemble a payload; Send_Frame wraps and escapes it.
 */
#include "link/protocol.h"

#include "link/link.h"
#include "link/port.h"

static bool Needs_Escape(uint8_t b)
{
    return b == FRAME_ESCAPE || b == FRAME_START || b == FRAME_END;
}

void Send_Frame(const uint8_t *payload, uint8_t length)
{
    // 30 bytes, all escaped, take 60; the three leading bytes and FRAME_END make 64, the buffer's
    // size.
    if (length > MAX_PAYLOAD)
        return; // could run past tx_frame; no caller sends one
    uint8_t *f = Link.tx_frame;
    int pos = 0;
    f[pos++] = FRAME_START;
    f[pos++] = 0x00;
    f[pos++] = 0x00;
    for (int i = 0; i < length; ++i) {
        uint8_t b = payload[i];
        if (Needs_Escape(b)) {
            f[pos++] = FRAME_ESCAPE;
            // 0xFD goes out as 0xF0 0x0D, so FRAME_START and FRAME_END appear only at the frame's
            // ends.
            f[pos++] = b & 0x0F;
        } else {
            f[pos++] = b;
        }
    }
    f[pos++] = FRAME_END;
    Link_Port.send(f, static_cast<uint32_t>(pos));
}

void Send_Item_Down(uint8_t item)
{
    const uint8_t payload[2] = {CMD_ITEM_DOWN, item};
    Send_Frame(payload, 2);
}

void Send_Item_Up(uint8_t item)
{
    const uint8_t payload[2] = {CMD_ITEM_UP, item};
    Send_Frame(payload, 2);
}

void Send_Select(uint8_t setting, uint8_t index)
{
    const uint8_t payload[3] = {CMD_SELECT, setting, index};
    Send_Frame(payload, 3);
}

void Send_Store()
{
    const uint8_t payload[1] = {CMD_STORE};
    Send_Frame(payload, 1);
}
