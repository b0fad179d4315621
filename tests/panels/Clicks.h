#pragma once

#include <QAbstractButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace ulvo::test {

// Clicks a check box on its box, where a user clicks: a check box laid out wider than its title
// does not take clicks in the empty part.
inline void clickCheckBox(QAbstractButton *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

} // namespace ulvo::test
