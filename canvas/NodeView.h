#pragma once

#include "canvas/CanvasMouseEvent.h"
#include "canvas/NodeCanvas.h"
#include "canvas/PortView.h"
#include "canvas/Selectable.h"
#include "graph/Property.h"

#include <QGraphicsObject>
#include <QList>
#include <QPainterPath>
#include <QPointer>

#include <limits>
#include <memory>
#include <optional>

namespace ulvo {

class LinkView;
class Node;
class FadingShapeItem;

// The view of one node on the canvas: a rounded body with the node's label, its visible inputs
// as notches in the top edge and its outputs as notches in the bottom edge. It keeps one
// PortView per drawn port, answers which port lies under a point, shows the port and border
// highlights, follows the node's "node.enabled" and "node.label" properties and turns pointer
// events (handed to it by the canvas) into calls of the canvas.
//
// Made only through make(), which picks the class for the node's kind. The canvas owns the view
// (through its scene); the view holds its node weakly. Main thread only, except that property
// observers may be called on a run's thread: the view then re-posts to the main thread.
class NodeView : public QGraphicsObject, public Selectable, public PropertyChangeObserver
{
    Q_OBJECT

public:
    // A Request node gets a RequestNodeView, a Label node a NoteNodeView, any other node a
    // NodeView, each with the frame (origin, 240 × 56) before it sizes itself.
    static NodeView *make(const std::shared_ptr<Node> &node, const QPointF &origin);
    ~NodeView() override;

    std::shared_ptr<Node> node() const { return m_node.lock(); }
    // The node's id when the view was made: the key of the view on its canvas.
    const QString &nodeId() const { return m_nodeId; }
    NodeCanvas *canvas() const { return m_canvas; }
    void setCanvas(NodeCanvas *canvas) { m_canvas = canvas; }

    const QList<std::shared_ptr<PortView>> &inlets() const { return m_inlets; }
    const QList<std::shared_ptr<PortView>> &outlets() const { return m_outlets; }

    QRectF frame() const { return {pos(), m_size}; }
    QPointF frameOrigin() const { return pos(); }
    void setFrameOrigin(const QPointF &origin) { setPos(origin); }
    QSizeF frameSize() const { return m_size; }

    QString labelText() const { return m_labelText; }

    bool selected() const override { return m_selected; }
    void setSelected(bool selected) override;
    NodeView *asNodeView() override { return this; }

    // Flashes an orange border inside the body twice; nothing before the body exists.
    void highlightBorder();
    // Shows the hover disc of a port (`rect` is its highlight rectangle); nothing while the node
    // is dragged or when that port is already highlighted.
    void highlightPort(PortView *portView, const QRectF &rect);
    void clearPortHighlight();
    PortView *currentHighlightPort() const { return m_currentHighlightPort; }
    bool hasPortHighlight() const;

    // The first port view of the inputs, then the outputs, whose hit rectangle holds the point
    // (in the view's coordinates).
    PortView *portView(const QPointF &viewPoint) const;
    // 38 × the larger number of visible inputs and outputs, less 6; 50 when the node is gone.
    double minimumPortWidth() const;
    // How far the view may reach to the right before it meets the next node beside it (told by
    // the canvas whenever nodes are placed). A view whose content asks for more stops there,
    // eliding its label, but never gets narrower than its ports and a short label need.
    double roomToTheRight() const { return m_roomToTheRight; }
    void setRoomToTheRight(double room);
    // The body outline as last laid out (used by the border flash).
    const QPainterPath &cachedPath() const { return m_cachedPath; }

    // Drag state, read and written by the canvas during a node drag.
    QPointF dragStart;
    bool isDragging = false;
    // False from a press on one of its ports to the next release: the pointer drags the link.
    bool enableDrag = true;
    // Moved in the current drag, to be snapped when it ends.
    bool shouldSnap = false;
    // The base of the view's stacking: plain node views lie under the links, notes over them.
    virtual double stackingLayer() const { return 0.0; }
    // Stacking among node views: the higher one is drawn over and hit before the lower one.
    quint64 stackOrder = 0;

    // Pointer events, handed over by the canvas (which sees every event first).
    virtual void mouseDown(const CanvasMouseEvent &event);
    void rightMouseDown(const CanvasMouseEvent &event);
    virtual void mouseDragged(const CanvasMouseEvent &event);
    virtual void mouseUp(const CanvasMouseEvent &event);

    // The link views drawn from or to this view's ports, kept by the canvas so that moving the
    // view reshapes exactly those links.
    const QList<LinkView *> &attachedLinks() const { return m_attachedLinks; }
    void attach(LinkView *link);
    void detach(LinkView *link);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void propertyDidChange(PropertyProtocol &property) final;

protected:
    NodeView(const std::shared_ptr<Node> &node, const QRectF &frame);

    // What changed, taken on the writing thread so the main thread needs no property object.
    struct PropertyChange
    {
        QString key;
        bool isEnabledFlag = false;
        bool isLabel = false;
        bool enabledValue = true;
        // Set by a view that looks at more than the key (the Request badge).
        bool redraw = false;
    };
    virtual PropertyChange describeChange(PropertyProtocol &property) const;
    // Reacts to a change on the main thread.
    virtual void applyPropertyChange(const PropertyChange &change);

    // Builds the label; subclasses build their own content instead.
    virtual void setupViews();
    // Adds the view to the observers of "node.enabled" and "node.label".
    virtual void observeProperties();
    void observe(const std::shared_ptr<PropertyProtocol> &property);
    // The width and height the view takes for its content.
    virtual QSizeF intrinsicSize() const;
    // Whether the width follows the content (and so is held back by a neighbour); a note keeps
    // the size the user gave it.
    virtual bool widthFollowsContent() const { return true; }
    // Takes the intrinsic size, lays the ports out and rebuilds the body outline.
    void invalidateIntrinsicSize();
    void setFrameSize(const QSizeF &size);
    // After every layout of the frame size, for content placed by it.
    virtual void frameSizeDidChange() {}
    virtual void paintContent(QPainter *painter);
    // The shadow, the body in the colour of the node's state and the selection outline.
    void paintBody(QPainter *painter) const;
    void paintLabel(QPainter *painter, const QRectF &rect) const;
    static QFont labelFont();
    double labelTextWidth() const;
    bool nodeEnabled() const;

    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    QString m_labelText;
    // The label as last drawn, elided to the width it had then: eliding shapes the whole text,
    // about half of what drawing a label costs, and views are drawn again at every zoom step.
    mutable QString m_elidedLabel;
    mutable QString m_elidedFrom;
    mutable double m_elidedWidth = -1.0;

    // Repaints the links drawn to this view (their colours follow the node's state).
    void redrawLinks();

private:
    void initialise();
    void layoutPorts();

    std::weak_ptr<Node> m_node;
    QString m_nodeId;
    QPointer<NodeCanvas> m_canvas;
    QList<std::shared_ptr<PortView>> m_inlets;
    QList<std::shared_ptr<PortView>> m_outlets;
    QList<std::weak_ptr<PropertyProtocol>> m_observed;
    QList<LinkView *> m_attachedLinks;
    QSizeF m_size;
    double m_roomToTheRight = std::numeric_limits<double>::infinity();
    bool m_selected = false;
    PortView *m_currentHighlightPort = nullptr;
    QPointer<FadingShapeItem> m_portHighlight;
    QPainterPath m_cachedPath;
    std::optional<qint64> m_lastClick;
};

} // namespace ulvo
