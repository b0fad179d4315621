#pragma once

#include "canvas/CanvasMouseEvent.h"
#include "canvas/GroupPlacement.h"

#include <QList>

#include <memory>

namespace ulvo {

class Link;
class LinkView;
class NodeView;
class PortView;
class Selectable;

// What the canvas tells its controller. The controller adopts it and hands itself to the canvas
// (NodeCanvas::setDelegate); every call arrives on the main thread.
class CanvasDelegate
{
public:
    virtual ~CanvasDelegate() = default;

    // After every change of the selection, with the new list.
    virtual void canvasSelectionDidChange(const QList<Selectable *> &selection) = 0;
    // A node drag moved the dragged node; the moved nodes' origins are already stored.
    virtual void canvasDidMoveNodes() = 0;
    // The pointer is over a port (with the link being dragged, if any).
    virtual void canvasDidHoverPort(PortView *portView, LinkView *draggingLink) = 0;
    // The pointer is over no port any more, left the canvas, or a click or drag ended.
    virtual void portHoverEnded() = 0;
    // Every press on a port; the controller opens the port's menu for a right click.
    virtual void portContextMenu(PortView *portView, const CanvasMouseEvent &event) = 0;
    // In sticky selection mode, a click on a node view shows that node in the inspector.
    virtual void canvasInspectsNodeView(NodeView *view) = 0;
    // A right click on the empty canvas or on a node away from its ports.
    virtual void canvasContextMenu(const CanvasMouseEvent &event) = 0;
    // A dragged link became a link of the project, replacing `replaced` (the target port's
    // former links, already removed from the project, with the positions they held).
    virtual void canvasDidAddLink(LinkView *linkView, const Placed<Link> &replaced) = 0;
    // True while a rubber band is drawn.
    virtual void setSelecting(bool selecting) = 0;
};

} // namespace ulvo
