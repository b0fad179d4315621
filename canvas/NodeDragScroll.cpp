#include "canvas/NodeDragScroll.h"

#include "canvas/CanvasDragData.h"
#include "canvas/CanvasDragDelegate.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasZoom.h"
#include "canvas/NodeCanvas.h"
#include "panels/OverlayScroller.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace ulvo {

namespace {

// Grid marks: a plus 6 points wide at 6 + 38·k in both directions, bars 1 point thick.
constexpr double firstMark = 6.0;
constexpr double markLength = 6.0;
constexpr double markBar = 1.0;
// Thickness of the scrollers laid over the canvas.
constexpr int scrollerThickness = 15;

// Whether two viewport transforms differ by a translation alone.
bool sameScale(const QTransform &a, const QTransform &b)
{
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22() &&
           a.type() != QTransform::TxProject && b.type() != QTransform::TxProject;
}

bool wholePixels(const QPointF &shift)
{
    return shift.x() == std::round(shift.x()) && shift.y() == std::round(shift.y());
}

// The canvas colour and, when the setting is on, the grid marks over `rect` (canvas points): a
// plus at 6 + 38·k in both directions.
void drawGrid(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, NamedColors::color(QStringLiteral("canvasBackgroundColor")));
    if (!GlobalSettings::shared().options()->boolValue(globaloptions::kDrawsGrid))
        return;
    const double step = canvasGridSize;
    // Marks start at 6 on each axis; only those that reach into the area are drawn.
    const double startX =
        firstMark + std::max(0.0, std::floor((rect.left() - firstMark - markLength) / step)) * step;
    const double startY =
        firstMark + std::max(0.0, std::floor((rect.top() - firstMark - markLength) / step)) * step;
    QList<QRectF> bars;
    for (double y = startY; y < rect.bottom(); y += step) {
        for (double x = startX; x < rect.right(); x += step) {
            bars.append(QRectF(x, y + 2.5, markLength, markBar));
            bars.append(QRectF(x + 2.5, y, markBar, markLength));
        }
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(NamedColors::color(QStringLiteral("gridColor")));
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawRects(bars.constData(), int(bars.size()));
}

} // namespace

NodeDragScroll::NodeDragScroll(NodeCanvas *canvas, QWidget *parent)
    : QGraphicsView(canvas, parent), m_canvas(canvas)
{
    setObjectName(QStringLiteral("NodeDragScroll"));
    setFrameShape(QFrame::NoFrame);
    // A canvas smaller than the visible area (at a small zoom) sits in its middle.
    setAlignment(Qt::AlignCenter);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHint(QPainter::Antialiasing);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // The background is kept by drawBackground(), not by the view's own background cache: that
    // one is made anew, a viewport-sized image drawn whole, whenever the scroll range changes,
    // which is every step of a drag that grows the canvas.
    // Drops are delivered to the viewport, which must take them itself.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Hovering a port shows its help.
    viewport()->setMouseTracking(true);
    installOverlayScrollers();
}

void NodeDragScroll::installOverlayScrollers()
{
    // The view's own scroll bars keep the range and the position but take no room: the canvas
    // fills the whole view and two bars of our own lie over its edges, following them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QScrollBar *inner : {horizontalScrollBar(), verticalScrollBar()}) {
        auto *overlay = new OverlayScroller(inner->orientation(), this);
        overlay->setObjectName(inner->orientation() == Qt::Horizontal
                                   ? QStringLiteral("horizontalScroller")
                                   : QStringLiteral("verticalScroller"));
        overlay->hide();
        connect(inner, &QScrollBar::rangeChanged, overlay, [overlay](int min, int max) {
            overlay->setRange(min, max);
            overlay->setVisible(max > min);
        });
        // The view sets the page step that goes with a new range after the range: the overlay
        // takes it once the view is done.
        connect(
            inner, &QScrollBar::rangeChanged, overlay,
            [inner, overlay] {
                overlay->setPageStep(inner->pageStep());
                overlay->setSingleStep(inner->singleStep());
            },
            Qt::QueuedConnection);
        connect(inner, &QScrollBar::valueChanged, overlay, &QScrollBar::setValue);
        // Only what the user does to the overlay moves the view, never an echo of the view's
        // own change.
        connect(overlay, &QScrollBar::actionTriggered, inner,
                [inner, overlay] { inner->setValue(overlay->sliderPosition()); });
        (inner->orientation() == Qt::Horizontal ? m_horizontalOverlay : m_verticalOverlay) =
            overlay;
    }
}

void NodeDragScroll::placeOverlayScrollers()
{
    const int w = width();
    const int h = height();
    m_verticalOverlay->setGeometry(w - scrollerThickness, 0, scrollerThickness,
                                   h - scrollerThickness);
    m_horizontalOverlay->setGeometry(0, h - scrollerThickness, w - scrollerThickness,
                                     scrollerThickness);
    m_verticalOverlay->raise();
    m_horizontalOverlay->raise();
}

QScrollBar *NodeDragScroll::overlayScroller(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? m_horizontalOverlay : m_verticalOverlay;
}

double NodeDragScroll::magnification() const
{
    return transform().m11();
}

void NodeDragScroll::setMagnification(double magnification, const QPointF &centre)
{
    const QPoint before = mapFromScene(centre);
    const double m = canvaszoom::clampMagnification(magnification);
    setTransform(QTransform::fromScale(m, m));
    const QPoint after = mapFromScene(centre);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + after.x() - before.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + after.y() - before.y());
}

void NodeDragScroll::setMagnification(double magnification)
{
    setMagnification(magnification, QPointF(0, 0));
}

void NodeDragScroll::redrawGrid()
{
    m_background = QPixmap();
    viewport()->update();
}

void NodeDragScroll::wheelEvent(QWheelEvent *event)
{
    // Ctrl stands where the desktop of another platform has Command.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const QPointF centre = mapToScene(event->position().toPoint());
        const bool precise = !event->pixelDelta().isNull();
        const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
        setMagnification(canvaszoom::wheelMagnification(magnification(), delta, precise), centre);
        event->accept();
    } else {
        QGraphicsView::wheelEvent(event);
    }
    emit liveMagnifyEnded();
}

void NodeDragScroll::drawBackground(QPainter *painter, const QRectF &rect)
{
    // The view's own paint copies from the kept background; rendering the view anywhere else
    // (another device, another transform) draws the background afresh.
    const QTransform transform = viewportTransform();
    if (painter->device() != viewport() || painter->worldTransform() != transform) {
        drawGrid(painter, rect);
        return;
    }
    keepBackground(transform);
    const QRect target = transform.mapRect(rect).toAlignedRect() & viewport()->rect();
    const qreal ratio = m_background.devicePixelRatio();
    painter->save();
    painter->resetTransform();
    painter->drawPixmap(QPointF(target.topLeft()), m_background,
                        QRectF(QPointF(target.topLeft()) * ratio, QSizeF(target.size()) * ratio));
    painter->restore();
}

void NodeDragScroll::keepBackground(const QTransform &transform)
{
    const QRect area = viewport()->rect();
    const qreal ratio = viewport()->devicePixelRatio();
    QRegion stale;
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio ||
        m_background.size() != area.size() * ratio) {
        m_background = QPixmap(area.size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        stale = area;
    } else if (!sameScale(transform, m_backgroundTransform)) {
        stale = area;
    } else {
        const QPointF shift(transform.dx() - m_backgroundTransform.dx(),
                            transform.dy() - m_backgroundTransform.dy());
        if (wholePixels(shift) && wholePixels(shift * ratio)) {
            // A scroll: what stays in view moves with it, the strip it uncovers is drawn.
            const QPoint by = shift.toPoint();
            if (!by.isNull()) {
                const QPointF pixels = shift * ratio;
                m_background.scroll(int(pixels.x()), int(pixels.y()), m_background.rect());
                stale = QRegion(area) - QRegion(area.translated(by));
            }
        } else {
            stale = area;
        }
    }
    m_backgroundTransform = transform;
    if (stale.isEmpty())
        return;
    QPainter painter(&m_background);
    painter.setClipRegion(stale);
    painter.setTransform(transform);
    // A pixel wider all round, so that rounding never leaves an edge of the stale area unfilled.
    const QRectF staleRect = QRectF(stale.boundingRect()).adjusted(-1, -1, 1, 1);
    drawGrid(&painter, transform.inverted().mapRect(staleRect));
}

void NodeDragScroll::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    placeOverlayScrollers();
    m_canvas->setVisibleSize(QSizeF(viewport()->size()));
}

void NodeDragScroll::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
    m_canvas->mouseExited();
}

void NodeDragScroll::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    emit scrolled();
}

void NodeDragScroll::dragEnterEvent(QDragEnterEvent *event)
{
    if (CanvasDragData::offers(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NodeDragScroll::dragMoveEvent(QDragMoveEvent *event)
{
    if (CanvasDragData::offers(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NodeDragScroll::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void NodeDragScroll::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    if (!m_delegate)
        return;
    const std::optional<CanvasDragData> data =
        CanvasDragData::read(*event->mimeData(), m_delegate->snippetsFolder());
    if (!data)
        return;
    const QPointF pointer = mapToScene(event->position().toPoint());
    const QPointF image = mapToScene((event->position() - data->hotSpot).toPoint());
    // Every item of one drop lands at the same point.
    const QPointF point = dropPoint(pointer, image);
    for (const NodeSelectItem &item : data->nodes)
        m_delegate->addNode(item.nodeType, point);
    for (const SnippetSelectItem &item : data->snippets)
        m_delegate->insertSnippet(item.snippetPath, point);
}

} // namespace ulvo
