#include "platform/theme/ScreenFit.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QList>
#include <QScreen>

using namespace ulvo;

TEST(ScreenFitTest, AFrameIsFittedIntoTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    struct Case
    {
        const char *name;
        QRect frame;
        QRect fitted;
    };
    const QList<Case> cases = {
        {"inside stays", {100, 50, 300, 200}, {100, 50, 300, 200}},
        {"off the right and bottom", {700, 550, 300, 200}, {500, 400, 300, 200}},
        {"off the left and top", {-400, -30, 300, 200}, {0, 0, 300, 200}},
        {"larger than the screen", {-10, 20, 1200, 900}, {0, 0, 800, 600}},
        {"far away", {5000, -5000, 720, 520}, {80, 0, 720, 520}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenFit::fittedFrame(c.frame, screen), c.fitted) << c.name;
}

// A frame on no screen at all (saved on a monitor since unplugged) comes back to the one asked
// for; a new window opens in the middle of its screen, no larger than the screen.
TEST(ScreenFitTest, FramesOffEveryScreenAndNewFramesLandOnAScreen)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    const QRect available = primary->availableGeometry();
    EXPECT_EQ(ScreenFit::screenFor(QRect(-9000, -9000, 300, 200), nullptr), primary);
    EXPECT_TRUE(available.contains(ScreenFit::onScreen(QRect(-9000, 9000, 300, 200), primary)));

    const QRect small = ScreenFit::centredOn(QRect(0, 0, 300, 200), primary);
    EXPECT_EQ(small.size(), QSize(300, 200));
    EXPECT_LE(std::abs(small.center().y() - available.center().y()), 1);
    const QRect tall =
        ScreenFit::centredOn(QRect(0, 0, available.width() / 2, available.height() + 400), primary);
    EXPECT_TRUE(available.contains(tall));
    EXPECT_EQ(tall.height(), available.height());
}
