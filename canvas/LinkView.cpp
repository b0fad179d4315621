#include "canvas/LinkView.h"

#include "canvas/DevicePixelCopy.h"
#include "canvas/LinkContainer.h"
#include "canvas/NodeView.h"
#include "graph/Link.h"
#include "graph/Node.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

namespace ulvo {

namespace {

// Only a dot whose centre lies on an eighth of a device pixel is copied: the usual zoom steps
// put every dot there, and a copy then covers exactly the pixels drawing it would.
constexpr double dotOffsetSteps = 8.0;
constexpr int keptDotKilobytes = 1024;

struct DotKey
{
    double scaleX;
    double scaleY;
    double offsetX;
    double offsetY;
    QRgb color;
    uint hints;

    bool operator==(const DotKey &) const = default;
};

size_t qHash(const DotKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.scaleX, key.scaleY, key.offsetX, key.offsetY, key.color, key.hints);
}

QCache<DotKey, QImage> &dotCopies()
{
    static QCache<DotKey, QImage> copies(keptDotKilobytes);
    return copies;
}

// Smoothing a small circle costs far more than copying it, and a frame that shows many links
// (a small zoom) spent a third of its time on their end dots. On a raster painter that only
// scales and moves, a dot is drawn once per colour, scale and sub-pixel offset and copied from
// then on.
void drawEndDot(QPainter *painter, const QPointF &center, double radius, const QColor &color)
{
    const QTransform device = painter->deviceTransform();
    const QPointF at = device.map(center);
    const QPointF snapped(std::round(at.x() * dotOffsetSteps) / dotOffsetSteps,
                          std::round(at.y() * dotOffsetSteps) / dotOffsetSteps);
    painter->setPen(Qt::NoPen);
    if (!DevicePixelCopy::possible(*painter) || std::abs(snapped.x() - at.x()) > 1e-6 ||
        std::abs(snapped.y() - at.y()) > 1e-6) {
        painter->setBrush(color);
        painter->drawEllipse(center, radius, radius);
        return;
    }
    const QPointF whole(std::floor(snapped.x()), std::floor(snapped.y()));
    const QPointF offset = snapped - whole;
    const double radiusX = radius * device.m11();
    const double radiusY = radius * device.m22();
    // The dot and a pixel around it for the smoothing.
    const QRect pixels(
        QPoint(int(std::floor(offset.x() - radiusX)) - 1,
               int(std::floor(offset.y() - radiusY)) - 1),
        QPoint(int(std::ceil(offset.x() + radiusX)), int(std::ceil(offset.y() + radiusY))));
    const DotKey key{device.m11(), device.m22(), offset.x(),
                     offset.y(),   color.rgba(), painter->renderHints().toInt()};
    const QImage *kept = dotCopies().object(key);
    std::unique_ptr<QImage> made;
    if (!kept) {
        made = DevicePixelCopy::blank(pixels.size());
        QPainter imagePainter(made.get());
        imagePainter.setRenderHints(painter->renderHints());
        imagePainter.setPen(Qt::NoPen);
        imagePainter.setBrush(color);
        imagePainter.drawEllipse(offset - QPointF(pixels.topLeft()), radiusX, radiusY);
        imagePainter.end();
    }
    DevicePixelCopy::draw(painter, kept ? *kept : *made,
                          QPoint(int(whole.x()) + pixels.left(), int(whole.y()) + pixels.top()));
    if (made) {
        const int kilobytes = int(made->sizeInBytes() / 1024) + 1;
        dotCopies().insert(key, made.release(), kilobytes);
    }
}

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
    drawEndDot(painter, curve.end, dot,
               fromEnabled ? colors.enabledConnection : colors.disabledConnection);
    drawEndDot(painter, curve.start, dot,
               toEnabled ? colors.enabledConnection : colors.disabledConnection);
}

} // namespace ulvo
