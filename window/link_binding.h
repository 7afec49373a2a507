#pragma once

// Hands the device link the serial channel: its port operations and bytes.
void Bind_Link_To_Channel();
