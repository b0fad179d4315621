#include "canvas/DevicePixelCopy.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

namespace ulvo {

bool DevicePixelCopy::possible(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
}

std::unique_ptr<QImage> DevicePixelCopy::blank(const QSize &size)
{
    auto image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    return image;
}

void DevicePixelCopy::draw(QPainter *painter, const QImage &copy, const QPoint &topLeft)
{
    const QTransform world = painter->worldTransform();
    // What lies between the world and the device (the widget's offset, the screen's pixel
    // ratio), undone so that the copy is placed in device pixels.
    const QTransform beyondWorld = world.inverted() * painter->deviceTransform();
    painter->setWorldTransform(QTransform::fromTranslate(topLeft.x(), topLeft.y()) *
                               beyondWorld.inverted());
    painter->drawImage(QPointF(0, 0), copy);
    painter->setWorldTransform(world);
}

} // namespace ulvo
