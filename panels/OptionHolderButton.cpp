/*
 * Ties rows of options to a check box and lets the box shrink in a narrow panel: minimumSizeHint()
 * permits the small width and paintEvent() shortens the title to match.
 */
#include "panels/OptionHolderButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace ulvo {

void OptionHolderButton::applyOptionAction() const
{
    if (!optionAction)
        return;
    // GridRow tests its weak pointers, so rows whose widgets are gone are passed over.
    for (const GridRow &row : rows)
        row.setHidden(!isChecked());
}

QSize OptionHolderButton::minimumSizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = QStringLiteral("Ab\u2026");
    const QFontMetrics metrics = fontMetrics();
    const QSize contents(metrics.horizontalAdvance(option.text), metrics.height());
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, contents, this);
}

void OptionHolderButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The contents rectangle leaves out the indicator, so the title is elided to the room beside
    // it.
    const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    option.text = fontMetrics().elidedText(option.text, Qt::ElideRight, room.width());
    painter.drawControl(QStyle::CE_CheckBox, option);
}

} // namespace ulvo
