#include "canvas/NodeBodyPainter.h"

#include "canvas/DevicePixelCopy.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <memory>

namespace ulvo {

namespace {

// How far the widest shadow ring reaches outside the outline, in canvas points.
constexpr double shadowReach = 3.0;
// Sub-pixel offsets are told apart to an eighth of a device pixel, so a copy lands at most a
// sixteenth of a pixel from where drawing the body would put it.
constexpr double offsetSteps = 8.0;
// A larger body (a wide node at a large zoom, when few are in view) is drawn every time.
constexpr qsizetype largestCopyBytes = qsizetype(1) << 20;
constexpr int keptKilobytes = 16 * 1024;

QCache<QByteArray, QImage> &bodyCopies()
{
    static QCache<QByteArray, QImage> copies(keptKilobytes);
    return copies;
}

// The bytes of everything a body's pixels depend on, written straight into one buffer (a node's
// outline has a few dozen elements).
class CopyKey
{
public:
    explicit CopyKey(qsizetype size) : m_bytes(size, Qt::Uninitialized) {}

    template <typename T> void write(const T &value)
    {
        std::memcpy(m_bytes.data() + m_written, &value, sizeof value);
        m_written += qsizetype(sizeof value);
    }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
    qsizetype m_written = 0;
};

QByteArray copyKey(const QPainterPath &outline, const NodeBodyLook &look, const QTransform &scale,
                   const QPointF &offset, QPainter::RenderHints hints)
{
    const qsizetype elementBytes = sizeof(QPainterPath::ElementType) + 2 * sizeof(qreal);
    CopyKey key(4 * sizeof(double) + 3 * sizeof(QRgba64) + sizeof(bool) + sizeof(Qt::FillRule) +
                sizeof(int) + outline.elementCount() * elementBytes);
    for (const double value : {scale.m11(), scale.m22(), offset.x(), offset.y()})
        key.write(value);
    for (const QColor &color : {look.fill, look.shadow, look.selection})
        key.write(color.rgba64());
    key.write(look.selected);
    key.write(outline.fillRule());
    key.write(hints.toInt());
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element element = outline.elementAt(i);
        key.write(element.type);
        key.write(element.x);
        key.write(element.y);
    }
    return key.take();
}

} // namespace

void NodeBodyPainter::paintDirectly(QPainter *painter, const QPainterPath &outline,
                                    const NodeBodyLook &look)
{
    // A soft shadow around the body, in the space the insets leave for it.
    QColor shadow = look.shadow;
    shadow.setAlphaF(0.05);
    painter->setBrush(Qt::NoBrush);
    for (int ring = 3; ring >= 1; --ring) {
        painter->setPen(QPen(shadow, 2.0 * ring));
        painter->drawPath(outline);
    }
    painter->setPen(Qt::NoPen);
    painter->fillPath(outline, look.fill);
    if (look.selected) {
        // Clipped to the body, so only the inner half of the 4-point stroke shows.
        painter->save();
        painter->setClipPath(outline, Qt::IntersectClip);
        painter->strokePath(outline, QPen(look.selection, 4.0));
        painter->restore();
    }
}

void NodeBodyPainter::paint(QPainter *painter, const QPainterPath &outline,
                            const NodeBodyLook &look)
{
    if (outline.isEmpty() || !DevicePixelCopy::possible(*painter)) {
        paintDirectly(painter, outline, look);
        return;
    }
    const QTransform device = painter->deviceTransform();
    // Where the outline's origin lands on the device: whole pixels, and the fraction the copy is
    // drawn with.
    const QPointF origin(std::round(device.dx() * offsetSteps) / offsetSteps,
                         std::round(device.dy() * offsetSteps) / offsetSteps);
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF offset = origin - whole;
    const QTransform scale = QTransform::fromScale(device.m11(), device.m22());
    // The shadow's reach, and a pixel around it for the smoothing.
    const QRectF reach = scale
                             .mapRect(outline.boundingRect().adjusted(-shadowReach, -shadowReach,
                                                                      shadowReach, shadowReach))
                             .translated(offset);
    const QRect pixels(QPoint(int(std::floor(reach.left())) - 1, int(std::floor(reach.top())) - 1),
                       QPoint(int(std::ceil(reach.right())), int(std::ceil(reach.bottom()))));
    if (qsizetype(pixels.width()) * pixels.height() * 4 > largestCopyBytes) {
        paintDirectly(painter, outline, look);
        return;
    }

    const QByteArray key = copyKey(outline, look, scale, offset, painter->renderHints());
    const QImage *kept = bodyCopies().object(key);
    std::unique_ptr<QImage> made;
    if (!kept) {
        made = DevicePixelCopy::blank(pixels.size());
        QPainter imagePainter(made.get());
        imagePainter.setRenderHints(painter->renderHints());
        imagePainter.setTransform(scale * QTransform::fromTranslate(offset.x() - pixels.left(),
                                                                    offset.y() - pixels.top()));
        paintDirectly(&imagePainter, outline, look);
        imagePainter.end();
    }

    DevicePixelCopy::draw(painter, kept ? *kept : *made,
                          QPoint(int(whole.x()) + pixels.left(), int(whole.y()) + pixels.top()));

    if (made) {
        const int kilobytes = int(made->sizeInBytes() / 1024) + 1;
        bodyCopies().insert(key, made.release(), kilobytes);
    }
}

} // namespace ulvo
