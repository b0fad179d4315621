/*
 * Shows a SnippetView inside a fixed-size cell and paints the selection bar itself. No layout
 * manages the tile, so placeTile has to run whenever the title or the cell's size changes;
 * setSelected touches only the bar.
 */
#include "canvas/SnippetSelectItemView.h"

#include "canvas/SnippetView.h"
#include "platform/theme/NamedColors.h"

#include <QPainter>

#include <algorithm>

namespace ulvo {

namespace {

// Where the tile sits in the cell.
constexpr int kLeftInset = 20;
constexpr int kRightInset = 10;

} // namespace

SnippetSelectItemView::SnippetSelectItemView(const QString &title, QWidget *parent)
    : QWidget(parent), m_tile(new SnippetView(title, this))
{
    setObjectName(QStringLiteral("SnippetSelectItemView"));
    setFixedSize(kWidth, kHeight);
    placeTile();
}

void SnippetSelectItemView::setTitle(const QString &title)
{
    m_tile->setLabel(title);
    placeTile();
}

void SnippetSelectItemView::placeTile()
{
    const QSize hint = m_tile->sizeHint();
    // The cell leaves 275 - 20 - 10 = 245 points, so a tile asking for 300 gets 245. `this->` is
    // needed because the local `width` hides the method.
    const int width =
        std::min({hint.width(), m_tile->maximumWidth(), this->width() - kLeftInset - kRightInset});
    m_tile->setGeometry(kLeftInset, (height() - hint.height()) / 2, std::max(width, 0),
                        hint.height());
}

void SnippetSelectItemView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTile();
}

void SnippetSelectItemView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Only the bar's strip looks different, so the rest of the cell is not repainted.
    update(QRect(0, 0, kSelectionBarWidth, height()));
}

QColor SnippetSelectItemView::selectionColor()
{
    return NamedColors::color(QStringLiteral("selectedContentBackgroundColor"));
}

void SnippetSelectItemView::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, kSelectionBarWidth, height()), selectionColor());
}

} // namespace ulvo
