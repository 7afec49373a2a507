// The 16 x 16 button pictures as pixel art, for every front end: no
// toolkit, only colours and transparency.
#pragma once

#include <cstdint>

#include "core/layout.h"

constexpr int PICTURE_SIZE = 16;

struct Picture_Pixel {
    uint8_t red, green, blue;
    bool opaque;
};

// Pixel x, y (from the top left) of a button's picture; NONE is all clear.
Picture_Pixel Picture_At(Control_Picture picture, int x, int y);
