#include "canvas/SnippetSelectItemView.h"

#include "canvas/SnippetView.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ulvo {

SnippetSelectItemView::SnippetSelectItemView(const QString &title, QWidget *parent)
    : QWidget(parent), m_tile(new SnippetView(title, this))
{
    setObjectName(QStringLiteral("SnippetSelectItemView"));
    setFixedSize(275, 56);
    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(20, 10, 10, 10);
    stack->setSpacing(0);
    stack->addWidget(m_tile, 0, Qt::AlignVCenter);
    stack->addStretch(1);
}

void SnippetSelectItemView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update(QRect(0, 0, kSelectionBarWidth, height()));
}

void SnippetSelectItemView::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, kSelectionBarWidth, height()),
                     palette().color(QPalette::Highlight));
}

} // namespace ulvo
