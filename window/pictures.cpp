#include "window/pictures.h"

#include <QColor>
#include <QPixmap>

#include <cstring>

namespace {

using Art = const char *const[PICTURE_SIZE];

// Pixel art: '.' is transparent, every other letter a colour of the
// 16-colour palette below.
QRgb Palette_Colour(char c)
{
    switch (c) {
    case 'k': return qRgb(0, 0, 0);       // black
    case 'm': return qRgb(128, 0, 0);     // maroon
    case 'o': return qRgb(128, 128, 0);   // olive
    case 'n': return qRgb(0, 0, 128);     // navy
    case 's': return qRgb(192, 192, 192); // silver
    case 'g': return qRgb(128, 128, 128); // grey
    case 'r': return qRgb(255, 0, 0);     // red
    case 'y': return qRgb(255, 255, 0);   // yellow
    case 'b': return qRgb(0, 0, 255);     // blue
    case 'c': return qRgb(0, 255, 255);   // aqua
    case 'w': return qRgb(255, 255, 255); // white
    default: return qRgba(0, 0, 0, 0);
    }
}

Art Key_Art = {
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
Art Paint_Pot_Art = {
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
Art Brush_Art = {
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

Art Arrow_Up_Art = {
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

QImage From_Art(Art art, bool flip_vertically)
{
    QImage image(PICTURE_SIZE, PICTURE_SIZE, QImage::Format_ARGB32);
    for (int y = 0; y < PICTURE_SIZE; ++y) {
        const char *row = art[flip_vertically ? PICTURE_SIZE - 1 - y : y];
        for (int x = 0; x < PICTURE_SIZE; ++x)
            image.setPixel(x, y, Palette_Colour(row[x]));
    }
    return image;
}

} // namespace

QImage Picture_Image(Picture picture)
{
    switch (picture) {
    case Picture::KEY: return From_Art(Key_Art, false);
    case Picture::PAINT_POT: return From_Art(Paint_Pot_Art, false);
    case Picture::BRUSH: return From_Art(Brush_Art, false);
    case Picture::ARROW_UP: return From_Art(Arrow_Up_Art, false);
    case Picture::ARROW_DOWN: return From_Art(Arrow_Up_Art, true);
    }
    return {};
}

// The classic embossed look: every dark pixel becomes grey with a white
// highlight one pixel down and to the right; light pixels vanish.
QImage Disabled_Image(const QImage &image)
{
    QImage out(image.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    auto dark = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) != 0 && qGray(p) < 192;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(x, y) && x + 1 < out.width() && y + 1 < out.height())
                out.setPixel(x + 1, y + 1, qRgb(255, 255, 255));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(x, y))
                out.setPixel(x, y, qRgb(128, 128, 128));
    return out;
}

QIcon Picture_Icon(Picture picture)
{
    const QImage image = Picture_Image(picture);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(Disabled_Image(image)), QIcon::Disabled);
    return icon;
}
