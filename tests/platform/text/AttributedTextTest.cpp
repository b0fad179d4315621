/*
 * Builds attributed texts from pieces and checks both the stored form, a string covered by
 * formatted runs, and the QTextDocument made from it. The run tests follow how appending, range
 * changes and cutting split and join runs while their offsets stay contiguous. The document tests
 * hold the conversion to one rule: a position in the text is the same position in the document,
 * whichever line breaks it contains. Inserting a text in two parts has to give the same document
 * as converting it whole.
 */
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
    // An empty piece leaves the runs alone: the last one is still two characters long below.
    text.append(QString(), bold());
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.text(), QStringLiteral("abcdEF"));
    // "ab" and "cd" share a format and become one run over 0 to 3, so "EF" starts at 4. Offset 6
    // is the size of the text and lies in no run.
    EXPECT_EQ(text.runs()[1].start, 4);
    EXPECT_EQ(text.runs()[1].length, 2);
    EXPECT_EQ(text.runAt(3), &text.runs()[0]);
    EXPECT_EQ(text.runAt(4), &text.runs()[1]);
    EXPECT_EQ(text.runAt(6), nullptr);

    AttributedText copy(QStringLiteral("x"));
    // The "x" has the same default format as "abcd", so the two join across the seam and the count
    // stays at two.
    copy.append(text);
    EXPECT_EQ(copy.text(), QStringLiteral("xabcdEF"));
    EXPECT_EQ(copy.runs().size(), 2u);
}

TEST(AttributedTextTest, DocumentTakesCharacterAndParagraphFormats)
{
    AttributedText text;
    text.append(QStringLiteral("one\n"), {}, indented(10));
    text.append(QStringLiteral("two"), bold(), indented(20));
    // This piece carries no paragraph format and starts in the middle of the second paragraph,
    // which keeps the margin 20 of the piece that began it. "three" opens a paragraph of its own
    // and gets margin 0.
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
    // "tail" continues the paragraph that holds "head ", so the margin of 30 applies only from
    // "next" on.
    AttributedText(QStringLiteral("tail\nnext"), {}, indented(30)).insertInto(cursor);
    EXPECT_EQ(document.firstBlock().blockFormat().leftMargin(), 5);
    EXPECT_EQ(document.lastBlock().blockFormat().leftMargin(), 30);
}

TEST(AttributedTextTest, ParagraphFormatsFollowEveryKindOfLineBreak)
{
    // CR LF is one paragraph break in the document but two characters in the text.
    AttributedText text;
    // The pieces end in CR LF, CR, a paragraph separator and LF in turn. If CR LF counted as two
    // breaks, there would be six blocks instead of five, and the margins would slip by one.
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
    // The arguments are start and length: the one run becomes "ab", red "cd" and "ef".
    text.mergeCharFormat(2, 2, red);
    ASSERT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.runAt(2)->format.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(text.runAt(1)->length, 2);

    // Merging keeps what a run already has; a paragraph over everything rejoins equal runs.
    text.mergeCharFormat(0, 100, bold());
    EXPECT_EQ(text.runAt(3)->format.fontWeight(), QFont::Bold);
    EXPECT_EQ(text.runAt(3)->format.foreground().color(), QColor(Qt::red));
    // "cd" is bold already, so this changes nothing. Three runs remain at the end because the red
    // still separates the middle one from its neighbours.
    text.mergeCharFormat(2, 2, bold());
    text.setParagraphFormat(0, text.size(), indented(7));
    for (const auto &run : text.runs())
        EXPECT_EQ(run.paragraph.leftMargin(), 7);
    EXPECT_EQ(text.runs().size(), 3u);

    // An empty range before the text and a range starting past its six characters both leave it as
    // it was.
    text.setParagraphFormat(-5, 0, indented(1));
    text.setParagraphFormat(10, 5, indented(1));
    EXPECT_EQ(text.runAt(0)->paragraph.leftMargin(), 7);
}

TEST(AttributedTextTest, TakingTheTailSplitsTheRunItCuts)
{
    // The runs are bold "ab", plain "cd" and bold "ef", two characters each, the last with a
    // paragraph format.
    AttributedText text(QStringLiteral("ab"), bold());
    text.append(QStringLiteral("cd")).append(QStringLiteral("ef"), bold(), indented(3));
    const struct
    {
        qsizetype at;
        const char *head;
        const char *tail;
        std::vector<qsizetype> headRuns; // run lengths
        std::vector<qsizetype> tailRuns;
    } rows[] = {
        {3, "abc", "def", {2, 1}, {1, 2}},
        {4, "abcd", "ef", {2, 2}, {2}},
        {0, "", "abcdef", {}, {2, 2, 2}},
        {9, "abcdef", "", {2, 2, 2}, {}},
    };
    for (const auto &row : rows) {
        AttributedText head = text;
        const AttributedText tail = head.takeFrom(row.at);
        // Also checks that each run starts where the one before it ended, from 0, so the tail's
        // offsets must have been shifted back.
        const auto lengths = [](const AttributedText &t) {
            std::vector<qsizetype> result;
            qsizetype next = 0;
            for (const auto &run : t.runs()) {
                EXPECT_EQ(run.start, next);
                next += run.length;
                result.push_back(run.length);
            }
            return result;
        };
        EXPECT_EQ(head.text(), QString::fromUtf8(row.head)) << row.at;
        EXPECT_EQ(tail.text(), QString::fromUtf8(row.tail)) << row.at;
        EXPECT_EQ(lengths(head), row.headRuns) << row.at;
        EXPECT_EQ(lengths(tail), row.tailRuns) << row.at;
    }
    // The cut at 3 again, now for the formats: "d" opens the tail and stays plain, and "ef" brings
    // its margin along.
    AttributedText head = text;
    const AttributedText tail = head.takeFrom(3);
    EXPECT_EQ(tail.runAt(1)->paragraph.leftMargin(), 3);
    EXPECT_EQ(head.runAt(0)->format.fontWeight(), QFont::Bold);
    EXPECT_NE(tail.runAt(0)->format.fontWeight(), QFont::Bold);
}

TEST(AttributedTextTest, AttachmentsStayOwnRunsAndBecomeDocumentImages)
{
    QImage image(6, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    AttributedText text(QStringLiteral("a"));
    // Each attachment takes one object replacement character in the text. The two are identical,
    // yet they must not join as equal text runs do, or one picture would be lost.
    text.appendAttachment(image, QRectF(0, -1, 6, 3));
    text.appendAttachment(image, QRectF(0, -1, 6, 3));
    text.append(QStringLiteral("b"));
    EXPECT_EQ(text.text(), QStringLiteral("a\uFFFC\uFFFCb"));
    EXPECT_EQ(text.runs().size(), 4u);

    AttributedText copy;
    copy.append(text);
    EXPECT_EQ(copy, text);
    // Changing the format across an attachment must not drop its image.
    copy.mergeCharFormat(0, copy.size(), bold());
    ASSERT_TRUE(copy.runAt(2)->attachment);

    const auto document = text.toDocument();
    QTextCursor cursor(document.get());
    // A cursor reports the format of the character before it, so position 2 gives the first
    // attachment, at index 1.
    cursor.setPosition(2);
    const QTextCharFormat format = cursor.charFormat();
    ASSERT_TRUE(format.isImageFormat());
    const QTextImageFormat imageFormat = format.toImageFormat();
    EXPECT_EQ(imageFormat.width(), 6);
    const QVariant resource =
        document->resource(QTextDocument::ImageResource, QUrl(imageFormat.name()));
    EXPECT_EQ(resource.value<QImage>().size(), QSize(6, 3));
}

TEST(AttributedTextTest, AppendingItselfDoublesTextAndRuns)
{
    // Three runs, the last formatted like the first, so the copy's first run cannot join the
    // original's last one: the appended runs must be read before the text grows.
    AttributedText text(QStringLiteral("ab"), bold());
    text.append(QStringLiteral("cd")).append(QStringLiteral("e"), bold());
    const AttributedText original = text;
    // The original's final bold "e" and the copy's bold "ab" join into one run from 4 with length
    // 3. That leaves five runs rather than six, and offset 7 is the copy's plain "cd".
    text.append(text);
    EXPECT_EQ(text.text(), QStringLiteral("abcdeabcde"));
    ASSERT_EQ(text.runs().size(), 5u);
    EXPECT_EQ(text.runs()[2].start, 4);
    EXPECT_EQ(text.runs()[2].length, 3);
    EXPECT_EQ(text.runAt(7)->format, QTextCharFormat());

    // Appending a separate object with the same content gives the reference result.
    AttributedText expected = original;
    expected.append(original);
    EXPECT_EQ(text, expected);
}

TEST(AttributedTextTest, DocumentPositionsAreTextPositions)
{
    const struct
    {
        const char *what;
        std::vector<QString> pieces;
        int paragraphs;
    } rows[] = {
        {"CR LF", {QStringLiteral("line one\r\nline two\r\ntarget")}, 3},
        {"lone CR and LF", {QStringLiteral("a\rb\nc")}, 3},
        {"CR LF across runs", {QStringLiteral("a\r"), QStringLiteral("\nb")}, 2},
        {"CR CR LF", {QStringLiteral("a\r\r\nb")}, 3},
        {"paragraph separator", {QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + "b"}, 2},
        {"trailing CR LF", {QStringLiteral("a\r\n")}, 2},
    };
    for (const auto &row : rows) {
        AttributedText text;
        // The alternating formats keep the pieces in separate runs, so in "a\r" and "\nb" the pair
        // is split across two of them and still has to make one break.
        for (size_t i = 0; i < row.pieces.size(); ++i)
            text.append(row.pieces[i], i % 2 ? bold() : QTextCharFormat(), indented(qreal(i)));
        const auto document = text.toDocument();
        EXPECT_EQ(document->blockCount(), row.paragraphs) << row.what;
        // characterCount includes the separator that ends the last paragraph, hence the minus one:
        // "a\r\n" gives 4 there and has size 3.
        ASSERT_EQ(document->characterCount() - 1, text.size()) << row.what;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.text().at(i);
            // Break characters may be stored differently in the document, so only the characters
            // around them are compared.
            if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
                continue;
            EXPECT_EQ(document->characterAt(int(i)), c) << row.what << " at " << i;
        }
    }

    const QString source = QStringLiteral("line one\r\nline two\r\ntarget");
    const auto document = AttributedText(source).toDocument();
    QTextCursor cursor(document.get());
    // Each of the first two lines takes ten characters with its CR LF, so the target is at 20. If
    // each pair shrank to one character, it would sit at 18 and the selection would miss it.
    const qsizetype at = source.indexOf(QStringLiteral("target"));
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + 6), QTextCursor::KeepAnchor);
    EXPECT_EQ(cursor.selectedText(), QStringLiteral("target"));
    // The CR stays invisible: it is no paragraph break and has no width.
    EXPECT_EQ(document->firstBlock().text(),
              QStringLiteral("line one") + AttributedText::carriageReturnStandIn);
}

TEST(AttributedTextTest, PiecewiseInsertionGivesTheWholeTextsDocument)
{
    AttributedText text;
    text.append(QStringLiteral("one\r\ntwo "), {}, indented(10));
    text.append(QStringLiteral("bold\nthree\r"), bold(), indented(20));
    text.append(QStringLiteral("\nfour\rfive"), {}, indented(30));
    const auto whole = text.toDocument();

    // Every cut, including between the CR and LF of a pair and inside runs.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        QTextDocument document;
        QTextCursor cursor(&document);
        text.insertInto(cursor, 0, cut);
        text.insertInto(cursor, cut, text.size() - cut);
        ASSERT_EQ(document.toRawText(), whole->toRawText()) << "cut at " << cut;
        QTextBlock a = document.firstBlock(), b = whole->firstBlock();
        for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
            EXPECT_EQ(a.blockFormat().leftMargin(), b.blockFormat().leftMargin())
                << "cut at " << cut << ", paragraph " << a.blockNumber();
            EXPECT_EQ(a.begin().fragment().charFormat().fontWeight(),
                      b.begin().fragment().charFormat().fontWeight());
        }
        // The loop stops at the shorter document, so both must have ended together.
        EXPECT_EQ(a.isValid(), b.isValid());
    }
}

TEST(AttributedTextTest, SettingAFontKeepsUnderlineAndStrikeOut)
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setPointSizeF(11);
    font.setWeight(QFont::Bold);

    QTextCharFormat decorated;
    decorated.setFontUnderline(true);
    decorated.setFontStrikeOut(true);
    // The font itself has no underline or strike-out, and copying all its properties would switch
    // off the ones just set.
    AttributedText::setFont(decorated, font);
    EXPECT_EQ(decorated.underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_TRUE(decorated.fontStrikeOut());
    EXPECT_DOUBLE_EQ(decorated.fontPointSize(), 11);
    EXPECT_EQ(decorated.fontWeight(), QFont::Bold);

    // A font's own decorations are not taken over either.
    QFont underlined = font;
    underlined.setUnderline(true);
    QTextCharFormat plain;
    AttributedText::setFont(plain, underlined);
    // The properties must be absent, not merely false: a false one would still override a
    // decoration when this format is merged into another.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::TextUnderlineStyle));
    EXPECT_FALSE(plain.hasProperty(QTextFormat::FontStrikeOut));
}
