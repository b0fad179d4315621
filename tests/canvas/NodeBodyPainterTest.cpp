// Node bodies and link end dots copied from a kept drawing: the copy lands on the pixels that
// drawing it would cover, for every scale, sub-pixel offset, screen resolution and look, and a
// node on the canvas shows its selection and its new width at a small zoom.

#include "CanvasFixture.h"

#include "canvas/NodeBodyPainter.h"
#include "canvas/NodeDragScroll.h"
#include "graph/TypedProperties.h"
#include "tests/support/ScreenGrab.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <algorithm>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A body as the canvas lays it out: a rounded rectangle with port notches cut from its edges.
QPainterPath notchedOutline(double width)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(10, 10, width - 20, 36), 4, 4);
    QPainterPath notches;
    notches.addEllipse(QRectF(18, 2, 16, 16));
    notches.addEllipse(QRectF(56, 2, 16, 16));
    notches.addEllipse(QRectF(18, 38, 16, 16));
    return body.subtracted(notches);
}

// The largest difference of any colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

QImage bodyImage(double scale, const QPointF &offset, double pixelRatio, bool copied,
                 const QPainterPath &outline, const NodeBodyLook &look)
{
    QImage image(QSize(700, 200) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform(scale, 0, 0, scale, offset.x(), offset.y()));
    if (copied)
        NodeBodyPainter::paint(&painter, outline, look);
    else
        NodeBodyPainter::paintDirectly(&painter, outline, look);
    return image;
}

} // namespace

TEST(NodeBodyPainterTest, ACopiedBodyCoversThePixelsDrawingItWould)
{
    const NodeBodyLook plain{QColor(Qt::white), QColor(Qt::darkGray), QColor(Qt::blue), false};
    NodeBodyLook selected = plain;
    selected.selected = true;
    NodeBodyLook disabled = plain;
    disabled.fill = QColor(0xdd, 0xdd, 0xdd);
    const QPainterPath narrow = notchedOutline(240);
    const QPainterPath wide = notchedOutline(330);

    // Rows run in order on one set of kept copies: each differs from the one before in one thing
    // the copy depends on. Offsets off the eighth-pixel grid land up to a sixteenth of a pixel
    // away, which moves a smoothed edge by a few levels.
    struct Row
    {
        const char *name;
        double scale;
        QPointF offset;
        double pixelRatio;
        const QPainterPath *outline;
        const NodeBodyLook *look;
        int tolerance;
    };
    const Row rows[] = {
        {"full size", 1.0, {20, 30}, 1.0, &narrow, &plain, 2},
        {"selected", 1.0, {20, 30}, 1.0, &narrow, &selected, 2},
        {"disabled", 1.0, {20, 30}, 1.0, &narrow, &disabled, 2},
        {"wider", 1.0, {20, 30}, 1.0, &wide, &plain, 2},
        {"quarter", 0.25, {20, 30}, 1.0, &narrow, &plain, 2},
        {"quarter, half a pixel over", 0.25, {20.5, 30.25}, 1.0, &narrow, &plain, 2},
        {"quarter, selected", 0.25, {20.5, 30.25}, 1.0, &narrow, &selected, 2},
        {"between the steps", 0.37, {7.3, 11.9}, 1.0, &wide, &plain, 24},
        {"double resolution", 1.0, {20.25, 30}, 2.0, &narrow, &selected, 2},
        {"magnified, fine resolution", 2.5, {3.25, 1.75}, 1.5, &wide, &disabled, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QImage drawn =
            bodyImage(row.scale, row.offset, row.pixelRatio, false, *row.outline, *row.look);
        const QImage copied =
            bodyImage(row.scale, row.offset, row.pixelRatio, true, *row.outline, *row.look);
        EXPECT_LE(largestDifference(drawn, copied), row.tolerance);
        // Copied again from what was kept.
        EXPECT_EQ(bodyImage(row.scale, row.offset, row.pixelRatio, true, *row.outline, *row.look),
                  copied);
    }
}

using NodeBodyViewTest = CanvasFixture;

TEST_F(NodeBodyViewTest, AtASmallZoomANodeShowsItsSelectionAndItsNewWidth)
{
    auto node = addNode(NodeType::Document, {40, 40}, QStringLiteral("doc001"));
    addNode(NodeType::Document, {40, 160}, QStringLiteral("doc002"));
    open();
    NodeDragScroll *scroller = controller->scroller();
    scroller->setMagnification(0.25);
    const auto shown = [&] { return viewport()->grab().toImage(); };
    const auto onScreen = [&](const QString &id) {
        return scroller->mapFromScene(view(id)->frame()).boundingRect().adjusted(-1, -1, 1, 1);
    };
    const QRect first = onScreen(QStringLiteral("doc001"));
    const QRect second = onScreen(QStringLiteral("doc002"));
    const QImage unselected = shown();

    click(view(QStringLiteral("doc001"))->frame().center());
    ASSERT_TRUE(view(QStringLiteral("doc001"))->selected());
    const QImage selected = shown();
    EXPECT_NE(selected.copy(first), unselected.copy(first)) << "the selection outline shows";
    EXPECT_EQ(selected.copy(second), unselected.copy(second)) << "a node of the same shape stays";
    grabToScreens(controller.get(), QStringLiteral("canvas-quarter-zoom-selected"));

    click(QPointF(400, 400));
    ASSERT_FALSE(view(QStringLiteral("doc001"))->selected());
    EXPECT_EQ(shown().copy(first), unselected.copy(first));

    // A longer label widens the body: where the canvas showed before, the body shows now.
    node->property<StringProperty>(QStringLiteral("node.label"))
        ->setValue(QStringLiteral("a label long enough to widen the node"));
    const QRect widened = onScreen(QStringLiteral("doc001"));
    ASSERT_GT(widened.width(), first.width() + 4);
    const QRect grown(first.right() + 2, first.top(), widened.right() - first.right() - 4,
                      first.height());
    EXPECT_NE(shown().copy(grown), unselected.copy(grown));

    scroller->setMagnification(1.0);
    grabToScreens(controller.get(), QStringLiteral("canvas-full-zoom-widened"));
}

using LinkEndDotTest = CanvasFixture;

// A recording paints as a printer would, drawing every dot; played back onto an image it shows
// what drawing the link directly covers.
TEST_F(LinkEndDotTest, ACopiedEndDotCoversThePixelsDrawingItWould)
{
    auto from = addNode(NodeType::Hash, {40, 40}, QStringLiteral("from01"));
    auto to = addNode(NodeType::Hash, {300, 160}, QStringLiteral("to0001"));
    addLink(from->output(), to->input());
    open();
    ASSERT_EQ(canvas()->links().size(), 1);
    LinkView *link = canvas()->links().first();
    const auto linkImage = [link](double scale, const QPointF &offset, double pixelRatio,
                                  bool copied) {
        QImage image(QSize(500, 300) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QTransform placed(scale, 0, 0, scale, offset.x(), offset.y());
        if (copied) {
            painter.setTransform(placed);
            link->paint(&painter, nullptr, nullptr);
        } else {
            QPicture recording;
            QPainter recorder(&recording);
            recorder.setTransform(placed);
            link->paint(&recorder, nullptr, nullptr);
            recorder.end();
            painter.drawPicture(0, 0, recording);
        }
        return image;
    };
    const struct
    {
        const char *name;
        double scale;
        QPointF offset;
        double pixelRatio;
    } rows[] = {
        // In order on one set of kept copies, each row differing from the one before in one
        // thing a copy depends on.
        {"full size", 1.0, {10, 20}, 1.0},
        {"quarter", 0.25, {10, 20}, 1.0},
        {"quarter, a quarter pixel right", 0.25, {10.25, 20}, 1.0},
        {"quarter, half a pixel down", 0.25, {10.25, 20.5}, 1.0},
        {"between the steps", 0.37, {7.3, 11.9}, 1.0},
        {"double resolution", 1.0, {10.25, 20}, 2.0},
        {"magnified, fine resolution", 1.6, {3.25, 1.75}, 1.5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QImage drawn = linkImage(row.scale, row.offset, row.pixelRatio, false);
        const QImage copied = linkImage(row.scale, row.offset, row.pixelRatio, true);
        QImage blank(drawn.size(), drawn.format());
        blank.setDevicePixelRatio(row.pixelRatio);
        blank.fill(Qt::white);
        ASSERT_NE(drawn, blank) << "the link shows";
        EXPECT_LE(largestDifference(drawn, copied), 2);
        EXPECT_EQ(linkImage(row.scale, row.offset, row.pixelRatio, true), copied);
    }
}
