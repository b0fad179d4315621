/*
 * Builds the views of one graph and keeps the lists, indexes, selection and scene size that depend
 * on them in step. The two ordered lists are the record; the hashes by node id and link identity
 * only speed up lookups, so adding or removing a view has to change both. Node views go in before
 * link views, which find their ends among them. Before a view is deleted it leaves the selection,
 * so the delegate is not handed a dead pointer. Changes to the nodes end in a relayout, which then
 * sets the scene rectangle.
 */
#include "canvas/NodeCanvas.h"

#include "canvas/CanvasDelegate.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasPlacement.h"
#include "canvas/LinkDropCheck.h"
#include "canvas/LinkView.h"
#include "canvas/NodeView.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "platform/theme/NamedColors.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QSet>

#include <algorithm>

namespace ulvo {

namespace {

// Node views stack among themselves below the links (100); notes stack above them.
constexpr double stackStep = 1e-9;

} // namespace

NodeCanvas::NodeCanvas(QObject *parent) : QGraphicsScene(parent), m_linkContainer(this)
{
    // An explicit rectangle stops QGraphicsScene from deriving its own from the bounds of its
    // items.
    setSceneRect(QRectF(QPointF(0, 0), requiredSize()));
}

NodeCanvas::~NodeCanvas()
{
    // Views refer to each other (link views to node views' ports); take them down in order.
    m_delegate = nullptr;
    // Has to happen here: the base class destructor also deletes items, but by then the lists and
    // the link container are already gone. With no delegate, emptying the selection is silent.
    clear();
}

QList<Selectable *> NodeCanvas::load(const std::shared_ptr<Project> &project)
{
    clear();
    // Held weakly, so the canvas does not keep the project alive and project() returns null once
    // its owners let go.
    m_project = project;
    QList<Selectable *> views = addNodeViews(project->nodes());
    // Comes after the node views, because a link whose ends have no views yet is skipped.
    views.append(addLinkViews(project->links()));
    invalidateIntrinsicContentSize();
    return views;
}

void NodeCanvas::clear()
{
    if (m_draggingLink)
        endLinkDrag();
    QSet<Selectable *> removed;
    for (LinkView *view : std::as_const(m_links))
        removed.insert(view);
    for (NodeView *view : std::as_const(m_nodes))
        removed.insert(view);
    // The delegate hears of the shorter selection while the views still exist. The deletion below
    // must not come first.
    forgetSelected(removed);

    m_linkContainer.forgetAll();
    m_links.clear();
    m_linkByIdentity.clear();
    m_nodes.clear();
    m_nodeById.clear();
    // Every item goes at once: the scene drops its index first and then deletes the items.
    // Taking them out one by one updates the index for each, which on a canvas of thousands of
    // long links costs minutes.
    QGraphicsScene::clear();
    // The scene deletes the items it holds, so this pointer would dangle and
    // rubberBandInProgress() would stay true. The hover and pressed nodes are QPointers and reset
    // themselves.
    m_selectionLayer = nullptr;
    m_selectionStartPoint.reset();
    m_project.reset();
}

QList<Selectable *> NodeCanvas::addNodeViews(const QList<std::shared_ptr<Node>> &nodes)
{
    QList<Selectable *> views;
    views.reserve(nodes.size());
    for (const auto &node : nodes) {
        NodeView *view = NodeView::make(node, node->canvasOrigin());
        view->setCanvas(this);
        m_nodes.append(view);
        // With duplicate ids the first view keeps the index entry. Later ones are in the list and
        // on the scene, but nodeView() does not find them.
        if (!m_nodeById.contains(view->nodeId()))
            m_nodeById.insert(view->nodeId(), view);
        addItem(view);
        raise(view);
        views.append(view);
    }
    // Once for the whole batch, since each relayout goes over every node.
    relayoutWidths();
    return views;
}

void NodeCanvas::add(NodeView *nodeView)
{
    nodeView->setCanvas(this);
    m_nodes.append(nodeView);
    if (!m_nodeById.contains(nodeView->nodeId()))
        m_nodeById.insert(nodeView->nodeId(), nodeView);
    addItem(nodeView);
    raise(nodeView);
    relayoutWidths();
}

QList<Selectable *> NodeCanvas::addLinkViews(const QList<std::shared_ptr<Link>> &links)
{
    QList<Selectable *> views;
    for (const auto &link : links)
        addLinkView(link, views);
    return views;
}

void NodeCanvas::addLinkView(const std::shared_ptr<Link> &link, QList<Selectable *> &into)
{
    const std::shared_ptr<Node> fromNode = link->from()->node();
    const std::shared_ptr<Node> toNode = link->to()->node();
    NodeView *fromView = fromNode ? nodeView(fromNode->id()) : nullptr;
    NodeView *toView = toNode ? nodeView(toNode->id()) : nullptr;
    // A link with an end that is not shown is left out without notice, so the result can be
    // shorter than the list of links.
    if (!fromView || !toView)
        return;
    // Ports are matched by address, not by name or id. If two nodes share an id, the lookup gives
    // the first one's view, and a link to a port object of the second finds no match and gets no
    // view.
    auto find = [](NodeView *view, const Port *port) -> std::shared_ptr<PortView> {
        for (const auto &list : {&view->inlets(), &view->outlets()}) {
            for (const auto &portView : *list) {
                if (portView->port().get() == port)
                    return portView;
            }
        }
        return nullptr;
    };
    std::shared_ptr<PortView> from = find(fromView, link->from().get());
    std::shared_ptr<PortView> to = find(toView, link->to().get());
    if (!from || !to)
        return;
    auto *view = new LinkView(&m_linkContainer, std::move(from), std::move(to), link);
    add(view);
    into.append(view);
}

void NodeCanvas::add(LinkView *linkView)
{
    m_links.append(linkView);
    // A view without an identity is in the list only, so removeLinkViews() cannot find it.
    if (const auto &identity = linkView->identity())
        m_linkByIdentity.insert(*identity, linkView);
    m_linkContainer.add(linkView);
    // Both ends record the link, which is how removeNodeViews() later finds the links it has to
    // take along.
    for (const auto &end : {linkView->portFrom(), linkView->portTo()}) {
        if (NodeView *view = end->nodeView())
            view->attach(linkView);
    }
}

// Undoes add() but does not delete the view; that is left to the caller. The identity must still
// equal the one it was added under, or a stale pointer stays in the index.
void NodeCanvas::remove(LinkView *linkView)
{
    m_linkContainer.remove(linkView);
    m_links.removeOne(linkView);
    if (const auto &identity = linkView->identity())
        m_linkByIdentity.remove(*identity, linkView);
    for (const auto &end : {linkView->portFrom(), linkView->portTo()}) {
        if (NodeView *view = end->nodeView())
            view->detach(linkView);
    }
}

void NodeCanvas::deleteLinkView(LinkView *view)
{
    remove(view);
    forgetSelected({view});
    delete view;
}

void NodeCanvas::removeNodeViews(const QList<std::shared_ptr<Node>> &nodes)
{
    // A set, so that a node listed twice is not deleted twice.
    QSet<NodeView *> views;
    for (const auto &node : nodes) {
        if (NodeView *view = nodeView(node->id()))
            views.insert(view);
    }
    if (views.isEmpty())
        return;
    // Links drawn to a removed node would be drawn to nothing.
    QSet<LinkView *> links;
    for (NodeView *view : std::as_const(views)) {
        // A link between two removed nodes is attached to both; the set makes sure it is deleted
        // once.
        for (LinkView *link : view->attachedLinks())
            links.insert(link);
    }
    QSet<Selectable *> removed(views.cbegin(), views.cend());
    for (LinkView *link : std::as_const(links))
        removed.insert(link);
    forgetSelected(removed);

    // Links go before the nodes, because remove() detaches them from node views that must still be
    // alive.
    for (LinkView *link : std::as_const(links)) {
        remove(link);
        delete link;
    }
    m_nodes.removeIf([&](NodeView *view) { return views.contains(view); });
    for (NodeView *view : std::as_const(views)) {
        m_nodeById.remove(view->nodeId());
        // Taking an item out of the scene hands its ownership back, hence the deletion below.
        removeItem(view);
    }
    // Another view of a removed id (a duplicate) takes over the index.
    for (NodeView *view : std::as_const(m_nodes)) {
        if (!m_nodeById.contains(view->nodeId()))
            m_nodeById.insert(view->nodeId(), view);
    }
    qDeleteAll(views);
    relayoutWidths();
}

void NodeCanvas::removeLinkViews(const QList<std::shared_ptr<Link>> &links)
{
    QList<LinkView *> doomed;
    for (const auto &link : links) {
        // The first view, in list order, whose link equals this one.
        LinkView *first = nullptr;
        qsizetype firstIndex = m_links.size();
        // One view goes per listed link, and views already chosen are passed over. With equal
        // views at 2, 5 and 9 and the link listed twice, the first round takes 2, the second 5,
        // and 9 stays. Nothing is removed until all are chosen, so the positions hold.
        for (LinkView *candidate : m_linkByIdentity.values(LinkIdentity::of(*link))) {
            const qsizetype index = m_links.indexOf(candidate);
            if (index >= 0 && index < firstIndex && !doomed.contains(candidate)) {
                first = candidate;
                firstIndex = index;
            }
        }
        if (first)
            doomed.append(first);
    }
    if (doomed.isEmpty())
        return;
    forgetSelected(QSet<Selectable *>(doomed.cbegin(), doomed.cend()));
    for (LinkView *view : std::as_const(doomed)) {
        remove(view);
        delete view;
    }
}

QList<NodeView *> NodeCanvas::selectedNodeViews() const
{
    QList<NodeView *> views;
    for (Selectable *item : m_selected) {
        if (NodeView *view = item->asNodeView())
            views.append(view);
    }
    return views;
}

void NodeCanvas::raise(NodeView *view)
{
    // Counts up before use, so orders start at 1 and select() can take 0 as below every view. The
    // thousandth raise adds only 0.000001 to the layer, too little to reach the links.
    view->stackOrder = ++m_stackCounter;
    view->setZValue(view->stackingLayer() + stackStep * double(view->stackOrder));
}

void NodeCanvas::select(const QList<Selectable *> &items, bool flag)
{
    // Views that drop out of the selection keep their own flag; callers replacing a selection call
    // clearSelection() first.
    m_selected = items;
    QList<NodeView *> raised;
    for (Selectable *item : items) {
        item->setSelected(flag);
        if (NodeView *view = item->asNodeView())
            raised.append(view);
    }
    // Selected node views come to the top in selection order. When they already are (a
    // rubber band reselecting what it held), nothing needs repainting.
    const QSet<NodeView *> raisedSet(raised.cbegin(), raised.cend());
    // In order means above all other views and rising. With others up to 7, selected orders 8, 9
    // stay as they are; 9, 8 fail at the second and, if the counter is at 9, become 10, 11.
    quint64 highestOther = 0;
    for (NodeView *view : std::as_const(m_nodes)) {
        if (!raisedSet.contains(view))
            highestOther = std::max(highestOther, view->stackOrder);
    }
    quint64 previous = highestOther;
    bool inOrder = true;
    for (NodeView *view : std::as_const(raised)) {
        if (view->stackOrder <= previous) {
            inOrder = false;
            break;
        }
        previous = view->stackOrder;
    }
    if (!inOrder) {
        for (NodeView *view : std::as_const(raised))
            raise(view);
    }
    notifySelection();
}

void NodeCanvas::clearSelection()
{
    for (Selectable *item : std::as_const(m_selected))
        item->setSelected(false);
    m_selected.clear();
    notifySelection();
}

void NodeCanvas::notifySelection()
{
    if (m_delegate)
        m_delegate->canvasSelectionDidChange(m_selected);
}

void NodeCanvas::forgetSelected(const QSet<Selectable *> &removed)
{
    const qsizetype before = m_selected.size();
    // Compares pointers only and leaves the views' flags alone, as they are about to be deleted.
    m_selected.removeIf([&](Selectable *item) { return removed.contains(item); });
    if (m_selected.size() != before)
        notifySelection();
}

void NodeCanvas::nodeViewClicked(NodeView *view, const CanvasMouseEvent &event)
{
    const bool additive = event.isAdditive();
    const bool inSelection = m_selected.contains(view);
    if (!m_stickySelection) {
        if (!additive && !inSelection) {
            // The delegate hears twice: of the empty selection, then of the one view.
            clearSelection();
            select({view}, !view->selected());
        } else if (additive && !inSelection) {
            // Appended directly rather than through select(), so the view is not raised.
            m_selected.append(view);
            view->setSelected(true);
            notifySelection();
        } else if (!additive && inSelection) {
            // Unchanged, so that the whole group can be dragged.
            notifySelection();
        }
        return;
    }
    // Sticky mode: a plain click adds, Ctrl- or Shift-click takes out.
    if (!inSelection) {
        m_selected.append(view);
    } else if (additive) {
        view->setSelected(false);
        m_selected.removeOne(view);
    }
    // Flags and raises what is left and tells the delegate. A view just taken out is no longer in
    // the list, so its flag had to be cleared above.
    select(m_selected, true);
    if (m_delegate)
        m_delegate->canvasInspectsNodeView(view);
}

NodeView *NodeCanvas::currentHoverNode() const
{
    return m_currentHoverNode;
}

NodeView *NodeCanvas::nodeDragInProgress() const
{
    return m_pressedNodeView && m_pressedNodeView->isDragging ? m_pressedNodeView.data() : nullptr;
}

PortView *NodeCanvas::portView(const QPointF &point) const
{
    for (NodeView *view : m_nodes) {
        // List order decides here, whereas nodeViewAt() goes by stack order, so the two can name
        // different nodes where frames overlap.
        if (view->frame().contains(point))
            return view->portView(point - view->frameOrigin());
    }
    return nullptr;
}

NodeView *NodeCanvas::nodeViewAt(const QPointF &point) const
{
    NodeView *top = nullptr;
    for (QGraphicsItem *item : items(point, Qt::IntersectsItemBoundingRect)) {
        // Child items are parts of some other item; only top-level ones can be the answer.
        if (item->parentItem())
            continue;
        auto *view = dynamic_cast<NodeView *>(item);
        if (view && (!top || view->stackOrder > top->stackOrder))
            top = view;
    }
    return top;
}

QSizeF NodeCanvas::requiredSize() const
{
    QPointF extent(0, 0);
    for (NodeView *view : m_nodes) {
        const QRectF frame = view->frame();
        // Right and bottom are taken separately: frames ending at (300, 80) and (100, 200) give
        // (300, 200). Starting from 0, nodes left of or above the origin add nothing.
        extent.setX(std::max(extent.x(), frame.right()));
        extent.setY(std::max(extent.y(), frame.bottom()));
    }
    if (m_draggingLink) {
        if (const std::optional<QRectF> end = m_draggingLink->portTo()->hitRect()) {
            extent.setX(std::max(extent.x(), end->right()));
            extent.setY(std::max(extent.y(), end->bottom()));
        }
    }
    return requiredCanvasSize(m_visibleSize, extent);
}

void NodeCanvas::relayoutWidths()
{
    // All frames are read before any view changes width, so each room is worked out from the same
    // layout. Rooms and nodes pair up by index.
    QList<QRectF> frames;
    frames.reserve(m_nodes.size());
    for (NodeView *view : std::as_const(m_nodes))
        frames.append(view->frame());
    const QList<double> rooms = roomsToTheRight(frames);
    // One size for the scene at the end, not one per view that changed.
    m_layingOut = true;
    for (qsizetype i = 0; i < m_nodes.size(); ++i)
        m_nodes[i]->setRoomToTheRight(rooms[i]);
    m_layingOut = false;
    invalidateIntrinsicContentSize();
}

void NodeCanvas::invalidateIntrinsicContentSize()
{
    if (m_layingOut)
        return;
    const QRectF rect(QPointF(0, 0), requiredSize());
    // Setting the rectangle makes the attached views recompute their scroll ranges, so an
    // unchanged one is not set again.
    if (rect != sceneRect())
        setSceneRect(rect);
}

void NodeCanvas::setVisibleSize(const QSizeF &size)
{
    // NodeDragScroll passes its viewport size undivided by the zoom, so zooming alone does not
    // change it.
    m_visibleSize = size;
    invalidateIntrinsicContentSize();
}

void NodeCanvas::autoscroll(const QPointF &point)
{
    // Scrolling replays the last pointer event at the new scroll position, which drags on by
    // the scrolled distance; that replay must not scroll again.
    if (m_autoscrolling)
        return;
    m_autoscrolling = true;
    // With no margins the view scrolls just far enough to show the point, and not at all when it
    // is already visible.
    for (QGraphicsView *view : views())
        view->ensureVisible(QRectF(point, QSizeF(1, 1)), 0, 0);
    m_autoscrolling = false;
}

void NodeCanvas::showCanvasMenu(const CanvasMouseEvent &event)
{
    if (m_delegate)
        m_delegate->canvasContextMenu(event);
}

void NodeCanvas::mouseExited()
{
    // A menu opened from the canvas covers it; what it pastes belongs where it was opened.
    if (!QApplication::activePopupWidget())
        m_pointerPoint.reset();
    if (m_currentHoverNode)
        m_currentHoverNode->clearPortHighlight();
    if (m_delegate)
        m_delegate->portHoverEnded();
}

} // namespace ulvo
