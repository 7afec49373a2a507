#include "link/receiver.h"

#include "link/link.h"
#include "link/protocol.h"
#include "link/port.h"

void Frame_Receive()
{
    // The two buffer tests come before Rx_Get_Byte, so a complete or full
    // frame leaves the next bytes waiting in Rx_Ring.
    uint8_t b;
    Link.rx_taken = 0;
    Link.rx_left = 1;
    while (!Link.rx_complete && Link.rx_len < FRAME_BUFFER_SIZE) {
        if (!Link_Port.receive(b)) {
            Link.rx_left = 0;
            break;
        }
        Link.rx_taken = 1;
        if (Link.rx_len == 0) {
            if (b == FRAME_START) {
                Link.rx_frame[0] = b;
                Link.rx_len = 1;
                Timer_Start(TIMER_FRAME, FRAME_TIMEOUT_TICKS);
            }
            continue; // anything else is noise before a frame
        }
        Link.rx_frame[Link.rx_len++] = b;
        if (b == FRAME_END)
            Link.rx_complete = 1;
    }

    // An open frame that filled the buffer or outlived TIMER_FRAME is dropped;
    // its bytes stay in rx_frame and the receiver waits for FRAME_START again.
    if (Link.rx_len > 0 && !Link.rx_complete) {
        if (Link.rx_len >= FRAME_BUFFER_SIZE) {
            ++Link_Drops.frame_overflows;
            Link.rx_len = 0;
        } else if (!Timer_Running(TIMER_FRAME)) {
            ++Link_Drops.frame_timeouts;
            Link.rx_len = 0;
        }
    }
}
