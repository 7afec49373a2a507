#pragma once

// The receive step of a Tick: assembles at most one frame into rx_frame.
void Frame_Receive();

// Ticks that a started frame may stay open.
constexpr unsigned FRAME_TIMEOUT_TICKS = 10;
