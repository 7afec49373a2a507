// The 16 x 16 button pictures, drawn from our own pixel art, each with the
// grey embossed copy shown while its button is disabled.
#pragma once

#include <QIcon>
#include <QImage>

#include "core/picture_art.h"

enum class Picture { KEY, PAINT_POT, BRUSH, ARROW_UP, ARROW_DOWN };


QImage Picture_Image(Picture picture);
QImage Disabled_Image(const QImage &image);
// Normal and disabled images as one icon.
QIcon Picture_Icon(Picture picture);
