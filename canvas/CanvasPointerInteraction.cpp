// The pointer interaction of NodeCanvas: what presses, drags, moves and releases do on the
// canvas and, through the node views, on nodes and ports. The state machine has four states:
// idle, rubber band (m_selectionLayer), link drag (m_draggingLink) and node drag (the pressed
// node view's isDragging); the port hover follows the pointer in all of them.

#include "canvas/CanvasDelegate.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/LinkDropCheck.h"
#include "canvas/LinkView.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeView.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QSet>

namespace ulvo {

namespace {

constexpr double rubberBandLayer = 200.0;

bool enclosedBy(const QRectF &inner, const QRectF &outer)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() &&
           inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

} // namespace

CanvasMouseEvent NodeCanvas::canvasEvent(const QGraphicsSceneMouseEvent *event)
{
    CanvasMouseEvent canvasEvent;
    canvasEvent.point = event->scenePos();
    // In canvas points, so a dragged node stays under the pointer at every zoom. Measured from
    // the last event this canvas handled: the view replays the pointer after it scrolls, and
    // that replay moves what is dragged by the scrolled distance.
    const bool press = event->type() == QEvent::GraphicsSceneMousePress ||
                       event->type() == QEvent::GraphicsSceneMouseDoubleClick;
    canvasEvent.delta = press ? QPointF(0, 0) : event->scenePos() - m_lastPointerPoint;
    m_lastPointerPoint = event->scenePos();
    canvasEvent.button = event->button();
    canvasEvent.modifiers = event->modifiers();
    canvasEvent.screenPos = event->screenPos();
    return canvasEvent;
}

void NodeCanvas::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    const CanvasMouseEvent canvasEvent = this->canvasEvent(event);
    m_pointerPoint = canvasEvent.point;
    NodeView *view = nodeViewAt(canvasEvent.point);
    if (event->button() == Qt::LeftButton) {
        m_pressedNodeView = view;
        if (view)
            view->mouseDown(canvasEvent);
        else
            canvasMouseDown(canvasEvent);
    } else if (event->button() == Qt::RightButton) {
        if (view)
            view->rightMouseDown(canvasEvent);
        else
            showCanvasMenu(canvasEvent);
    }
}

void NodeCanvas::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Double clicks are told apart by the node views from the time between releases.
    mousePressEvent(event);
}

void NodeCanvas::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    const CanvasMouseEvent canvasEvent = this->canvasEvent(event);
    m_pointerPoint = canvasEvent.point;
    if (!(event->buttons() & Qt::LeftButton)) {
        updateHover(canvasEvent.point);
        return;
    }
    // The canvas sees every drag first, then the node view that was pressed.
    canvasMouseDragged(canvasEvent);
    if (m_pressedNodeView)
        m_pressedNodeView->mouseDragged(canvasEvent);
}

void NodeCanvas::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const CanvasMouseEvent canvasEvent = this->canvasEvent(event);
    canvasMouseUp(canvasEvent);
    if (NodeView *view = m_pressedNodeView) {
        m_pressedNodeView = nullptr;
        view->mouseUp(canvasEvent);
    }
}

void NodeCanvas::canvasMouseDown(const CanvasMouseEvent &event)
{
    m_lastMouseDownPoint = event.point;
    if (LinkView *link = m_linkContainer.linkView(event.point)) {
        if (event.isAdditive()) {
            m_selected.append(link);
            select(m_selected, true);
        } else {
            clearSelection();
            select({link}, true);
        }
        return;
    }
    clearSelection();
    m_selectionStartPoint = event.point;
    const QColor color = NamedColors::color(QStringLiteral("canvasSelectionColor"));
    QColor stroke = color;
    stroke.setAlphaF(1.0);
    QPen pen(stroke, 1.0);
    pen.setCosmetic(true);
    m_selectionLayer = addRect(QRectF(event.point, QSizeF(0, 0)), pen, color);
    m_selectionLayer->setZValue(rubberBandLayer);
    if (m_delegate)
        m_delegate->setSelecting(true);
}

void NodeCanvas::portMouseDown(PortView *portView, NodeView *nodeView,
                               const CanvasMouseEvent &event)
{
    if (!event.isRightButton() && portView->frame() && !m_draggingLink) {
        auto pressed = std::shared_ptr<PortView>();
        for (const auto &list : {&nodeView->inlets(), &nodeView->outlets()}) {
            for (const auto &candidate : *list) {
                if (candidate.get() == portView)
                    pressed = candidate;
            }
        }
        if (pressed) {
            auto end = std::make_shared<PortView>(std::weak_ptr<Port>(), nodeView, true);
            end->setFrame(portView->frame()->translated(nodeView->frameOrigin()));
            m_draggingLink = new LinkView(&m_linkContainer, pressed, end, nullptr);
        }
    }
    if (m_delegate)
        m_delegate->portContextMenu(portView, event);
}

void NodeCanvas::canvasMouseDragged(const CanvasMouseEvent &event)
{
    if (m_draggingLink && m_draggingLink->portTo()->frame()) {
        const std::shared_ptr<PortView> &end = m_draggingLink->portTo();
        end->setFrame(QRectF(event.point, end->frame()->size()));
        m_linkContainer.add(m_draggingLink);
        m_draggingLink->updateGeometry();
        invalidateIntrinsicContentSize();
    } else if (m_selectionLayer && m_selectionStartPoint) {
        updateRubberBand(event.point);
    }
    updateHover(event.point);
    autoscroll(event.point);
}

void NodeCanvas::updateRubberBand(const QPointF &point)
{
    const QPointF start = *m_selectionStartPoint;
    const QRectF band(QPointF(std::min(point.x(), start.x()), std::min(point.y(), start.y())),
                      QPointF(std::max(point.x(), start.x()), std::max(point.y(), start.y())));
    m_selectionLayer->setRect(band);

    // Links only when wholly inside the band, nodes as soon as they touch it.
    QList<Selectable *> items;
    for (LinkView *link : std::as_const(m_links)) {
        const std::optional<QRectF> rect = link->selectionRect();
        if (rect && enclosedBy(*rect, band))
            items.append(link);
    }
    for (NodeView *view : std::as_const(m_nodes)) {
        if (view->frame().intersects(band))
            items.append(view);
    }
    // Only items whose flag actually changes are repainted.
    const QSet<Selectable *> chosen(items.cbegin(), items.cend());
    for (Selectable *item : std::as_const(m_selected)) {
        if (!chosen.contains(item))
            item->setSelected(false);
    }
    select(items, true);
}

void NodeCanvas::updateHover(const QPointF &point)
{
    PortView *port = portView(point);
    NodeView *view = port ? port->nodeView() : nullptr;
    if (m_currentHoverNode && m_currentHoverNode != view)
        m_currentHoverNode->clearPortHighlight();
    if (!port) {
        if (m_delegate)
            m_delegate->portHoverEnded();
        return;
    }
    if (const std::optional<QRectF> rect = port->highlightRect(); rect && view) {
        view->highlightPort(port, *rect);
        m_currentHoverNode = view;
    }
    if (m_delegate)
        m_delegate->canvasDidHoverPort(port, m_draggingLink);
}

void NodeCanvas::canvasMouseUp(const CanvasMouseEvent &event)
{
    if (m_selectionLayer) {
        removeItem(m_selectionLayer);
        delete m_selectionLayer;
        m_selectionLayer = nullptr;
        m_selectionStartPoint.reset();
    }
    if (m_draggingLink) {
        finishLinkDrag(event.point);
        return;
    }
    if (m_delegate) {
        m_delegate->setSelecting(false);
        m_delegate->portHoverEnded();
    }
}

void NodeCanvas::finishLinkDrag(const QPointF &point)
{
    PortView *target = portView(point);
    const std::shared_ptr<Project> project = m_project.lock();
    const std::shared_ptr<Port> from = m_draggingLink->portFrom()->port();
    const std::shared_ptr<Port> to = target ? target->port() : nullptr;
    if (project && from && to) {
        // The same check the port help panel showed while the pointer rested on the target: a
        // refused link changes nothing, and a full target loses its links only when the new
        // one is accepted.
        const LinkDropVerdict verdict = checkLinkDrop(*project, from, to);
        if (verdict.kind != LinkDropVerdict::Kind::Invalid) {
            Placed<Link> replaced;
            const QList<std::shared_ptr<Link>> links = project->links();
            for (qsizetype i = 0; i < links.size(); ++i) {
                if (verdict.replaced.contains(links[i]))
                    replaced.append({i, links[i]});
            }
            removeLinkViews(verdict.replaced);
            for (const auto &old : verdict.replaced)
                project->remove(*old);
            project->appendLink(verdict.link);
            QList<Selectable *> added;
            addLinkView(verdict.link, added);
            if (NodeView *source = m_draggingLink->portFrom()->nodeView())
                source->clearPortHighlight();
            if (m_delegate && !added.isEmpty())
                m_delegate->canvasDidAddLink(added.first()->asLinkView(), replaced);
        }
    }
    endLinkDrag();
}

void NodeCanvas::endLinkDrag()
{
    m_linkContainer.remove(m_draggingLink);
    delete m_draggingLink;
    m_draggingLink = nullptr;
    invalidateIntrinsicContentSize();
    if (m_delegate) {
        m_delegate->setSelecting(false);
        m_delegate->portHoverEnded();
    }
}

void NodeCanvas::moveSelected(NodeView *except, const CanvasMouseEvent &event)
{
    for (Selectable *item : std::as_const(m_selected)) {
        NodeView *view = item->asNodeView();
        if (!view || view == except)
            continue;
        view->shouldSnap = true;
        const QPointF origin = view->frameOrigin() + event.delta;
        // The canvas has no area left of or above its origin: this view and those after it
        // stay where they are for this event.
        if (origin.x() < 0 || origin.y() < 0)
            break;
        view->setFrameOrigin(origin);
    }
    invalidateIntrinsicContentSize();
}

void NodeCanvas::finishNodeDrag(NodeView *view, Qt::KeyboardModifiers modifiers)
{
    const QList<NodeView *> views = selectedNodeViews();
    if (GlobalSettings::shared().options()->boolValue(globaloptions::kSnapToGrid) ||
        modifiers.testFlag(Qt::ShiftModifier)) {
        for (NodeView *moved : views) {
            if (!moved->shouldSnap)
                continue;
            moved->setFrameOrigin(snapToGrid(moved->frameOrigin()));
            moved->shouldSnap = false;
        }
    }
    if (view->frameOrigin() == view->dragStart)
        return;
    for (NodeView *moved : views) {
        if (const std::shared_ptr<Node> node = moved->node())
            node->setCanvasOrigin(moved->frameOrigin());
    }
    if (m_delegate)
        m_delegate->canvasDidMoveNodes();
    relayoutWidths();
}

} // namespace ulvo
