#include "platform/text/AttributedText.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

using namespace ulvo;

namespace {
QTextCharFormat bold()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    return format;
}
QTextBlockFormat indented(qreal indent)
{
    QTextBlockFormat format;
    format.setLeftMargin(indent);
    return format;
}
} // namespace

TEST(AttributedTextTest, AppendsMergeEqualRunsAndKeepOffsets)
{
    AttributedText text;
    text.append(QStringLiteral("ab"))
        .append(QStringLiteral("cd"))
        .append(QStringLiteral("EF"), bold());
    text.append(QString(), bold());
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.text(), QStringLiteral("abcdEF"));
    EXPECT_EQ(text.runs()[1].start, 4);
    EXPECT_EQ(text.runs()[1].length, 2);
    EXPECT_EQ(text.runAt(3), &text.runs()[0]);
    EXPECT_EQ(text.runAt(4), &text.runs()[1]);
    EXPECT_EQ(text.runAt(6), nullptr);

    AttributedText copy(QStringLiteral("x"));
    copy.append(text);
    EXPECT_EQ(copy.text(), QStringLiteral("xabcdEF"));
    EXPECT_EQ(copy.runs().size(), 2u);
}

TEST(AttributedTextTest, DocumentTakesCharacterAndParagraphFormats)
{
    AttributedText text;
    text.append(QStringLiteral("one\n"), {}, indented(10));
    text.append(QStringLiteral("two"), bold(), indented(20));
    text.append(QStringLiteral(" more\nthree"));

    const auto document = text.toDocument();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("one\ntwo more\nthree"));
    QTextBlock block = document->firstBlock();
    EXPECT_EQ(block.blockFormat().leftMargin(), 10);
    block = block.next();
    EXPECT_EQ(block.blockFormat().leftMargin(), 20);
    EXPECT_EQ(block.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    block = block.next();
    EXPECT_EQ(block.blockFormat().leftMargin(), 0);
}

TEST(AttributedTextTest, InsertingAfterExistingTextLeavesItsParagraphAlone)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("head "));
    cursor.setBlockFormat(indented(5));
    AttributedText(QStringLiteral("tail\nnext"), {}, indented(30)).insertInto(cursor);
    EXPECT_EQ(document.firstBlock().blockFormat().leftMargin(), 5);
    EXPECT_EQ(document.lastBlock().blockFormat().leftMargin(), 30);
}

TEST(AttributedTextTest, ParagraphFormatsFollowEveryKindOfLineBreak)
{
    // CR LF is one paragraph break in the document but two characters in the text.
    AttributedText text;
    text.append(QStringLiteral("a\r\n"), {}, indented(10));
    text.append(QStringLiteral("b\r"), {}, indented(20));
    text.append(QStringLiteral("c") + QChar(QChar::ParagraphSeparator), {}, indented(30));
    text.append(QStringLiteral("d\n"), {}, indented(40));
    text.append(QStringLiteral("e"), {}, indented(50));

    const auto document = text.toDocument();
    ASSERT_EQ(document->blockCount(), 5);
    QTextBlock block = document->firstBlock();
    for (qreal margin : {10, 20, 30, 40, 50}) {
        EXPECT_EQ(block.blockFormat().leftMargin(), margin) << block.text().toStdString();
        block = block.next();
    }
}

TEST(AttributedTextTest, RangeChangesSplitAndRejoinRuns)
{
    AttributedText text;
    text.append(QStringLiteral("abcdef"));
    QTextCharFormat red;
    red.setForeground(Qt::red);
    text.mergeCharFormat(2, 2, red);
    ASSERT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.runAt(2)->format.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(text.runAt(1)->length, 2);

    // Merging keeps what a run already has; a paragraph over everything rejoins equal runs.
    text.mergeCharFormat(0, 100, bold());
    EXPECT_EQ(text.runAt(3)->format.fontWeight(), QFont::Bold);
    EXPECT_EQ(text.runAt(3)->format.foreground().color(), QColor(Qt::red));
    text.mergeCharFormat(2, 2, bold());
    text.setParagraphFormat(0, text.size(), indented(7));
    for (const auto &run : text.runs())
        EXPECT_EQ(run.paragraph.leftMargin(), 7);
    EXPECT_EQ(text.runs().size(), 3u);

    text.setParagraphFormat(-5, 0, indented(1));
    text.setParagraphFormat(10, 5, indented(1));
    EXPECT_EQ(text.runAt(0)->paragraph.leftMargin(), 7);
}

TEST(AttributedTextTest, AttachmentsStayOwnRunsAndBecomeDocumentImages)
{
    QImage image(6, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    AttributedText text(QStringLiteral("a"));
    text.appendAttachment(image, QRectF(0, -1, 6, 3));
    text.appendAttachment(image, QRectF(0, -1, 6, 3));
    text.append(QStringLiteral("b"));
    EXPECT_EQ(text.text(), QStringLiteral("a\uFFFC\uFFFCb"));
    EXPECT_EQ(text.runs().size(), 4u);

    AttributedText copy;
    copy.append(text);
    EXPECT_EQ(copy, text);
    copy.mergeCharFormat(0, copy.size(), bold());
    ASSERT_TRUE(copy.runAt(2)->attachment);

    const auto document = text.toDocument();
    QTextCursor cursor(document.get());
    cursor.setPosition(2);
    const QTextCharFormat format = cursor.charFormat();
    ASSERT_TRUE(format.isImageFormat());
    const QTextImageFormat imageFormat = format.toImageFormat();
    EXPECT_EQ(imageFormat.width(), 6);
    const QVariant resource =
        document->resource(QTextDocument::ImageResource, QUrl(imageFormat.name()));
    EXPECT_EQ(resource.value<QImage>().size(), QSize(6, 3));
}
