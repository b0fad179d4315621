/*
 * Checks the two functions behind the web preview: the policy string that limits what a page may
 * load, and previewPage(), which reads a file and yields either the page's HTML or an error. The
 * page cases come from one table, and each writes its bytes to a temporary file before the call.
 */
#include "output/viewer/PreviewPage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace ulvo;

TEST(PreviewPageTest, RemoteContentAddsWebImagesAndStylesOnly)
{
    const QString blocked = previewContentSecurityPolicy(RemoteContent::blocked);
    const QString allowed = previewContentSecurityPolicy(RemoteContent::allowed);
    // Both settings must share the same closed base. The last entry, "*", also rules out a
    // wildcard host in either policy.
    for (const QString &policy : {blocked, allowed}) {
        EXPECT_TRUE(policy.startsWith(QStringLiteral("default-src 'none';")))
            << policy.toStdString();
        for (const char *open : {"script-src", "frame-src", "connect-src", "font-src", "*"})
            EXPECT_FALSE(policy.contains(QLatin1String(open))) << open;
    }
    // "http" is also the start of "https", so this one search rules out both schemes.
    EXPECT_FALSE(blocked.contains(QStringLiteral("http")));
    EXPECT_TRUE(allowed.contains(QStringLiteral("img-src data: http: https:;")));
    EXPECT_TRUE(allowed.contains(QStringLiteral("style-src 'unsafe-inline' http: https:;")));
}

TEST(PreviewPageTest, ContentIsSniffedDecodedAndBounded)
{
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty: no file
        StringEncoding encoding;
        QString contains; // in the page, or in the error when `fails`
        bool fails = false;
    };
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // The last two cases differ by one byte: kMaxPreviewBytes itself is shown and one more is
    // refused. The refused size still reads 5.0 MB because the message rounds it.
    const std::vector<Case> cases{
        {"latin 1 markup", QByteArray("<p>caf\xE9</p>"), StringEncoding::isoLatin1,
         QStringLiteral("<p>caf\u00e9</p>")},
        {"bytes invalid in the encoding", QByteArray("<p>\xFF</p>"), StringEncoding::utf8,
         QStringLiteral("<p>\uFFFD</p>")},
        {"unknown encoding reads UTF-8", QByteArray("<b>\xC3\xA9</b>"), StringEncoding::invalid,
         QStringLiteral("<b>\u00e9</b>")},
        {"image", png, StringEncoding::utf8,
         QStringLiteral("src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64())},
        {"pdf", QByteArray("%PDF-1.7\n"), StringEncoding::utf8,
         QStringLiteral("Content of the type application/pdf cannot be previewed."), true},
        {"missing file",
         {},
         StringEncoding::utf8,
         QStringLiteral("The content to preview cannot be read."),
         true},
        {"at the bound", QByteArray(kMaxPreviewBytes, 'x'), StringEncoding::utf8,
         QStringLiteral("xxxx")},
        {"over the bound", QByteArray(kMaxPreviewBytes + 1, 'x'), StringEncoding::utf8,
         QStringLiteral("This body is too large to preview (5.0 MB; previews show up to 5.0 MB)."),
         true},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) {
            // The inner scope closes the file, and so flushes its bytes, before previewPage()
            // opens the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        }
        // The declared type is text/html for every case, so the image and PDF results can only
        // come from looking at the bytes.
        const auto page = previewPage(
            Previewable{QUrl::fromLocalFile(path), QStringLiteral("text/html"), c.encoding, {}});
        ASSERT_EQ(page.ok(), !c.fails);
        if (c.fails) {
            EXPECT_EQ(page.error().message, c.contains);
        } else {
            EXPECT_TRUE(page.value().contains(c.contains));
        }
    }
}
