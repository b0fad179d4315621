// How entries look in the list: node miniatures, the selection strip, and clicks on rows.

#include "PickerFixture.h"

#include "picker/NodePickerItemView.h"
#include "picker/PickerItemDelegate.h"

#include <QImage>
#include <QTextBrowser>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The first column from the left holding a visible pixel, in device pixels.
int firstDrawnColumn(const QImage &image)
{
    // Going column by column makes the first hit the leftmost one, whatever its height. Any alpha
    // above 0 counts, so faint smoothed edges are included. A fully transparent or empty image
    // gives -1.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return x;
        }
    }
    return -1;
}

} // namespace

TEST(NodePickerItemViewTest, MiniaturesFillTheRowRightOfTheSelectionStrip)
{
    registerShippedKinds();
    const QImage snapshot = NodePickerItemView::snapshot(NodeType::Hash);
    ASSERT_FALSE(snapshot.isNull());
    EXPECT_EQ(snapshot.devicePixelRatio(), 2.0);
    // The image is measured in device pixels: 56 points at a ratio of 2 make 112.
    EXPECT_EQ(snapshot.height(), 112) << "a node is 56 points high, drawn at twice the size";

    const QPixmap hash = NodePickerItemView::miniature(NodeType::Hash);
    const QPixmap label = NodePickerItemView::miniature(NodeType::Label);
    for (const QPixmap &miniature : {hash, label})
        EXPECT_EQ(miniature.deviceIndependentSize(), QSizeF(275, 56));
    // The strip's width is in points and the column found in device pixels, hence the factor of 2.
    // An empty miniature gives -1 and fails here too.
    EXPECT_GE(firstDrawnColumn(hash.toImage()), 2 * NodePickerItemView::stripWidth)
        << "the selection strip's place stays clear";
    EXPECT_GT(firstDrawnColumn(label.toImage()), firstDrawnColumn(hash.toImage()))
        << "a note's border needs more room on the left";
    EXPECT_TRUE(NodePickerItemView::miniature(NodeType::Undefined).isNull());
}

TEST(NodePickerItemViewTest, AClickSelectsAnEntryButNeverAHeader)
{
    registerShippedKinds();
    NodePickerCollectionController picker(QStringLiteral("target"));
    picker.setSnippetProvider([] { return testSnippets(); });
    picker.resize(720, 520);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QListView *list = picker.collectionView();
    QAbstractItemModel *model = list->model();

    // Row 0 is the heading of the nodes, so entries start at row 1.
    const QRect header = list->visualRect(model->index(0, 0));
    EXPECT_EQ(header.height(), PickerItemDelegate::headerHeight);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(picker.selectedItemIndex(), -1);
    EXPECT_TRUE(picker.descriptionTextView()->toPlainText().isEmpty());

    // Row 2 is the second entry. The heading above takes one row, so its position among the
    // entries is 2 - 1 = 1.
    const QRect second = list->visualRect(model->index(2, 0));
    EXPECT_EQ(second.height(), PickerItemDelegate::itemHeight);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(picker.selectedItemIndex(), 1);
    EXPECT_EQ(picker.filteredItems()[1].title, QStringLiteral("browser"));
    EXPECT_TRUE(picker.descriptionTextView()->toPlainText().startsWith(QStringLiteral("Browser")));

    // The strip at the left edge marks the selected row, and nothing else of it changes colour.
    const QImage shown = list->viewport()->grab(second).toImage();
    const QImage plain = list->viewport()->grab(list->visualRect(model->index(3, 0))).toImage();
    // Turns points into device pixels: at a ratio of 2 the point (5, 30) is read at pixel (10,
    // 60). Both rows are grabbed at the same size, so equal offsets can be compared.
    const qreal ratio = shown.devicePixelRatio();
    EXPECT_NE(shown.pixel(int(5 * ratio), int(30 * ratio)),
              plain.pixel(int(5 * ratio), int(30 * ratio)));
    // A height of 58 is past the 56 points of a miniature but still within the strip's columns, so
    // the selected row must look like its neighbour there.
    EXPECT_EQ(shown.pixel(int(5 * ratio), int(58 * ratio)),
              plain.pixel(int(5 * ratio), int(58 * ratio)))
        << "the strip is as high as the miniature, not the row";
}
