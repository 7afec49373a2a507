// The device link's port operations on the serial channel. Free of Qt, so a
// test can put the link on the scripted channel.
#include "link_binding.h"

#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"
#include "link/port.h"

void Bind_Link_To_Channel()
{
    Link_Port = {
        Comm_Open,
        Comm_Close,
        Comm_Drain,
        Tx_Put_Bytes,
        [](uint8_t &byte) -> int32_t {
            if (!Rx_Get_Byte())
                return 0;
            byte = Channel.last_byte;
            return 1;
        },
        []() -> Link_Port_Progress {
            return {Channel.tx_queued, Channel.tx_taken.load(std::memory_order_acquire),
                    Channel.hung_up.load(std::memory_order_acquire) != 0};
        },
    };
}
