#include "tests/support/QtTry.h"

#include "canvas/SnippetSelectItemView.h"
#include "canvas/SnippetView.h"
#include "tests/support/ScreenGrab.h"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace ulvo::test {
namespace {

TEST(SnippetViewTest, TheTileFitsItsLabelAndItsTeethStopBeforeTheRightEdge)
{
    SnippetView tile(QStringLiteral("Login"));
    QFont font = tile.font();
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    EXPECT_EQ(
        tile.sizeHint(),
        QSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Login")))) + 40,
              36));

    struct Row
    {
        qreal width;
        qreal labelWidth;
    };
    // No teeth up to 40 points; then one every 16 points until 32 before the right edge.
    for (const Row &row : {Row{30, 16}, Row{40, 16}, Row{41, 32}, Row{100, 80}, Row{200, 176}}) {
        SCOPED_TRACE(row.width);
        qreal labelWidth = 0;
        const QPainterPath path = SnippetView::tilePath(QSizeF(row.width, 36), &labelWidth);
        EXPECT_EQ(labelWidth, row.labelWidth);
        EXPECT_EQ(path.boundingRect().top(), 0);
        EXPECT_EQ(path.boundingRect().bottom(), 36);
        EXPECT_EQ(path.boundingRect().right(), labelWidth);
    }
}

TEST(SnippetViewTest, SelectingTheItemShowsABarAtItsLeftEdge)
{
    SnippetSelectItemView item(QStringLiteral("A snippet with a rather long name that is cut"));
    item.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    // The long name's tile is cut to the cell, 20 in from the left and 10 from the right.
    EXPECT_EQ(item.tile()->geometry(), QRect(20, 10, 245, 36));
    const QColor bar = SnippetSelectItemView::selectionColor();
    EXPECT_NE(item.grab().toImage().pixelColor(5, 28), bar);
    item.setSelected(true);
    EXPECT_EQ(item.grab().toImage().pixelColor(5, 28), bar);
    // The tile's own colour, under its label and above its teeth.
    EXPECT_EQ(item.grab().toImage().pixelColor(item.tile()->x() + 4, item.tile()->y() + 30),
              QColor(0x4f, 0x6a, 0x8f));
    grabToScreens(&item, QStringLiteral("snippet_tile"));
    item.setSelected(false);
    EXPECT_NE(item.grab().toImage().pixelColor(5, 28), bar);

    // A cell reused for another snippet fits its tile to the new name.
    item.setTitle(QStringLiteral("Login"));
    EXPECT_EQ(item.tile()->label(), QStringLiteral("Login"));
    EXPECT_EQ(item.tile()->geometry(), QRect(QPoint(20, 10), item.tile()->sizeHint()));
}

} // namespace
} // namespace ulvo::test
