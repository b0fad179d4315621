// Windows on a screen of 1280 by 720 whose window system reports no frame around a window, as an
// X11 window manager reports none before the window is shown: each must still open wholly on
// the screen once the frame comes, its title bar included.
#include "app/MainWindowController.h"
#include "graph/Project.h"
#include "output/docs/HelpWindowController.h"
#include "platform/theme/ScreenFit.h"
#include "tests/support/SameFrame.h"
#include "tests/support/ScreenGrab.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace ulvo::test {
namespace {

std::string text(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

class SmallScreenTest : public ::testing::Test
{
protected:
    enum class Kind { help, document };

    void SetUp() override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        available = screen->availableGeometry();
        ASSERT_EQ(available, QRect(0, 0, 1280, 720))
            << "run it through CTest, which gives the offscreen platform its small screen";
        forgetFrames();
    }

    void TearDown() override
    {
        if (help)
            help->close();
        if (document)
            document->close();
        QTRY_VERIFY(!help);
        document.reset();
        forgetFrames();
    }

    static void forgetFrames()
    {
        QSettings().remove(QStringLiteral("ulvo-help"));
        QSettings().remove(QStringLiteral("ulvo_main_window"));
    }

    // The window of the kind, shown, exposed and placed.
    QWidget *open(Kind kind)
    {
        QWidget *window = nullptr;
        if (kind == Kind::help) {
            help = HelpWindowController::showWindow();
            window = help;
        } else {
            document = std::make_unique<MainWindowController>(std::make_shared<Project>(), &undo);
            document->show();
            window = document.get();
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // A correction once the frame is known would be queued by now.
        QCoreApplication::processEvents();
        return window;
    }

    // Closes it, which keeps its frame for the next one.
    void close(Kind kind)
    {
        if (kind == Kind::help) {
            help->close();
            QTRY_VERIFY(!help);
        } else {
            document->close();
            document.reset();
        }
    }

    QRect available;
    QUndoStack undo;
    QPointer<HelpWindowController> help;
    std::unique_ptr<MainWindowController> document;
};

// Without a kept frame the window opens in the middle of the screen with room for a title bar
// above it and borders around it: at its default height it would be as tall as the screen, and
// the title bar that an X11 window manager adds later would lie above the screen's top edge.
TEST_F(SmallScreenTest, AWindowWithoutAKeptFrameLeavesRoomForItsFrame)
{
    struct Row
    {
        const char *name;
        Kind kind;
        int defaultWidth;
    };
    const Row rows[] = {{"help window", Kind::help, 860},
                        {"document window", Kind::document, 1100}};
    const QMargins allowance = ScreenFit::kFrameAllowance;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *window = open(row.kind);
        ASSERT_TRUE(window->windowHandle()->frameMargins().isNull())
            << "the platform must report no frame, as X11 does before the window manager's";
        const QRect frame = window->geometry().marginsAdded(allowance);
        EXPECT_TRUE(available.contains(frame)) << text(frame);
        // The title bar's top at the screen's top, the bottom border at its bottom, centred.
        EXPECT_EQ(frame.top(), available.top()) << text(frame);
        EXPECT_EQ(frame.bottom(), available.bottom()) << text(frame);
        EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1) << text(frame);
        EXPECT_EQ(window->size(), QSize(row.defaultWidth,
                                        available.height() - allowance.top() - allowance.bottom()));
        grabToScreens(window, QStringLiteral("small-screen-%1")
                                  .arg(row.kind == Kind::help ? QStringLiteral("help")
                                                              : QStringLiteral("document")));
        close(row.kind);
    }
}

// A kept frame opens as it was kept, though it leaves less room above it than a title bar could
// need: the window manager that framed it last time put it there.
TEST_F(SmallScreenTest, AKeptFrameThatFitsOpensAsItWasKept)
{
    const QRect kept(150, 20, 900, 690);
    for (const Kind kind : {Kind::help, Kind::document}) {
        SCOPED_TRACE(kind == Kind::help ? "help window" : "document window");
        QWidget *first = open(kind);
        first->setGeometry(kept);
        QTRY_COMPARE(first->geometry(), kept);
        close(kind);

        QWidget *reopened = open(kind);
        EXPECT_TRUE(sameFrame(reopened->geometry(), kept));
        close(kind);
    }
}

} // namespace
} // namespace ulvo::test
