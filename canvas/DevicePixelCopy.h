#pragma once

#include <QPoint>
#include <QSize>

#include <memory>

class QImage;
class QPainter;

namespace ulvo {

// What the canvas's kept drawings share: a shape many items show alike is drawn once into an
// image in device pixels and copied onto the device from then on, landing on the pixels drawing
// it would cover.
struct DevicePixelCopy
{
    // True on a raster painter that draws over what is there and only moves and scales by a
    // positive factor: elsewhere (printing, recordings, rotations) a copy would not land right.
    static bool possible(const QPainter &painter);
    // A transparent image to draw a copy into.
    static std::unique_ptr<QImage> blank(const QSize &size);
    // Draws `copy` one image pixel to a device pixel, its top left on the device pixel `topLeft`;
    // the painter's transform is as it was afterwards.
    static void draw(QPainter *painter, const QImage &copy, const QPoint &topLeft);
};

} // namespace ulvo
