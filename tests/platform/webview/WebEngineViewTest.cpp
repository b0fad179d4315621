/*
 * Tests the engine as a user meets it: embedded in a real window on an X server, with clicks and
 * keystrokes sent through that server. The fixture's show() builds the engine, its recorder and
 * the window in that order, after which a test loads a page, waits for it to be painted and then
 * acts on it. Loading and painting are separate events, so tests wait for a colour on the screen
 * as well as for the "finished" line. Results are read from the recorded lines, the engine's
 * address or the pixels.
 */
#include "platform/webview/ui/WebEngineView.h"
#include "platform/webview/WebEngine.h"
#include "tests/platform/webview/EngineEvents.h"
#include "tests/platform/webview/XServer.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitTimeout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

using namespace ulvo::webview;
using ulvo::test::EngineEvents;
using ulvo::test::TestHttpServer;

namespace {

// Uses the same encoding as EngineEvents, so an address built here matches the recorded line
// character for character.
QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// The page's own pixels, read back from the X server.
QImage grabEngineWindow(const WebEngine &engine)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(static_cast<WId>(engine.nativeWindow()))
        .toImage();
}

// Waits for the page to paint `colour` at `point`. Reads the screen every 100 ms only: WebKit
// paints from an idle source of the main loop, which back-to-back reads would keep from running.
bool waitForColour(const WebEngine &engine, QPoint point, const QColor &colour)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ulvo::test::waitTimeoutMs) {
        // qWait runs the event loop while it waits; a plain sleep would keep the page from
        // painting at all.
        QTest::qWait(100);
        if (grabEngineWindow(engine).pixelColor(point) == colour)
            return true;
    }
    return false;
}

// An engine shown in a top-level window through WebEngineView, so the X server delivers real
// clicks to the page.
class WebEngineViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errors().toStdString(); }

    // Options are fixed when the engine is created, so a test passes them here instead of changing
    // them later. The recorder is attached before anything is loaded, so no signal is missed. The
    // layout has no margins, which makes the view exactly as large as the window, 640 by 400.
    void show(const WebEngineOptions &options)
    {
        QString error;
        engine = createWebEngine(options, &error);
        ASSERT_TRUE(engine) << error.toStdString();
        events = std::make_unique<EngineEvents>(engine.get());
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new WebEngineView(engine.get(), window.get());
        layout->addWidget(view);
        window->resize(640, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), ulvo::test::waitTimeoutMs));
    }

    // Loads a page whose whole area is one link to `href` (with `target`).
    void loadLinkPage(const QString &href, const QString &target = {})
    {
        const QString page =
            QStringLiteral("<html><body style=\"margin:0\"><a id=\"all\" href=\"%1\" %2 "
                           "style=\"display:block;width:100vw;height:100vh;background:#1c7c3c\">"
                           "link</a></body></html>")
                .arg(href, target.isEmpty() ? QString() : "target=\"" + target + "\"");
        engine->loadBytes(page.toUtf8(), "text/html", "utf-8", server.url("/page"));
        QTRY_VERIFY(events->contains("finished"));
        // Painted, so the click lands on the link.
        ASSERT_TRUE(waitForColour(*engine, {100, 100}, QColor("#1c7c3c")));
    }

    void clickCentre()
    {
        // The click goes to the X server, which knows screen positions only, so the view's centre
        // is mapped to global coordinates first.
        const QPoint centre = view->mapToGlobal(view->rect().center());
        ASSERT_TRUE(ulvo::test::clickOnScreen(centre.x(), centre.y()));
    }

    TestHttpServer server;
    std::unique_ptr<WebEngine> engine;
    std::unique_ptr<EngineEvents> events;
    // Destroyed before the engine, as the application does it.
    std::unique_ptr<QWidget> window;
    WebEngineView *view = nullptr;

    void TearDown() override
    {
        // The id is read while the engine is still there. It stays 0 if the engine was not
        // created, and the window check is then skipped.
        const quint32 id = engine ? static_cast<quint32>(engine->nativeWindow()) : 0;
        window.reset();
        // The engine's window outlives the widgets that showed it.
        if (id != 0) {
            EXPECT_TRUE(ulvo::test::xWindowExists(id));
        }
    }
};

TEST_F(WebEngineViewTest, ThePageShowsInTheViewAndFollowsItsSize)
{
    show({});
    ASSERT_TRUE(view->embeddedWindow());
    engine->loadDocument("<html><body style=\"margin:0;background:#2050c0\">"
                         "<h1 style=\"color:white;font:32px sans-serif;margin:20px\">Shown in the "
                         "view</h1></body></html>",
                         "text/html", "utf-8", {});
    QTRY_VERIFY(events->contains("finished"));
    // The point lies near the far corner of the 640 by 400 view, away from the white heading, so a
    // match means the page fills the view.
    EXPECT_TRUE(waitForColour(*engine, {600, 380}, QColor("#2050c0")));
    EXPECT_EQ(grabEngineWindow(*engine).size(), QSize(640, 400));

    window->resize(900, 500);
    QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(engine->nativeWindow()).size(),
                 QSize(900, 500));
    // This point is outside the former 640 by 400 area, so its colour can come only from a page
    // that was laid out again at the new size.
    EXPECT_TRUE(waitForColour(*engine, {880, 480}, QColor("#2050c0")));

    const QString dir = QStringLiteral(ULVO_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(window->winId())
                    .save(dir + "/webview-embedded.png"));
}

TEST_F(WebEngineViewTest, PopUpWindowsAreRefused)
{
    show({});
    const QUrl popup = server.url("/echo?popup");
    loadLinkPage(urlText(popup), "_blank");
    // Clearing drops the lines of the page load, whose own "request" would otherwise fail the
    // check that the pop-up caused none.
    events->lines.clear();
    clickCentre();
    QTRY_VERIFY(events->contains("refused " + urlText(popup)));
    EXPECT_FALSE(events->lines.join('\n').contains("request"))
        << events->lines.join('\n').toStdString();
}

TEST_F(WebEngineViewTest, WithoutFollowingLinksAClickedLinkIsHandedOut)
{
    WebEngineOptions options;
    options.followLinks = false;
    show(options);
    const QUrl next = server.url("/echo?next");
    loadLinkPage(urlText(next));
    events->lines.clear();
    clickCentre();
    QTRY_VERIFY(events->contains("link " + urlText(next)));
    // The click must leave one line and nothing else: no request, no start of a load. The address
    // check below confirms that the page stayed where it was.
    EXPECT_EQ(events->withoutHistory(), QStringList{"link " + urlText(next)});
    EXPECT_EQ(engine->url(), server.url("/page"));

    // The caller's own loads still go through.
    engine->load(next, {});
    // The lines were cleared before the click and the click added no "finished", so this one
    // belongs to the new load.
    QTRY_VERIFY(events->contains("finished"));
    EXPECT_TRUE(events->contains("request GET " + urlText(next) + " main"));
}

// A navigation without a click, by a refresh tag or a script, must be refused and not handed out
// as a link. The script navigates from a timer after the load event, so that the page is complete
// first.
TEST_F(WebEngineViewTest, WithoutFollowingLinksOtherNavigationsAreRefused)
{
    WebEngineOptions options;
    options.followLinks = false;
    show(options);
    const QUrl target = server.url("/echo?moved");
    const struct
    {
        const char *name;
        QByteArray page;
    } cases[] = {
        {"refresh", "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" +
                        urlText(target).toUtf8() + "\"></head><body>refresh</body></html>"},
        {"script", "<html><body><script>addEventListener('load', function () { setTimeout("
                   "function () { location.href = '" +
                       urlText(target).toUtf8() + "'; }, 0); });</script></body></html>"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Both rows share one engine and one target, so the "refused" line of the first row would
        // satisfy the second row's wait if it stayed.
        events->lines.clear();
        engine->loadBytes(row.page, "text/html", "utf-8", server.url("/page"));
        QTRY_VERIFY(events->contains("refused " + urlText(target)));
        EXPECT_FALSE(events->lines.join('\n').contains("link "));
        EXPECT_FALSE(events->lines.join('\n').contains("request GET " + urlText(target)));
    }
}

// Follows the keyboard from the X server into a form field. The field fills the page, so a click
// at the centre hits it, and its focus handler changes the colour from red to green as a visible
// sign that typing can begin.
TEST_F(WebEngineViewTest, TypingGoesIntoThePage)
{
    show({});
    const QUrl action = server.url("/echo");
    const QString page =
        QStringLiteral("<html><body style=\"margin:0\"><form action=\"%1\">"
                       "<input name=\"q\" onfocus=\"this.style.background='#20c030'\" "
                       "style=\"width:100vw;height:100vh;font-size:40px;background:#c03020\">"
                       "</form></body></html>")
            .arg(urlText(action));
    engine->loadBytes(page.toUtf8(), "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(events->contains("finished"));
    ASSERT_TRUE(waitForColour(*engine, {100, 100}, QColor("#c03020")));
    clickCentre();
    // The field shows it has the keyboard before anything is typed.
    ASSERT_TRUE(waitForColour(*engine, {100, 100}, QColor("#20c030")));
    // The newline acts as the Enter key and submits the form. Its field is named q and form
    // encoding writes a space as a plus, so "typed 42" becomes ?q=typed+42.
    ASSERT_TRUE(ulvo::test::typeOnScreen("typed 42\n"));
    const QUrl submitted = server.url("/echo?q=typed+42");
    QTRY_VERIFY2(events->contains("request GET " + urlText(submitted) + " main"),
                 events->lines.join('\n').toStdString());
}

} // namespace
