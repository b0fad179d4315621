/*
 * Draws a row of titles as selectable pills and turns mouse input into a selection and a hover
 * mark. fittingSize stores a rectangle in each item, and both painting and hit testing read those
 * rectangles, so it must run whenever the items or the height change. Selection and hover are
 * indexes into m_items, and setItems clears them along with the old list. A press reports to the
 * delegate, while selectTag only changes the mark.
 */
#include "app/TabSelectControl.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ulvo {

namespace {
constexpr qreal kPillRadius = 6.0;
constexpr qreal kPillVerticalPadding = 3.0;
// Larger than the pill's padding, so a press slightly above or below the pill still counts.
constexpr qreal kHitVerticalPadding = 8.0;
constexpr int kControlHeight = 28;
} // namespace

TabSelectControl::TabSelectControl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabControl"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFixedHeight(kControlHeight);
}

QFont TabSelectControl::titleFont() const
{
    return Fonts::systemFont(12, Fonts::Weight::SemiBold);
}

// The old indexes could point past the new list, so both are dropped and the caller has to select
// a tag again. The rectangles are computed here because new items need not cause a resize.
void TabSelectControl::setItems(const QList<TabSelectItem> &items)
{
    m_items = items;
    m_selected.reset();
    m_hover.reset();
    fittingSize();
    updateGeometry();
    update();
}

// No tag, or one that no item has, leaves nothing selected. With duplicate tags the first item
// wins.
void TabSelectControl::selectTag(std::optional<int> tag)
{
    m_selected.reset();
    for (qsizetype i = 0; tag && i < m_items.size(); ++i) {
        if (m_items[i].tag == *tag) {
            m_selected = i;
            break;
        }
    }
    update();
}

std::optional<int> TabSelectControl::selectedTag() const
{
    if (!m_selected)
        return std::nullopt;
    return m_items[*m_selected].tag;
}

std::optional<int> TabSelectControl::hoverTag() const
{
    if (!m_hover)
        return std::nullopt;
    return m_items[*m_hover].tag;
}

// Lays the items out from left to right and returns the space they need. At height 28 and a font
// height of 15, the top is ceil(14 - 7.5 - 1) = 6.
QSizeF TabSelectControl::fittingSize()
{
    const QFontMetricsF metrics(titleFont());
    const qreal height = this->height();
    qreal x = xOffset;
    for (TabSelectItem &item : m_items) {
        const QRectF bounds = metrics.boundingRect(item.title);
        const qreal w = bounds.width();
        const qreal h = metrics.height();
        item.rect = QRectF(x, std::ceil(height * 0.5 - h * 0.5 - 1.0), w + 4.0, std::ceil(h));
        x += w + 4.0 + marginBetweenItems;
    }
    // The loop adds a margin after the last item too, so one is taken off before the right-hand
    // offset is added.
    return {x - marginBetweenItems + xOffset, height};
}

// The cast is needed because fittingSize also writes the item rectangles; the same titles, font
// and height give the same ones again.
QSize TabSelectControl::sizeHint() const
{
    return const_cast<TabSelectControl *>(this)->fittingSize().toSize();
}

// A rectangle from 6 to 21 is hit from -2 to 29, the full height of the control. Where padded
// neighbours overlap, the earlier item wins.
std::optional<qsizetype> TabSelectControl::itemAt(const QPointF &point) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const auto &rect = m_items[i].rect;
        if (rect && rect->adjusted(-xOffset, -kHitVerticalPadding, xOffset, kHitVerticalPadding)
                        .contains(point))
            return i;
    }
    return std::nullopt;
}

void TabSelectControl::resizeEvent(QResizeEvent *)
{
    fittingSize();
}

void TabSelectControl::setAppearance(std::optional<NamedColors::Appearance> appearance)
{
    if (m_appearance == appearance)
        return;
    m_appearance = appearance;
    update();
}

void TabSelectControl::paintEvent(QPaintEvent *)
{
    // Resolved at each paint, so without a set appearance the tabs take the application's current
    // one.
    const NamedColors::Appearance appearance = m_appearance.value_or(NamedColors::appearance());
    const auto color = [appearance](const QString &name) {
        return NamedColors::color(name, appearance);
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(titleFont());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const TabSelectItem &item = m_items[i];
        if (!item.rect)
            continue;
        QColor textColor = color(QStringLiteral("tabMenuForegroundColor"));
        const QRectF pill =
            item.rect->adjusted(-xOffset, -kPillVerticalPadding, xOffset, kPillVerticalPadding);
        QPainterPath path;
        path.addRoundedRect(pill, kPillRadius, kPillRadius);
        // Selection is tested first, so a selected tab under the pointer keeps its selected look.
        // An empty optional equals no index.
        if (m_selected == i) {
            painter.fillPath(path, color(QStringLiteral("menuOptionColor")));
            textColor = color(QStringLiteral("tabMenuActiveForegroundColor"));
        } else if (m_hover == i) {
            painter.fillPath(path, color(QStringLiteral("menuOptionHoverColor")));
        }
        painter.setPen(textColor);
        painter.drawText(item.rect->translated(0, -1.0), Qt::AlignCenter, item.title);
    }
}

// The mark moves before the delegate is called, so a selectTag made by the delegate has the last
// word. A tag outside 1 to 4, such as 7, is marked but switches no pane; a press beside the items
// keeps the selection.
void TabSelectControl::mousePressEvent(QMouseEvent *event)
{
    if (const auto hit = itemAt(event->position())) {
        m_selected = *hit;
        if (m_delegate) {
            if (const auto pane = tabPaneFromTag(m_items[*hit].tag))
                m_delegate->selectPane(*pane);
        }
    }
    update();
}

void TabSelectControl::mouseMoveEvent(QMouseEvent *event)
{
    m_hover = itemAt(event->position());
    update();
}

// No move event follows once the pointer is outside, so the hover mark would otherwise stay.
void TabSelectControl::leaveEvent(QEvent *)
{
    m_hover.reset();
    update();
}

} // namespace ulvo
