#include "panels/OptionGrid.h"

#include "panels/Labels.h"
#include "platform/theme/Fonts.h"

#include <QGridLayout>
#include <QLabel>

namespace ulvo {

void GridRow::setHidden(bool hidden) const
{
    if (title)
        title->setHidden(hidden);
    if (control)
        control->setHidden(hidden);
}

bool GridRow::isHidden() const
{
    return control ? control->isHidden() : (!title || title->isHidden());
}

OptionGrid::OptionGrid(QWidget *parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 10, 0);
    m_layout->setHorizontalSpacing(2);
    m_layout->setVerticalSpacing(rowSpacing);
    m_layout->setColumnMinimumWidth(0, titleWidth);
    m_layout->setColumnStretch(1, 1);
}

GridRow OptionGrid::addRow(const QString &title, QWidget *control)
{
    QLabel *label = makeLabel(title, Fonts::systemFont(12), false);
    label->setFixedWidth(titleWidth);
    // A title longer than the column wraps rather than losing its first letters.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_layout->addWidget(label, m_rows, 0);
    m_layout->addWidget(control, m_rows, 1);
    ++m_rows;
    return GridRow{label, control};
}

} // namespace ulvo
