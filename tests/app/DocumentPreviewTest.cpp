#include "PreviewedDocuments.h"

#include "tests/support/ScreenGrab.h"

#include <QFile>
#include <QLabel>

namespace ulvo::test {
namespace {

using DocumentPreviewTest = PreviewedDocuments;

// HTML and SVG documents offer their preview, written into their project's temporary folder
// and opened over the output from the block's link (offscreen the overlay says why no page
// shows); a script document offers none.
TEST_F(DocumentPreviewTest, HtmlAndSvgDocumentsOfferTheirPreviewAndAScriptNone)
{
    const struct
    {
        const char *name;
        DocumentLang language;
        QString body;
        bool previews;
    } rows[] = {
        {"html", DocumentLang::HTML, kHtml, true},
        {"svg", DocumentLang::SVG, kSvg, true},
        {"bash", DocumentLang::Bash, QStringLiteral("echo hello"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        DocumentSession *session =
            openDocument(QString::fromLatin1(row.name), row.language, row.body);
        ASSERT_TRUE(session);
        run(session);
        waitForOutput(session);
        const QString header = documentNodeId(session) + QStringLiteral(".Document");
        EXPECT_EQ(outputText(session).contains(header + QStringLiteral(" \u2022 preview")),
                  row.previews)
            << outputText(session).toStdString();
        if (!row.previews)
            continue;
        PreviewController *preview = clickPreview(session);
        ASSERT_TRUE(preview);
        const QString file = preview->previewable().url.toLocalFile();
        EXPECT_TRUE(file.startsWith(projectFolder(session) + u'/')) << file.toStdString();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(written.readAll()), row.body);
        QTRY_VERIFY(preview->view()->isVisible() && !preview->view()->graphicsEffect());
        EXPECT_TRUE(preview->messageLabel()->text().startsWith(
            QStringLiteral("This preview cannot be shown: ")))
            << preview->messageLabel()->text().toStdString();
        grabToScreens(session->window(),
                      QStringLiteral("app-document-preview-%1").arg(QLatin1String(row.name)));
    }
}

// Two windows run at once, the second one in front: each document previews in its own
// project's folder.
TEST_F(DocumentPreviewTest, TwoWindowsRunningAtOncePreviewInTheirOwnProjects)
{
    DocumentSession *first = openDocument(QStringLiteral("first"), DocumentLang::HTML, kHtml);
    DocumentSession *second = openDocument(QStringLiteral("second"), DocumentLang::SVG, kSvg);
    ASSERT_TRUE(first && second);
    ASSERT_NE(projectFolder(first), projectFolder(second));
    run(first);
    run(second);
    second->window()->activateWindow();
    for (DocumentSession *session : {first, second}) {
        waitForOutput(session);
        PreviewController *preview = clickPreview(session);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(
            preview->previewable().url.toLocalFile().startsWith(projectFolder(session) + u'/'));
    }
}

} // namespace
} // namespace ulvo::test
