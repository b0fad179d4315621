/*
 * Draws a node kind off screen and shrinks the picture to fit a picker row. miniature calls
 * snapshot, which puts a fresh node's view into a temporary scene and renders it, then scales that
 * image into the row's pixmap. An empty image from snapshot comes out of miniature as a null
 * pixmap.
 */
#include "picker/NodePickerItemView.h"

#include "canvas/NodeView.h"
#include "canvas/NoteNodeView.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <memory>

namespace ulvo {

QImage NodePickerItemView::snapshot(NodeType type)
{
    // The node belongs to no project and goes with the view once the image is taken.
    const std::shared_ptr<Node> node = NodeFactory::makeNode(type);
    if (!node)
        return {};
    // Declared after the node, so it is destroyed first: the scene deletes the view it owns while
    // the node still exists.
    QGraphicsScene scene;
    NodeView *view = NodeView::make(node, QPointF(0, 0));
    if (auto *note = dynamic_cast<NoteNodeView *>(view))
        note->setShouldAlwaysDrawBorder(true);
    scene.addItem(view);
    const QRectF frame = view->frame();
    if (frame.isEmpty())
        return {};
    QImage image((frame.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), frame.size()), frame);
    return image;
}

QPixmap NodePickerItemView::miniature(NodeType type)
{
    const QImage image = snapshot(type);
    if (image.isNull())
        return {};
    QPixmap pixmap(QSize(width, height) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled proportionally into the row inside its margins, kept at the top left.
    const int inset = leftInset(type);
    const QRectF room(inset, 10, width - inset - 10, height - 20);
    // With an inset of 10 the room is 255 by 36, so a view of 200 by 100 becomes 72 by 36: the
    // height limits it.
    const QSizeF size = image.deviceIndependentSize().scaled(room.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(room.topLeft(), size), image);
    return pixmap;
}

} // namespace ulvo
