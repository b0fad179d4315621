#include "tests/support/QtTry.h"

#include "platform/theme/ScreenFit.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QWindow>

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

// The frame a window gets: the one the window system reports; room for a title bar and borders
// while it reports none, as X11 does until the window manager has framed the shown window;
// nothing for a window that gets no frame.
TEST(ScreenFitTest, TheFrameOfAWindowIsTheReportedOneOrRoomForIt)
{
    EXPECT_EQ(ScreenFit::frameMargins(nullptr), ScreenFit::kFrameAllowance);
    QWindow notShown;
    ASSERT_TRUE(notShown.frameMargins().isNull());
    EXPECT_EQ(ScreenFit::frameMargins(&notShown), ScreenFit::kFrameAllowance);

    QWindow shown;
    shown.resize(200, 100);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    ASSERT_FALSE(shown.frameMargins().isNull()) << "the offscreen platform frames its windows";
    EXPECT_EQ(ScreenFit::frameMargins(&shown), shown.frameMargins());

    for (const Qt::WindowFlags flags :
         {Qt::Window | Qt::FramelessWindowHint, Qt::WindowFlags(Qt::Popup),
          Qt::WindowFlags(Qt::ToolTip), Qt::WindowFlags(Qt::SplashScreen)}) {
        QWindow unframed;
        unframed.setFlags(flags);
        EXPECT_EQ(ScreenFit::frameMargins(&unframed), QMargins()) << int(flags);
    }
}

// Placed before its frame was known, a window whose frame then runs past the screen's edge is
// fitted once it shows: here its bottom border would lie below the screen.
TEST(ScreenFitTest, AWindowIsFittedOnceItsFrameIsKnown)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    const QRect available = primary->availableGeometry();
    QWindow window;
    window.setGeometry(QRect(100, available.bottom() - 299, 300, 300));
    ScreenFit::fitWhenFramed(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(window.frameMargins().isNull());
    QTRY_VERIFY(available.contains(window.frameGeometry()));
    EXPECT_EQ(window.size(), QSize(300, 300));
    EXPECT_EQ(window.frameGeometry().bottom(), available.bottom());
}
