#include "tests/app/PreviewedDocuments.h"

#include "platform/webview/WebEngine.h"
#include "tests/support/WaitTimeout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScreen>

namespace ulvo::test {
namespace {

// A web page loads in another process: its first load under the sanitizers takes a while.
constexpr int pageTimeout = waitTimeoutMs;

using DocumentPreviewPageTest = PreviewedDocuments;

// Whether the preview's web view shows `colour` at `at` on the X server within the page timeout.
// A screen grab is a large round trip, so it is asked for four times a second.
bool showsColour(const PreviewController &preview, QRgb colour, QPoint at)
{
    QWidget *window = preview.view()->window();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < pageTimeout) {
        QTest::qWait(250);
        const QPoint inWindow = preview.browser()->mapTo(window, at);
        if (window->screen()->grabWindow(window->winId()).toImage().pixel(inWindow) == colour)
            return true;
    }
    return false;
}

// The document window as the X server shows it, the embedded page included.
void grabScreen(QWidget *window, const QString &name)
{
    const QString dir = QStringLiteral(ULVO_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(dir + u'/' + name + ".png"));
}

// A Document node's HTML or SVG, printed by an Out node, opens from the block's "preview" as
// the page itself over the output.
TEST_F(DocumentPreviewPageTest, TheOverlayShowsTheDocumentsPage)
{
    const struct
    {
        const char *name;
        DocumentLang language;
        QString body;
        QRgb colour;
    } rows[] = {
        {"html", DocumentLang::HTML, kHtml, qRgb(0xf4, 0xf0, 0xe6)},
        {"svg", DocumentLang::SVG, kSvg, qRgb(0x33, 0xaa, 0x77)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        DocumentSession *session =
            openDocument(QString::fromLatin1(row.name), row.language, row.body);
        ASSERT_TRUE(session);
        run(session);
        waitForOutput(session);
        PreviewController *preview = clickPreview(session);
        ASSERT_TRUE(preview) << outputText(session).toStdString();
        ASSERT_TRUE(preview->engine()) << preview->messageLabel()->text().toStdString();
        QTRY_VERIFY(preview->browser() && preview->browser()->isVisible());
        EXPECT_TRUE(showsColour(*preview, row.colour, QPoint(20, 20)));
        grabScreen(session->window(),
                   QStringLiteral("app-document-preview-page-%1").arg(QLatin1String(row.name)));
        QTest::mouseClick(preview->exitButton(), Qt::LeftButton);
        EXPECT_EQ(output(session).previewController(), nullptr);
    }
}

} // namespace
} // namespace ulvo::test
