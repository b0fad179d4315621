/*
 * Lays out two small flat buttons at the left of a bar and paints the bar's surface and top line.
 * It handles no click itself: its owner connects to the buttons.
 */
#include "panels/CollectionBottomBar.h"

#include "platform/theme/NamedColors.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

namespace ulvo {

namespace {

QToolButton *barButton(const QString &name, const QString &text, const QString &toolTip)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    return button;
}

} // namespace

CollectionBottomBar::CollectionBottomBar(QWidget *parent) : QWidget(parent)
{
    m_addButton =
        barButton(QStringLiteral("addButton"), QStringLiteral("+"), QStringLiteral("Add row"));
    // 0x2212 is the Unicode minus sign, not the ASCII hyphen.
    m_removeButton = barButton(QStringLiteral("removeButton"), QString(QChar(0x2212)),
                               QStringLiteral("Remove selected rows"));
    auto *layout = new QHBoxLayout(this);
    // The margins and the button height add up to a bar 25 high (2 + 22 + 1), and the top margin
    // keeps the buttons off the line at y = 0.
    layout->setContentsMargins(6, 2, 6, 1);
    layout->setSpacing(2);
    layout->addWidget(m_addButton);
    layout->addWidget(m_removeButton);
    layout->addStretch();
}

void CollectionBottomBar::setShouldFill(bool fill)
{
    m_shouldFill = fill;
    update();
}

void CollectionBottomBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The surface comes before the line, which it would otherwise cover, and fills just the area
    // being repainted.
    if (m_shouldFill)
        painter.fillRect(event->rect(),
                         NamedColors::color(QStringLiteral("settingsBackgroundColor")));
    painter.fillRect(QRect(0, 0, width(), 1),
                     NamedColors::color(QStringLiteral("primaryBorderColor")));
}

} // namespace ulvo
