// The canvas background: drawn once and kept while nodes move and the canvas grows, drawn again
// for a theme or grid change, and always the same as a fresh drawing of the grid.

#include "CanvasFixture.h"

#include "graph/Notifications.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"
#include "tests/support/ScreenGrab.h"

#include <QPainter>
#include <QScrollBar>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Leaves the appearance and the grid setting as the test found them.
class BackgroundState
{
public:
    BackgroundState() : m_grid(GlobalSettings::shared().options()->value(globaloptions::kDrawsGrid))
    {}
    ~BackgroundState()
    {
        NamedColors::setAppearance(m_appearance);
        GlobalSettings::shared().options()->setValue(m_grid.value_or("1"),
                                                     globaloptions::kDrawsGrid);
    }

private:
    NamedColors::Appearance m_appearance = NamedColors::appearance();
    std::optional<QByteArray> m_grid;
};

void announceGrid(bool on)
{
    GlobalSettings::shared().options()->setValue(on ? "1" : "0", globaloptions::kDrawsGrid);
    emit Notifications::shared().globalSettingChanged(globaloptions::kDrawsGrid);
}

::testing::AssertionResult sameImage(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ";
    int differing = 0;
    QPoint first;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at " << first.x() << "," << first.y();
}

int pixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    }
    return count;
}

} // namespace

using NodeDragScrollTest = CanvasFixture;

// The appearance is switched behind the view's back, so a background drawn again would show the
// dark colour: repaints and drag steps that grow the canvas must copy the one drawn first.
TEST_F(NodeDragScrollTest, TheBackgroundIsKeptThroughRepaintsAndDragsThatGrowTheCanvas)
{
    BackgroundState restore;
    NamedColors::setAppearance(NamedColors::Appearance::Light);
    // Past the view's right edge: every step of dragging it further right widens the canvas.
    addNode(NodeType::Hash, {940, 300}, QStringLiteral("edge01"));
    open();
    const auto background = [](NamedColors::Appearance appearance) {
        return NamedColors::color(QStringLiteral("canvasBackgroundColor"), appearance)
            .name()
            .toStdString();
    };
    const std::string light = background(NamedColors::Appearance::Light);
    const std::string dark = background(NamedColors::Appearance::Dark);
    // Between the grid marks at 6 and 44, away from the node.
    const QPointF empty(25, 101);
    auto backgroundShown = [&] {
        return viewport()->grab().toImage().pixelColor(at(empty)).name().toStdString();
    };
    ASSERT_EQ(backgroundShown(), light);

    NamedColors::setAppearance(NamedColors::Appearance::Dark);
    for (int i = 0; i < 3; ++i)
        viewport()->repaint();
    EXPECT_EQ(backgroundShown(), light) << "a repaint copies the kept background";

    const QRectF frame = view(QStringLiteral("edge01"))->frame();
    const QPointF grip(frame.left() + 20, frame.center().y());
    ASSERT_TRUE(viewport()->rect().contains(at(grip)));
    ASSERT_FALSE(viewport()->rect().contains(at(frame.topRight())));
    const QRectF before = canvas()->sceneRect();
    press(grip);
    for (int step = 1; step <= 4; ++step) {
        move(grip + QPointF(3 * step, 2 * step));
        QCoreApplication::processEvents();
        EXPECT_EQ(backgroundShown(), light) << "drag step " << step;
    }
    release(grip + QPointF(12, 8));
    ASSERT_GT(canvas()->sceneRect().width(), before.width()) << "the drag grew the canvas";
    EXPECT_EQ(backgroundShown(), light);

    emit Notifications::shared().interfaceThemeChanged();
    EXPECT_EQ(backgroundShown(), dark) << "a theme change draws the background again";
}

// What the view shows of an empty canvas after scrolling and zooming, from its kept background,
// is what drawing the background afresh gives, grid marks included; without the grid setting
// there are none.
TEST_F(NodeDragScrollTest, TheKeptBackgroundIsTheGridDrawnAfresh)
{
    BackgroundState restore;
    announceGrid(true);
    open();
    NodeDragScroll *scroller = controller->scroller();
    const QColor grid = NamedColors::color(QStringLiteral("gridColor"));
    auto fresh = [&] {
        QImage image(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        scroller->render(&painter, QRectF(image.rect()), viewport()->rect());
        return image.convertToFormat(QImage::Format_RGB32);
    };
    auto shown = [&] { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };

    const struct
    {
        const char *name;
        double magnification;
        QPoint scroll;
    } rows[] = {
        {"at 100 %", 1.0, {0, 0}},
        {"scrolled by an odd step", 1.0, {37, 53}},
        {"scrolled back a little", 1.0, {29, 48}},
        {"at 200 %, scrolled", 2.0, {201, 77}},
        // Bars a quarter of a pixel thick may cover no pixel whole: only the sameness counts.
        {"at 25 %, the canvas centred", 0.25, {0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        scroller->setMagnification(row.magnification);
        viewport()->grab();
        scroller->horizontalScrollBar()->setValue(row.scroll.x());
        scroller->verticalScrollBar()->setValue(row.scroll.y());
        ASSERT_EQ(scroller->horizontalScrollBar()->value(), row.scroll.x());
        ASSERT_EQ(scroller->verticalScrollBar()->value(), row.scroll.y());
        QCoreApplication::processEvents();
        const QImage image = shown();
        EXPECT_TRUE(sameImage(image, fresh()));
        if (row.magnification >= 1.0) {
            EXPECT_GT(pixelsOf(image, grid), 0);
        }
    }

    scroller->setMagnification(1.0);
    ASSERT_GT(pixelsOf(shown(), grid), 0);
    grabToScreens(controller.get(), QStringLiteral("canvas-grid"));
    announceGrid(false);
    const QImage plain = shown();
    EXPECT_TRUE(sameImage(plain, fresh()));
    EXPECT_EQ(pixelsOf(plain, grid), 0) << "no marks without the grid setting";
}
