/*
 * Builds the view of a node, keeps its size, ports and outline in step, paints it and turns
 * pointer events into calls of the canvas. make() constructs the view and then runs initialise(),
 * which builds the content, starts observing and does the first layout. Later property changes and
 * new limits on the width go through invalidateIntrinsicSize() to setFrameSize(), where ports,
 * outline and attached links are brought up to date. A left-button gesture runs from mouseDown()
 * through mouseDragged() to mouseUp(); they share isDragging and enableDrag, which the release
 * resets for the next gesture.
 */
#include "canvas/NodeView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/FadingShapeItem.h"
#include "canvas/LinkView.h"
#include "canvas/NodeBodyPainter.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NoteNodeView.h"
#include "canvas/RequestNodeView.h"
#include "graph/Node.h"
#include "graph/TypedProperties.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace ulvo {

namespace {

// Milliseconds on a clock that never jumps, for telling double clicks apart.
qint64 monotonicMilliseconds()
{
    // The clock starts at the first call, so a reading means something only when compared with
    // another one.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace

QFont NodeView::labelFont()
{
    // Sized in canvas points like the node around it, so the label fits the node's 56-point
    // height at every screen resolution.
    static const QFont font = [] {
        QFont font = Fonts::systemFont(14, Fonts::Weight::Medium);
        font.setPixelSize(14);
        return font;
    }();
    return font;
}

NodeView *NodeView::make(const std::shared_ptr<Node> &node, const QPointF &origin)
{
    const QRectF frame(origin, QSizeF(nodemetrics::newNodeWidth, nodemetrics::nodeHeight));
    NodeView *view = nullptr;
    switch (node->nodeType()) {
    case NodeType::Request:
        view = new RequestNodeView(node, frame);
        break;
    case NodeType::Label:
        view = new NoteNodeView(node, frame);
        break;
    default:
        view = new NodeView(node, frame);
        break;
    }
    // Kept out of the constructor because it calls virtual methods: during NodeView's constructor
    // these would run the base versions, not those of a Request or note view.
    view->initialise();
    return view;
}

NodeView::NodeView(const std::shared_ptr<Node> &node, const QRectF &frame)
    : m_node(node), m_nodeId(node->id()), m_size(frame.size())
{
    setPos(frame.topLeft());
    setFlag(ItemSendsGeometryChanges);
    setAcceptedMouseButtons(Qt::NoButton);
    // Node bodies are redrawn from a cached image: a canvas of a thousand nodes stays cheap.
    setCacheMode(DeviceCoordinateCache);
    for (const auto &port : node->ports()) {
        if (port->hidden())
            continue;
        if (port->direction() == PortDirection::input)
            m_inlets.append(std::make_shared<PortView>(port, this));
        else if (port->direction() == PortDirection::output)
            m_outlets.append(std::make_shared<PortView>(port, this));
    }
}

void NodeView::initialise()
{
    // The content comes first, since the layout at the end measures it: the width of a plain node
    // follows from m_labelText.
    setupViews();
    observeProperties();
    invalidateIntrinsicSize();
}

NodeView::~NodeView()
{
    // The properties were handed a plain pointer to this view, so each one still alive must drop
    // it here. Holding them weakly lets a property go before the view does.
    for (const auto &weak : std::as_const(m_observed)) {
        if (const auto property = weak.lock())
            property->removeObserver(this);
    }
}

void NodeView::setupViews()
{
    const std::shared_ptr<Node> node = this->node();
    m_labelText = node ? node->defaultLabel() : QString();
}

void NodeView::observeProperties()
{
    const std::shared_ptr<Node> node = this->node();
    if (!node)
        return;
    if (auto enabled = node->property<BooleanProperty>(Node::enabledKey))
        observe(enabled);
    if (auto label = node->property<StringProperty>(Node::labelKey))
        observe(label);
}

void NodeView::observe(const std::shared_ptr<PropertyProtocol> &property)
{
    property->addObserver(this);
    m_observed.append(property);
}

void NodeView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

bool NodeView::nodeEnabled() const
{
    const std::shared_ptr<Node> node = this->node();
    // A node that is gone counts as disabled, so a view outliving its node is painted in the
    // disabled colours.
    return node && node->enabled();
}

double NodeView::minimumPortWidth() const
{
    if (!node())
        return 50.0;
    return ulvo::minimumPortWidth(int(m_inlets.size()), int(m_outlets.size()));
}

double NodeView::labelTextWidth() const
{
    return QFontMetricsF(labelFont()).horizontalAdvance(m_labelText);
}

QSizeF NodeView::intrinsicSize() const
{
    return {nodeViewWidth(labelTextWidth(), int(m_inlets.size()), int(m_outlets.size())),
            nodemetrics::nodeHeight};
}

void NodeView::invalidateIntrinsicSize()
{
    QSizeF size = intrinsicSize();
    // The room to the right is applied only here; when widthFollowsContent() is false, the
    // intrinsic width stands even if it reaches past that room.
    if (widthFollowsContent())
        size.setWidth(widthWithin(size.width(), m_roomToTheRight, minimumPortWidth()));
    setFrameSize(size);
}

void NodeView::setRoomToTheRight(double room)
{
    if (room == m_roomToTheRight)
        return;
    m_roomToTheRight = room;
    invalidateIntrinsicSize();
}

// The empty outline marks a view that was never laid out. m_size already holds the constructor's
// frame, so a view whose first size is exactly that frame would otherwise return early and keep
// its ports unplaced.
void NodeView::setFrameSize(const QSizeF &size)
{
    update();
    // Ports and links depend on the size alone (a view's ports never change), so an unchanged
    // size leaves them be: laying out every view again is what opening a large project does.
    if (size == m_size && !m_cachedPath.isEmpty())
        return;
    if (size != m_size) {
        // Qt must hear of the change while boundingRect() still returns the old size, so this
        // precedes the assignment; the other way round, the scene's index could go stale.
        prepareGeometryChange();
        m_size = size;
    }
    // Ports and outline are renewed before the hook and the links, so both work from the new
    // layout.
    layoutPorts();
    frameSizeDidChange();
    redrawLinks();
    update();
    if (m_canvas)
        m_canvas->invalidateIntrinsicContentSize();
}

void NodeView::layoutPorts()
{
    for (int i = 0; i < m_inlets.size(); ++i)
        m_inlets[i]->setFrame(inletFrame(i));
    // Outputs sit on the bottom edge, so their frames depend on the height as well; inputs on the
    // top edge need just their index.
    for (int i = 0; i < m_outlets.size(); ++i)
        m_outlets[i]->setFrame(outletFrame(i, m_size.height()));
    m_cachedPath = nodeBodyOutline(m_size, int(m_inlets.size()), int(m_outlets.size()));
}

void NodeView::redrawLinks()
{
    for (LinkView *link : std::as_const(m_attachedLinks))
        link->updateGeometry();
}

// Links are kept as plain pointers and at most once each. A link has to be detached before it is
// destroyed, or the next redrawLinks() would call into a deleted object.
void NodeView::attach(LinkView *link)
{
    if (!m_attachedLinks.contains(link))
        m_attachedLinks.append(link);
}

void NodeView::detach(LinkView *link)
{
    m_attachedLinks.removeAll(link);
}

QVariant NodeView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Qt sends this notice only because the constructor set ItemSendsGeometryChanges. It covers
    // every move made through setPos(), so callers of setFrameOrigin() need not redraw links
    // themselves.
    if (change == ItemPositionHasChanged)
        redrawLinks();
    return QGraphicsObject::itemChange(change, value);
}

QRectF NodeView::boundingRect() const
{
    return {QPointF(0, 0), m_size};
}

void NodeView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    paintContent(painter);
}

void NodeView::paintContent(QPainter *painter)
{
    paintBody(painter);
    const double margin = nodemetrics::labelMargin;
    // The label's box is 24 high and centred 2 below the middle: in a node 56 high it runs from 18
    // to 42, around 30.
    paintLabel(painter,
               QRectF(margin, m_size.height() / 2 + 2 - 12, m_size.width() - 2 * margin, 24));
}

void NodeView::paintBody(QPainter *painter) const
{
    NodeBodyLook look;
    look.fill = NamedColors::color(nodeEnabled() ? QStringLiteral("enabledNodeColor")
                                                 : QStringLiteral("disabledNodeColor"));
    look.shadow = NamedColors::color(QStringLiteral("darkGray"));
    look.selection = NamedColors::color(QStringLiteral("systemBlue"));
    look.selected = m_selected;
    NodeBodyPainter::paint(painter, m_cachedPath, look);
}

void NodeView::paintLabel(QPainter *painter, const QRectF &rect) const
{
    painter->setFont(labelFont());
    painter->setPen(NamedColors::color(nodeEnabled() ? QStringLiteral("enabledNodeTextColor")
                                                     : QStringLiteral("disabledNodeTextColor")));
    // Text and width are enough to tell whether the elided label is stale, because labelFont()
    // returns the same font on every call.
    if (m_elidedWidth != rect.width() || m_elidedFrom != m_labelText) {
        m_elidedLabel =
            QFontMetricsF(labelFont()).elidedText(m_labelText, Qt::ElideMiddle, rect.width());
        m_elidedFrom = m_labelText;
        m_elidedWidth = rect.width();
    }
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_elidedLabel);
}

void NodeView::highlightBorder()
{
    if (m_cachedPath.isEmpty())
        return;
    auto *border = new FadingShapeItem(m_cachedPath, this);
    border->setObjectName(QStringLiteral("highlightBorder"));
    border->setInnerStroke(QPen(NamedColors::color(QStringLiteral("systemOrange")), 5.0));
    border->flash(2, 400);
}

void NodeView::highlightPort(PortView *portView, const QRectF &rect)
{
    if (isDragging || portView == m_currentHighlightPort)
        return;
    // Removing the old disc first keeps at most one on the view when the pointer passes from port
    // to port.
    clearPortHighlight();
    m_currentHighlightPort = portView;
    QPainterPath disc;
    // The disc is inset by 7 on every side, so a rectangle 30 wide would give a disc 16 across.
    disc.addEllipse(rect.adjusted(7, 7, -7, -7));
    m_portHighlight = new FadingShapeItem(disc, this);
    m_portHighlight->setObjectName(QStringLiteral("portHighlight"));
    m_portHighlight->setBrush(NamedColors::color(QStringLiteral("systemGray")));
    m_portHighlight->fadeIn(0.4, 300);
}

void NodeView::clearPortHighlight()
{
    m_currentHighlightPort = nullptr;
    // Deleting the item also nulls the QPointer, which is how hasPortHighlight() turns false; a
    // second call then deletes null, which does nothing.
    delete m_portHighlight;
}

bool NodeView::hasPortHighlight() const
{
    return !m_portHighlight.isNull();
}

PortView *NodeView::portView(const QPointF &viewPoint) const
{
    for (const auto &list : {&m_inlets, &m_outlets}) {
        for (const auto &portView : *list) {
            // A port that gives no hit rectangle is passed over and cannot be found by a point.
            const std::optional<QRectF> hit = portView->hitRect();
            if (hit && hit->contains(viewPoint))
                return portView.get();
        }
    }
    return nullptr;
}

NodeView::PropertyChange NodeView::describeChange(PropertyProtocol &property) const
{
    PropertyChange change;
    change.key = property.key();
    // Key and type must both match: a property stored under the enabled key with another type
    // leaves isEnabledFlag false.
    if (auto *enabled = dynamic_cast<BooleanProperty *>(&property);
        enabled && change.key == Node::enabledKey) {
        change.isEnabledFlag = true;
        change.enabledValue = enabled->value();
    }
    change.isLabel = change.key == Node::labelKey && dynamic_cast<StringProperty *>(&property);
    return change;
}

void NodeView::propertyDidChange(PropertyProtocol &property)
{
    // Described before the thread test, so overrides of describeChange() can run on a run's thread
    // and must not touch the view's scene state. The queued call carries its own copy and does not
    // use the reference after this method returns.
    const PropertyChange change = describeChange(property);
    if (QThread::currentThread() == thread()) {
        applyPropertyChange(change);
        return;
    }
    // A run writes properties on its own thread; the view follows on the main thread (and not
    // at all if it is gone by then).
    QMetaObject::invokeMethod(
        this, [this, change] { applyPropertyChange(change); }, Qt::QueuedConnection);
}

void NodeView::applyPropertyChange(const PropertyChange &change)
{
    if (change.isLabel) {
        // The text is read from the node when the change is applied, not carried in the change, so
        // a queued change picks up the label as it is by then.
        const std::shared_ptr<Node> node = this->node();
        m_labelText = node ? node->defaultLabel() : QString();
    }
    // Needed for changes of the enabled state too: setFrameSize() asks for a repaint before it
    // compares sizes, and that repaint shows the new colours when the size stays the same.
    invalidateIntrinsicSize();
    // Links of disabled nodes are drawn differently.
    if (change.key == Node::enabledKey)
        redrawLinks();
}

void NodeView::mouseDown(const CanvasMouseEvent &event)
{
    if (!m_canvas)
        return;
    dragStart = frameOrigin();
    if (PortView *port = portView(mapFromScene(event.point))) {
        m_canvas->portMouseDown(port, this, event);
        // The press belongs to a link now; mouseDragged() ignores the node until mouseUp() sets
        // this back to true.
        enableDrag = false;
        return;
    }
    m_canvas->nodeViewClicked(this, event);
}

void NodeView::rightMouseDown(const CanvasMouseEvent &event)
{
    if (!m_canvas)
        return;
    if (PortView *port = portView(mapFromScene(event.point))) {
        m_canvas->portMouseDown(port, this, event);
        return;
    }
    // A right click selects like a left click, then the canvas's menu opens.
    mouseDown(event);
    m_canvas->showCanvasMenu(event);
}

void NodeView::mouseDragged(const CanvasMouseEvent &event)
{
    if (!m_canvas || !m_selected || !enableDrag)
        return;
    if (!isDragging) {
        // On the first movement, before anything has moved, every selected view records where it
        // stands, because the press recorded only the start of the view under the pointer.
        for (NodeView *view : m_canvas->selectedNodeViews())
            view->dragStart = view->frameOrigin();
        dragStart = frameOrigin();
        isDragging = true;
    }
    shouldSnap = true;
    const QPointF origin = frameOrigin() + event.delta;
    // A step past the top or left edge is dropped whole, on both axes: from (5, 40), a delta of
    // (-8, 3) gives x = -3, so y stays 40 and the canvas is not told to move the rest of the
    // selection.
    if (origin.x() < 0 || origin.y() < 0)
        return;
    setFrameOrigin(origin);
    m_canvas->autoscroll(event.point);
    m_canvas->moveSelected(this, event);
}

void NodeView::mouseUp(const CanvasMouseEvent &event)
{
    if (!m_canvas)
        return;
    const qint64 now = monotonicMilliseconds();
    const bool doubleClick =
        m_lastClick && std::abs(now - *m_lastClick) < QApplication::doubleClickInterval();
    // A double click clears the stored time, so a third quick release starts afresh. With an
    // interval of 400, releases at 1000, 1300 and 1500 give one double click, at 1300.
    m_lastClick = doubleClick ? std::nullopt : std::optional<qint64>(now);
    // The drag is finished while isDragging is still true; the flag falls only after the canvas
    // returns.
    if (isDragging)
        m_canvas->finishNodeDrag(this, event.modifiers);
    isDragging = false;
    enableDrag = true;
    if (doubleClick) {
        m_canvas->clearSelection();
        m_canvas->select({this}, true);
    }
}

} // namespace ulvo
