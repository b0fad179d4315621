/*
 * Measures, outlines and paints the ticket-shaped tile. sizeHint derives the width from the label,
 * tilePath fits whole teeth into the width it is given, and paintEvent centres the label over the
 * part the teeth cover, which is narrower than the widget.
 */
#include "canvas/SnippetView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace ulvo {

namespace {

// A node is 56 points high; the tile is 20 less.
constexpr qreal kTileHeight = 36;
const QColor kTileColour(0x4f, 0x6a, 0x8f);

QFont fontOf(const QFont &base, qreal points, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

SnippetView::SnippetView(QString label, QWidget *parent)
    : QWidget(parent), m_label(std::move(label))
{
    setObjectName(QStringLiteral("SnippetView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SnippetView::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

QSize SnippetView::sizeHint() const
{
    // Measured at 14 points although paintEvent draws at 13. Of the 40 extra points, tilePath
    // leaves up to 24 unused on the right.
    const QFontMetricsF metrics(fontOf(font(), 14, QFont::Medium));
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_label))) + 40, int(kTileHeight));
}

QPainterPath SnippetView::tilePath(const QSizeF &size, qreal *labelWidth)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath path(QPointF(10, 0));
    path.cubicTo(QPointF(0, 0), QPointF(0, 0), QPointF(0, 10));
    path.lineTo(0, h);
    path.lineTo(8, h - 7);
    qreal x = 8;
    // Each pass adds one 16-point tooth. With w = 100 the limit is 68: x runs 8, 24, 40, 56, 72,
    // and the final half tooth ends the card at 80. At 40 or less, as for an empty label, the card
    // is a single 16-point tooth.
    if (w - 32 > 8) {
        do {
            path.lineTo(x + 8, h);
            x += 16;
            path.lineTo(x, h - 7);
        } while (x < w - 32);
        x += 8;
    } else {
        x = 16;
    }
    path.lineTo(x, h);
    path.lineTo(x, 10);
    path.cubicTo(QPointF(x, 0), QPointF(x, 0), QPointF(x - 10, 0));
    path.lineTo(0, 0);
    path.closeSubpath();
    if (labelWidth)
        *labelWidth = x;
    return path;
}

void SnippetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal labelWidth = 0;
    const QPainterPath path = tilePath(QSizeF(size()), &labelWidth);
    painter.fillPath(path, kTileColour);

    const QFont labelFont = fontOf(font(), 13, QFont::DemiBold);
    painter.setFont(labelFont);
    painter.setPen(Qt::white);
    const QRectF labelRect(0, 7, labelWidth, 20);
    // Elision matters when the tile is given less width than its hint.
    const QString text =
        QFontMetricsF(labelFont).elidedText(m_label, Qt::ElideRight, labelRect.width());
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(labelRect, text, option);
}

} // namespace ulvo
