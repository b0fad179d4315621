#include "panels/OptionGrid.h"

#include "panels/Labels.h"
#include "platform/theme/Fonts.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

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

namespace {

// A row title that asks for the whole title column but, in a narrow panel, gives up width down to
// its own text, so the controls beside it keep room.
class RowTitle : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        return {OptionGrid::titleWidth, heightForWidth(OptionGrid::titleWidth)};
    }
    // A title that fits the column on one line keeps to one line: rows do not grow taller.
    QSize minimumSizeHint() const override
    {
        const int oneLine = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        const int width = std::min(OptionGrid::titleWidth, oneLine);
        return {width, heightForWidth(width)};
    }
};

} // namespace

OptionGrid::OptionGrid(QWidget *parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 10, 0);
    m_layout->setHorizontalSpacing(2);
    m_layout->setVerticalSpacing(rowSpacing);
    m_layout->setColumnStretch(1, 1);
}

QLabel *OptionGrid::makeRowTitle(const QString &title)
{
    QLabel *label = new RowTitle;
    label->setText(title);
    label->setFont(Fonts::systemFont(12));
    label->setAutoFillBackground(false);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setMaximumWidth(titleWidth);
    // A title longer than the column wraps rather than losing its first letters.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

GridRow OptionGrid::addRow(const QString &title, QWidget *control)
{
    QLabel *label = makeRowTitle(title);
    m_layout->addWidget(label, m_rows, 0);
    m_layout->addWidget(control, m_rows, 1);
    ++m_rows;
    return GridRow{label, control};
}

} // namespace ulvo
