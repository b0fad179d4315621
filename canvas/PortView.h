#pragma once

#include "graph/Port.h"

#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

namespace ulvo {

class NodeView;

// The drawn record of one port: the port it shows, the node view that draws it and its square.
// A real port view's frame is in its node view's coordinates; a virtual one (the free end of a
// link being dragged, made by the canvas) has no port and its frame is in canvas coordinates.
//
// Node views own their port views; a link view shares the two it joins, so a link view never
// outlives the records it draws between.
class PortView
{
public:
    PortView(std::weak_ptr<Port> port, NodeView *nodeView, bool isVirtual = false);

    std::shared_ptr<Port> port() const { return m_port.lock(); }
    NodeView *nodeView() const;
    bool isVirtual() const { return m_isVirtual; }

    const std::optional<QRectF> &frame() const { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }

    // The hover rectangle and the rectangle where a link ends (in the frame's coordinates);
    // none while the frame is unset.
    std::optional<QRectF> highlightRect() const;
    std::optional<QRectF> hitRect() const;
    // The frame in canvas coordinates: moved by the node view's origin unless virtual.
    std::optional<QRectF> canvasRect() const;

private:
    std::weak_ptr<Port> m_port;
    QPointer<NodeView> m_nodeView;
    std::optional<QRectF> m_frame;
    bool m_isVirtual;
};

} // namespace ulvo
