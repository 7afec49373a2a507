/*
 * Turns pixel art into Qt images and icons. Picture_Icon builds the normal image pixel by pixel,
 * derives the disabled one from it, and hands both to one QIcon, so that Qt picks between them by
 * the button's state.
 */
#include "window/pictures.h"

#include <QColor>
#include <QPixmap>

namespace {

Control_Picture Art_Of(Picture picture)
{
    switch (picture) {
    case Picture::KEY: return Control_Picture::KEY;
    case Picture::PAINT_POT: return Control_Picture::PAINT_POT;
    case Picture::BRUSH: return Control_Picture::BRUSH;
    case Picture::ARROW_UP: return Control_Picture::ARROW_UP;
    case Picture::ARROW_DOWN: break;
    }
    return Control_Picture::ARROW_DOWN;
}

} // namespace

QImage Picture_Image(Picture picture)
{
    QImage image(PICTURE_SIZE, PICTURE_SIZE, QImage::Format_ARGB32);
    for (int y = 0; y < PICTURE_SIZE; ++y)
        for (int x = 0; x < PICTURE_SIZE; ++x) {
            // Pixels outside the drawing get alpha 0, which also keeps them out of the disabled
            // copy.
            const Picture_Pixel p = Picture_At(Art_Of(picture), x, y);
            image.setPixel(x, y, p.opaque ? qRgb(p.red, p.green, p.blue) : qRgba(0, 0, 0, 0));
        }
    return image;
}
// The classic embossed look: every dark pixel becomes grey with a white
// highlight one pixel down and to the right; light pixels vanish.
QImage Disabled_Image(const QImage &image)
{
    QImage out(image.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // Transparent pixels and greys of 192 or more do not count as dark. The test reads the source
    // image, so pixels already written to out cannot set off further highlights.
    auto dark = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) != 0 && qGray(p) < 192;
    };
    // Highlights go first, so that the grey pass covers those landing on another dark pixel: dark
    // pixels at (3,3) and (4,4) leave white only at (5,5). A highlight beyond the edge is dropped.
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
