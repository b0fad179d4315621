#include "panels/OptionGrid.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

// A field that can be squeezed to 130 points and no further, like a masked field with its
// buttons.
QLineEdit *fieldOfAtLeast130()
{
    auto *field = new QLineEdit;
    field->setMinimumWidth(130);
    return field;
}

} // namespace

// The grid keeps its titles on one line (at least 140 points wide) and the 10 points after its
// controls while there is room, and gives up only what its rows need as it narrows: the trailing
// margin, then title width, but never more title lines than the 140-point column has nor a
// control's minimum.
TEST(OptionGridTest, ATightGridGivesUpItsTrailingMarginButNoTitleLine)
{
    OptionGrid grid;
    grid.addRow(QStringLiteral("Signature method"), fieldOfAtLeast130());
    const GridRow secret = grid.addRow(QStringLiteral("Consumer secret"), fieldOfAtLeast130());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const int rowsNeed = grid.minimumSizeHint().width();
    struct Case
    {
        int width;
        int trailing;
    };
    for (const Case &tight :
         {Case{420, OptionGrid::trailingMargin}, Case{rowsNeed + 4, 4}, Case{rowsNeed, 0}}) {
        SCOPED_TRACE(tight.width);
        grid.resize(tight.width, 200);
        grid.layout()->activate();
        QTRY_COMPARE(grid.width(), tight.width);
        EXPECT_EQ(secret.control->geometry().right(), tight.width - 1 - tight.trailing);
        for (auto *title : grid.findChildren<QLabel *>()) {
            SCOPED_TRACE(title->text().toStdString());
            EXPECT_LE(title->heightForWidth(title->width()),
                      title->heightForWidth(OptionGrid::titleWidth));
            if (tight.trailing == OptionGrid::trailingMargin) {
                EXPECT_GE(title->width(), OptionGrid::titleWidth);
                EXPECT_EQ(title->heightForWidth(title->width()),
                          title->heightForWidth(QWIDGETSIZE_MAX))
                    << "one line";
            }
        }
        for (auto *field : grid.findChildren<QLineEdit *>())
            EXPECT_GE(field->width(), 130);
    }
}
