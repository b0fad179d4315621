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

    // The column's width, or as much more as the title needs to stay on one line (up to
    // maxTitleWidth): where there is room, no title wraps beside its control.
    QSize sizeHint() const override
    {
        const int oneLine = heightForWidth(OptionGrid::maxTitleWidth);
        int low = OptionGrid::titleWidth;
        int high = OptionGrid::maxTitleWidth;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (heightForWidth(middle) <= oneLine)
                high = middle;
            else
                low = middle + 1;
        }
        return {high, heightForWidth(high)};
    }
    // A title keeps the lines it has in the 140-point column, so rows do not grow taller than
    // there: one that fits on one line keeps to one line, and one that wraps there narrows as long
    // as it needs no more lines. Measured by the label's own layout, which needs a little more
    // than the text.
    QSize minimumSizeHint() const override
    {
        const int height = heightForWidth(OptionGrid::titleWidth);
        int low = 1;
        int high = OptionGrid::titleWidth;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (heightForWidth(middle) <= height)
                high = middle;
            else
                low = middle + 1;
        }
        // A word longer than the room it is given runs past it rather than adding a line.
        const QFontMetricsF metrics(font());
        for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            high = std::max(high, int(std::ceil(metrics.horizontalAdvance(word))));
        return {std::min(high, int(OptionGrid::titleWidth)), height};
    }
};

} // namespace

OptionGrid::OptionGrid(QWidget *parent) : QWidget(parent)
{
    m_layout = new OptionGridLayout(this);
}

OptionGridLayout::OptionGridLayout(QWidget *parent) : QGridLayout(parent)
{
    setContentsMargins(0, 0, OptionGrid::trailingMargin, 0);
    setHorizontalSpacing(2);
    setVerticalSpacing(OptionGrid::rowSpacing);
    setColumnStretch(1, 1);
}

QSize OptionGridLayout::minimumSize() const
{
    return QGridLayout::minimumSize() - QSize(contentsMargins().right(), 0);
}

void OptionGridLayout::setGeometry(const QRect &rect)
{
    QMargins margins = contentsMargins();
    const int trailing =
        std::clamp(rect.width() - minimumSize().width(), 0, int(OptionGrid::trailingMargin));
    if (trailing != margins.right()) {
        margins.setRight(trailing);
        setContentsMargins(margins);
    }
    QGridLayout::setGeometry(rect);
}

QLabel *OptionGrid::makeRowTitle(const QString &title)
{
    QLabel *label = new RowTitle;
    label->setText(title);
    label->setFont(Fonts::systemFont(12));
    label->setAutoFillBackground(false);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setMaximumWidth(maxTitleWidth);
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
