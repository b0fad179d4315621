/*
 * Draws a Request node as a method badge followed by its title and keeps both in step with the
 * node. A property change is described by describeChange() and taken in by applyPropertyChange(),
 * which refreshes the cached badge and label text that painting uses. The badge and URL come from
 * the installed RequestNodeDisplay, with fixed fallbacks where there is none.
 */
#include "canvas/RequestNodeView.h"

#include "canvas/CanvasGeometry.h"
#include "graph/Node.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ulvo {

namespace {

const QString requestKey = QStringLiteral("requestnode.property");
constexpr double labelHeight = 19.0;

} // namespace

QFont RequestNodeView::badgeFont()
{
    // In canvas points, as the 36 × 15 badge is: a point size grows with the screen's
    // resolution, and "POST" would no longer fit.
    static const QFont font = [] {
        QFont font = Fonts::codeFont(12, Fonts::Weight::Bold);
        font.setPixelSize(12);
        return font;
    }();
    return font;
}

RequestNodeDisplay::Badge RequestNodeView::method() const
{
    const std::shared_ptr<Node> node = this->node();
    const auto display = RequestNodeDisplay::installed();
    // Both are needed; without a node or an installed display the badge falls back to a blue GET.
    if (node && display)
        return display->badge(*node);
    return {QStringLiteral("GET"), QColor(QStringLiteral("#60aefe"))};
}

QString RequestNodeView::urlTitle() const
{
    const std::shared_ptr<Node> node = this->node();
    const auto display = RequestNodeDisplay::installed();
    const QString url = node && display ? display->url(*node).trimmed() : QString();
    // A URL of only spaces was trimmed to nothing, so it also gives "request".
    return url.isEmpty() ? QStringLiteral("request") : url;
}

QString RequestNodeView::title() const
{
    const std::shared_ptr<Node> node = this->node();
    if (node) {
        // A label that is set wins even when it is empty; only a missing one falls back to the
        // URL.
        if (std::optional<QString> label = node->label())
            return *label;
    }
    return urlTitle();
}

void RequestNodeView::takeBadge()
{
    m_badge = method();
    m_badgeEnabled = nodeEnabled();
    update();
}

void RequestNodeView::setupViews()
{
    takeBadge();
    m_labelText = title();
}

void RequestNodeView::observeProperties()
{
    NodeView::observeProperties();
    if (const std::shared_ptr<Node> node = this->node()) {
        for (const auto &property : node->properties()) {
            if (property->key() == requestKey) {
                observe(property);
                break;
            }
        }
    }
}

NodeView::PropertyChange RequestNodeView::describeChange(PropertyProtocol &property) const
{
    PropertyChange change = NodeView::describeChange(property);
    if (change.key == requestKey) {
        const auto display = RequestNodeDisplay::installed();
        // Decided here and carried in the change, because redrawsMethod() is asked on the writing
        // thread while applyPropertyChange() only reads the answer. Without a display no redraw is
        // asked for.
        change.redraw = display && display->redrawsMethod(property);
    }
    return change;
}

void RequestNodeView::applyPropertyChange(const PropertyChange &change)
{
    // The badge follows the method only when the request asks for it; the title follows
    // every change.
    if ((change.key == requestKey && change.redraw) || change.isEnabledFlag)
        takeBadge();
    m_labelText = title();
    // The title's width may have changed, and the node's width is computed from it.
    invalidateIntrinsicSize();
    if (change.isEnabledFlag)
        redrawLinks();
}

QSizeF RequestNodeView::intrinsicSize() const
{
    return {requestNodeViewWidth(labelTextWidth(), int(inlets().size()), int(outlets().size())),
            nodemetrics::nodeHeight};
}

void RequestNodeView::paintContent(QPainter *painter)
{
    paintBody(painter);
    const QSizeF size = frameSize();
    const double x = nodemetrics::labelMargin;
    const QRectF badge(x, (size.height() - nodemetrics::badgeHeight) / 2, nodemetrics::badgeWidth,
                       nodemetrics::badgeHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_badgeEnabled ? m_badge.color : QColor(Qt::black));
    painter->drawRoundedRect(badge, 4, 4);
    painter->setFont(badgeFont());
    painter->setPen(Qt::white);
    painter->drawText(badge.adjusted(0, 1, 0, -1), Qt::AlignCenter, m_badge.shortLabel);

    // The label gets what is left between the badge and the right margin, centred in height: in a
    // frame 35 high its 19 start at 8.
    const double labelX = badge.right() + nodemetrics::badgeSpacing;
    paintLabel(painter, QRectF(labelX, (size.height() - labelHeight) / 2,
                               size.width() - labelX - nodemetrics::labelMargin, labelHeight));
}

} // namespace ulvo
