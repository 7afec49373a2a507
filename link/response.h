#pragma once

#include <cstdint>

// Acts on the complete frame in rx_frame, then releases it.
void Handle_Response();

// Decimal text of a 32-bit signed integer into buf (12 bytes suffice).
const char *Int_To_Text(int32_t value, char (&buf)[12]);
