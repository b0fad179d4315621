#include "platform/text/AttributedText.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    text.append(QStringLiteral("ab")).append(QStringLiteral("cd")).append(QStringLiteral("EF"), bold());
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
