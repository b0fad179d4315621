#include "tests/app/PreviewedDocuments.h"

#include "platform/webview/WebEngine.h"
#include "tests/output/viewer/web/PreviewPixel.h"

#include <QDir>
#include <QScreen>

namespace ulvo::test {
namespace {

using DocumentPreviewPageTest = PreviewedDocuments;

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
        EXPECT_TRUE(waitForPreviewPixel(*preview, row.colour, QPoint(20, 20)));
        grabScreen(session->window(),
                   QStringLiteral("app-document-preview-page-%1").arg(QLatin1String(row.name)));
        QTest::mouseClick(preview->exitButton(), Qt::LeftButton);
        EXPECT_EQ(output(session).previewController(), nullptr);
    }
}

} // namespace
} // namespace ulvo::test
