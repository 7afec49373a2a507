/*
 * Holds small pictures as rows of letters and answers what colour one pixel has. A lookup checks
 * the coordinates, picks the picture's rows, takes the letter at that place and translates it
 * through the palette. Pixels outside a picture, and the picture NONE, come back transparent, so a
 * front end can ask for any position and draw only what is opaque.
 */
#include "core/picture_art.h"

namespace {

using Art = const char *const[PICTURE_SIZE];

// Pixel art: '.' is transparent, every other letter a colour of the
// 16-colour palette below.
Picture_Pixel Palette_Colour(char c)
{
    // The last value says whether the pixel is drawn at all; it is what tells black from
    // transparent, which are both 0, 0, 0.
    switch (c) {
    case 'k': return {0, 0, 0, true};       // black
    case 'm': return {128, 0, 0, true};     // maroon
    case 'o': return {128, 128, 0, true};   // olive
    case 'n': return {0, 0, 128, true};     // navy
    case 's': return {192, 192, 192, true}; // silver
    case 'g': return {128, 128, 128, true}; // grey
    case 'r': return {255, 0, 0, true};     // red
    case 'y': return {255, 255, 0, true};   // yellow
    case 'b': return {0, 0, 255, true};     // blue
    case 'c': return {0, 255, 255, true};   // aqua
    case 'w': return {255, 255, 255, true}; // white
    // Takes '.' and also any letter missing above, so a mistyped letter shows up as a hole in the
    // picture and not as an error.
    default: return {0, 0, 0, false};
    }
}

// Every row must be PICTURE_SIZE letters long and every picture must have PICTURE_SIZE rows. The
// compiler refuses surplus rows but accepts missing rows and short strings, and Picture_At would
// then read past them.
constexpr Art Key_Art = {
    "................",
    "................",
    "................",
    "................",
    "..kkkk..........",
    ".kyyyyk.........",
    "kyykkyyk........",
    "kyk..kykkkkkkkk.",
    "kyk..kyyyyyyyyyk",
    "kyykkyyokkkyokyk",
    ".kyyyyok..kyokok",
    "..kkkkk...kkk.k.",
    "................",
    "................",
    "................",
    "................",
};

// A tilted pot spilling paint, with a brush leaning on it.
constexpr Art Paint_Pot_Art = {
    "..........kk....",
    ".........kmmk...",
    "........kmmk....",
    ".......kmmk.....",
    "...kkkkmmkk.....",
    "..kssskmkssk....",
    ".ksssswwsssk....",
    "kkksswwssssk....",
    "kbbkssssssk.....",
    "kbbbkssssgk.....",
    "kbbbbkssgk......",
    ".kbbbbkgk.......",
    "..kbbbbk........",
    "...kbbk.........",
    "....kbbk........",
    ".....kk.........",
};

// A broom: long handle, bound bristles sweeping to the lower left.
constexpr Art Brush_Art = {
    "..............kk",
    ".............kmk",
    "............kmk.",
    "...........kmk..",
    "..........kmk...",
    ".........kmk....",
    "........kmk.....",
    ".......kmk......",
    "......kkkk......",
    ".....kggggk.....",
    "....kyyyyyyk....",
    "...kyyoyyoyk....",
    "..kyoyyoyyk.....",
    ".kyyoyoyyk......",
    "kyoyyoyk........",
    "kkkkkkk.........",
};

// Serves both arrows: a change here also changes the downward one, which is read from these rows.
constexpr Art Arrow_Up_Art = {
    "................",
    ".......kk.......",
    "......krrk......",
    ".....krrrrk.....",
    "....krrrrrrk....",
    "...krrrrrrrrk...",
    "..krrrrrrrrrrk..",
    ".krrrrrrrrrrrrk.",
    ".kkkkkrrrrkkkkk.",
    ".....krrrrk.....",
    ".....krrrrk.....",
    ".....krrrrk.....",
    ".....krrrrk.....",
    ".....krrrrk.....",
    ".....kkkkkk.....",
    "................",
};

} // namespace

Picture_Pixel Picture_At(Control_Picture picture, int x, int y)
{
    // Must come before the lookups, which index the rows without a check of their own.
    if (x < 0 || y < 0 || x >= PICTURE_SIZE || y >= PICTURE_SIZE)
        return {0, 0, 0, false};
    switch (picture) {
    // The row comes first, then the column: x = 2, y = 5 is the third letter of the sixth row,
    // 'y', so yellow.
    case Control_Picture::KEY: return Palette_Colour(Key_Art[y][x]);
    case Control_Picture::PAINT_POT: return Palette_Colour(Paint_Pot_Art[y][x]);
    case Control_Picture::BRUSH: return Palette_Colour(Brush_Art[y][x]);
    case Control_Picture::ARROW_UP: return Palette_Colour(Arrow_Up_Art[y][x]);
    // Reads the rows from the bottom up: with 16 rows, y = 1 takes row 14, the flat end of the
    // shaft, and the tip comes last.
    case Control_Picture::ARROW_DOWN: return Palette_Colour(Arrow_Up_Art[PICTURE_SIZE - 1 - y][x]);
    case Control_Picture::NONE: break;
    }
    return {0, 0, 0, false};
}
