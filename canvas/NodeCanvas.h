#pragma once

#include "canvas/CanvasMouseEvent.h"
#include "canvas/LinkContainer.h"
#include "canvas/Selectable.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QGraphicsRectItem;

namespace ulvo {

class CanvasDelegate;
class Link;
class LinkView;
class Node;
class NodeView;
class PortView;
class Project;

// The canvas on which one document's graph is shown and edited: one NodeView per node, one
// LinkView per link, the selection shared by the whole canvas subsystem, the hit tests of ports
// and links, the size the view needs, and the pointer interaction (rubber band, link dragging
// and creation, node dragging and snapping, port hover).
//
// A QGraphicsScene in canvas points (origin top left, y downwards, unchanged by the zoom). Its
// own ordered lists, not the scene's stacking, decide hit-testing and selection order. The
// canvas observes the project and owns no model object: every edit goes through the project's
// operations. Main thread only.
class NodeCanvas : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit NodeCanvas(QObject *parent = nullptr);
    ~NodeCanvas() override;

    void setDelegate(CanvasDelegate *delegate) { m_delegate = delegate; }
    CanvasDelegate *delegate() const { return m_delegate; }
    std::shared_ptr<Project> project() const { return m_project.lock(); }

    // Replaces the views by those of the project's nodes and links; returns the new node views
    // followed by the new link views. The selection is left as it was.
    QList<Selectable *> load(const std::shared_ptr<Project> &project);
    // Removes every view and forgets the project; the project is not touched.
    void clear();

    // Views for the nodes at their stored origins (the canvas's centre without one).
    QList<Selectable *> addNodeViews(const QList<std::shared_ptr<Node>> &nodes);
    // Views for the links whose two node views and port views are on the canvas.
    QList<Selectable *> addLinkViews(const QList<std::shared_ptr<Link>> &links);
    // Removes the views of these nodes, and of the links drawn to them.
    void removeNodeViews(const QList<std::shared_ptr<Node>> &nodes);
    void removeLinkViews(const QList<std::shared_ptr<Link>> &links);
    void add(NodeView *nodeView);
    void add(LinkView *linkView);
    void remove(LinkView *linkView);

    const QList<NodeView *> &nodes() const { return m_nodes; }
    const QList<LinkView *> &links() const { return m_links; }
    NodeView *nodeView(const QString &nodeId) const { return m_nodeById.value(nodeId); }
    LinkView *draggingLink() const { return m_draggingLink; }
    LinkContainer &linkContainer() { return m_linkContainer; }

    // The selection, in selection order.
    const QList<Selectable *> &selected() const { return m_selected; }
    QList<NodeView *> selectedNodeViews() const;
    // The selection becomes `items`, each flagged `flag`; selected node views come to the top.
    void select(const QList<Selectable *> &items, bool flag);
    void clearSelection();
    // The selection rules of a click on a node view (sticky mode, Ctrl or Shift).
    void nodeViewClicked(NodeView *view, const CanvasMouseEvent &event);
    bool stickySelection() const { return m_stickySelection; }
    void setStickySelection(bool sticky) { m_stickySelection = sticky; }

    // Where the last press on the empty canvas or on a link happened: where a paste lands when
    // the pointer is elsewhere.
    const std::optional<QPointF> &lastMouseDownPoint() const { return m_lastMouseDownPoint; }
    // Where the pointer is on the canvas while it is over the view (a menu opened from the
    // canvas keeps the point it was opened at): where a paste lands.
    const std::optional<QPointF> &pointerPoint() const { return m_pointerPoint; }
    bool rubberBandInProgress() const { return m_selectionLayer != nullptr; }
    NodeView *currentHoverNode() const;
    // The node view being dragged, if a node drag is under way.
    NodeView *nodeDragInProgress() const;

    // The port under a point: the first node view in list order whose frame holds the point
    // decides alone.
    PortView *portView(const QPointF &point) const;
    // The topmost node view whose frame holds the point.
    NodeView *nodeViewAt(const QPointF &point) const;

    // Called by the node views.
    void portMouseDown(PortView *portView, NodeView *nodeView, const CanvasMouseEvent &event);
    void moveSelected(NodeView *except, const CanvasMouseEvent &event);
    void finishNodeDrag(NodeView *view, Qt::KeyboardModifiers modifiers);
    void showCanvasMenu(const CanvasMouseEvent &event);
    void autoscroll(const QPointF &point);

    // The size the view needs: 120 past the visible area and past the furthest node or dragged
    // link end. Kept as the scene rectangle.
    QSizeF requiredSize() const;
    void invalidateIntrinsicContentSize();
    // Tells every node view how far it may grow to the right before it meets the next node
    // beside it; called whenever nodes are added, removed or moved.
    void relayoutWidths();
    // The view's visible size in points at magnification 1.
    void setVisibleSize(const QSizeF &size);

    // The pointer left the view.
    void mouseExited();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // The event in canvas terms; its delta runs from the previous pointer event the canvas saw.
    CanvasMouseEvent canvasEvent(const QGraphicsSceneMouseEvent *event);
    void canvasMouseDown(const CanvasMouseEvent &event);
    void canvasMouseDragged(const CanvasMouseEvent &event);
    void canvasMouseUp(const CanvasMouseEvent &event);
    void updateHover(const QPointF &point);
    void updateRubberBand(const QPointF &point);
    void finishLinkDrag(const QPointF &point);
    void endLinkDrag();
    void addLinkView(const std::shared_ptr<Link> &link, QList<Selectable *> &into);
    void deleteLinkView(LinkView *view);
    void raise(NodeView *view);
    void notifySelection();
    // Drops removed views from the selection, telling the controller when that changed it.
    void forgetSelected(const QSet<Selectable *> &removed);

    CanvasDelegate *m_delegate = nullptr;
    std::weak_ptr<Project> m_project;
    QList<NodeView *> m_nodes;
    QHash<QString, NodeView *> m_nodeById;
    QList<LinkView *> m_links;
    QMultiHash<LinkIdentity, LinkView *> m_linkByIdentity;
    LinkContainer m_linkContainer;
    LinkView *m_draggingLink = nullptr;
    QGraphicsRectItem *m_selectionLayer = nullptr;
    std::optional<QPointF> m_selectionStartPoint;
    QList<Selectable *> m_selected;
    QPointer<NodeView> m_currentHoverNode;
    QPointer<NodeView> m_pressedNodeView;
    std::optional<QPointF> m_lastMouseDownPoint;
    std::optional<QPointF> m_pointerPoint;
    QPointF m_lastPointerPoint;
    bool m_stickySelection = false;
    bool m_autoscrolling = false;
    bool m_layingOut = false;
    quint64 m_stackCounter = 0;
    QSizeF m_visibleSize;
};

} // namespace ulvo
