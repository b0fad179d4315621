/*
 * Derives a port's highlight, hit and canvas rectangles from the one frame set on it.
 */
#include "canvas/PortView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/NodeView.h"

namespace ulvo {

PortView::PortView(std::weak_ptr<Port> port, NodeView *nodeView, bool isVirtual)
    : m_port(std::move(port)), m_nodeView(nodeView), m_isVirtual(isVirtual)
{}

NodeView *PortView::nodeView() const
{
    return m_nodeView;
}

std::optional<QRectF> PortView::highlightRect() const
{
    if (!m_frame)
        return std::nullopt;
    return portHighlightRect(*m_frame, m_isVirtual);
}

std::optional<QRectF> PortView::hitRect() const
{
    if (!m_frame)
        return std::nullopt;
    // Stays empty when the port is gone or was never there, as for a virtual view.
    std::optional<PortDirection> direction;
    if (const std::shared_ptr<Port> port = m_port.lock())
        direction = port->direction();
    return portHitRect(*m_frame, m_isVirtual, direction);
}

std::optional<QRectF> PortView::canvasRect() const
{
    if (!m_frame)
        return std::nullopt;
    if (m_isVirtual)
        return m_frame;
    // The pointer turns null when the node view is destroyed, and without its origin there is no
    // canvas position.
    if (!m_nodeView)
        return std::nullopt;
    return m_frame->translated(m_nodeView->frameOrigin());
}

} // namespace ulvo
