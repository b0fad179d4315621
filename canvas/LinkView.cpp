#include "canvas/LinkView.h"

#include "canvas/LinkContainer.h"
#include "canvas/NodeView.h"
#include "graph/Link.h"
#include "graph/Node.h"

#include <QPainter>

namespace ulvo {

namespace {

bool nodeEnabled(const std::shared_ptr<PortView> &portView)
{
    const std::shared_ptr<Port> port = portView->port();
    const std::shared_ptr<Node> node = port ? port->node() : nullptr;
    return node && node->enabled();
}

} // namespace

LinkIdentity LinkIdentity::of(const Link &link)
{
    return {link.from()->key(), link.to()->key()};
}

LinkView::LinkView(LinkContainer *container, std::shared_ptr<PortView> portFrom,
                   std::shared_ptr<PortView> portTo, const std::shared_ptr<Link> &link)
    : m_container(container), m_portFrom(std::move(portFrom)), m_portTo(std::move(portTo)),
      m_link(link)
{
    if (link)
        m_identity = LinkIdentity::of(*link);
    setAcceptedMouseButtons(Qt::NoButton);
    m_curve = computeCurve();
    if (m_curve)
        m_line = m_curve->trimmedPath(linkmetrics::clearedDiscDiameter / 2);
    m_bounds = computeBounds();
}

LinkView::~LinkView() = default;

void LinkView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

std::optional<QRectF> LinkView::fromRect() const
{
    return m_portFrom->canvasRect();
}

std::optional<QRectF> LinkView::toRect() const
{
    if (m_portTo->isVirtual())
        return m_portTo->hitRect();
    return m_portTo->canvasRect();
}

std::optional<LinkCurve> LinkView::computeCurve() const
{
    const std::optional<QRectF> from = fromRect();
    const std::optional<QRectF> to = toRect();
    if (!from || !to)
        return std::nullopt;
    const std::shared_ptr<Port> port = m_portFrom->port();
    const bool fromIsInput = port && port->direction() == PortDirection::input;
    return linkCurve(*from, *to, fromIsInput);
}

std::optional<QRectF> LinkView::selectionRect() const
{
    const std::optional<QRectF> from = fromRect();
    const std::optional<QRectF> to = m_portTo->canvasRect();
    if (!from || !to)
        return std::nullopt;
    return linkSelectionRect(*from, *to);
}

bool LinkView::isEqual(const LinkView &other) const
{
    const std::shared_ptr<Link> mine = link();
    const std::shared_ptr<Link> theirs = other.link();
    if (!mine || !theirs)
        return !mine && !theirs;
    return *mine == *theirs;
}

QString LinkView::description() const
{
    const std::shared_ptr<Link> link = this->link();
    if (!link)
        return QStringLiteral("No link");
    return QStringLiteral("linkView ") + link->description() + QStringLiteral(" selected: ") +
           (m_selected ? QStringLiteral("true") : QStringLiteral("false"));
}

QRectF LinkView::computeBounds() const
{
    if (!m_curve)
        return {};
    // The end discs and the selected underlay reach past the curve's control points.
    const double margin = linkmetrics::clearedDiscDiameter / 2 + linkmetrics::selectedUnderlayWidth;
    return m_curve->path().controlPointRect().adjusted(-margin, -margin, margin, margin);
}

void LinkView::updateGeometry()
{
    m_curve = computeCurve();
    m_line = m_curve ? m_curve->trimmedPath(linkmetrics::clearedDiscDiameter / 2) : QPainterPath();
    const QRectF bounds = computeBounds();
    if (bounds != m_bounds) {
        prepareGeometryChange();
        m_bounds = bounds;
    }
    update();
}

void LinkView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_curve || !m_container)
        return;
    const LinkCurve &curve = *m_curve;
    const LinkColors &colors = m_container->colors();
    // Once the line is thinner than a pixel (an overview of a large project), smoothing it costs
    // most of the drawing and shows nothing.
    const double scale = painter->worldTransform().m11();
    painter->setRenderHint(QPainter::Antialiasing, scale * linkmetrics::lineWidth >= 1.0);

    // The line stops short of each end so the port's notch shows around the end dot. Cutting
    // the curve is far cheaper than clipping to a shape with holes; flat caps end it exactly
    // where a clip would.
    const QPainterPath &path = m_line;
    if (m_selected) {
        painter->strokePath(path, QPen(colors.selectedLine, linkmetrics::selectedUnderlayWidth,
                                       Qt::SolidLine, Qt::FlatCap));
    }
    const bool fromEnabled = nodeEnabled(m_portFrom);
    const bool toEnabled = nodeEnabled(m_portTo);
    const QColor line = m_selected                 ? colors.enabledAndSelectedLine
                        : fromEnabled && toEnabled ? colors.enabledLine
                                                   : colors.disabledLine;
    painter->strokePath(path, QPen(line, linkmetrics::lineWidth, Qt::SolidLine, Qt::FlatCap));

    const double dot = linkmetrics::endDotDiameter / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(fromEnabled ? colors.enabledConnection : colors.disabledConnection);
    painter->drawEllipse(curve.end, dot, dot);
    painter->setBrush(toEnabled ? colors.enabledConnection : colors.disabledConnection);
    painter->drawEllipse(curve.start, dot, dot);
}

} // namespace ulvo
