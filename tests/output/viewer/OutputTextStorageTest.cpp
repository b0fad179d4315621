/*
 * Checks how OutputTextStorage puts text into a QTextDocument and gives it back: characters, line
 * numbers, folding, packed paragraphs, long lines and searching. Text goes in whole through
 * append, or as a PendingAppend that is prepared first and then passed to appendSlice until that
 * returns true. What went in is read back with text() and lineNumberAtCharIndex() and compared
 * with the input or with a second storage filled another way. Paragraph counts and visibility are
 * read from document() itself, because they do not show in the text.
 */
#include "output/viewer/OutputTextStorage.h"

#include "editor/LongLinePieces.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using namespace ulvo;

namespace {
// The number of the line at every character, as one text: "a1\n1b2" and so on.
QString numbered(const OutputTextStorage &storage)
{
    // A break is followed by its number too, so a mistake at a line end shows up as clearly as one
    // at a letter.
    QString result;
    const QString text = storage.text(0, storage.length());
    for (int i = 0; i < text.size(); ++i)
        result += text[i] + QString::number(storage.lineNumberAtCharIndex(i));
    return result;
}
} // namespace

// Feeds rows of appends to a fresh storage and compares the number at each character. A tagged
// append counts from 1 again and untagged text reads as 0. In the third row the untagged "\n"
// completes the tagged line "two", so it carries that line's 2 and not 0, and "three" then starts
// over at 1.
TEST(OutputTextStorageTest, EveryTaggedAppendNumbersItsOwnLines)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<QString, bool>> appends;
        QString expected;
    } rows[] = {
        {"tagged appends restart at 1",
         {{"a\nb\n", true}, {"c\nd\n", true}},
         "a1\n1b2\n2c1\n1d2\n2"},
        {"untagged text has no numbers", {{"x\n", false}, {"y\nz\n", true}}, "x0\n0y1\n1z2\n2"},
        {"a final line without a break is numbered",
         {{"one\ntwo", true}, {"\n", false}, {"three\n", true}},
         "o1n1e1\n1t2w2o2\n2t1h1r1e1e1\n1"},
        {"CR LF and lone CR end lines", {{"a\r\nb\rc\n", true}}, "a1\r1\n1b2\r2c3\n3"},
    };
    for (const auto &row : rows) {
        OutputTextStorage storage;
        for (const auto &[text, tag] : row.appends)
            storage.append(AttributedText(text), tag);
        EXPECT_EQ(numbered(storage), row.expected) << row.name;
    }
}

TEST(OutputTextStorageTest, FormatChangesNeverRenumberAndClearStartsOver)
{
    OutputTextStorage storage;
    storage.append(AttributedText(QStringLiteral("head\n")));
    storage.append(AttributedText(QStringLiteral("a\nb\nc\n")), true);
    const QString before = numbered(storage);

    QTextCursor cursor(storage.document());
    // The text is "head\na\nb\nc\n", so positions 2 to 9 run from inside the untagged "head" up to
    // just before "c". The format change therefore crosses the border between unnumbered and
    // numbered lines.
    cursor.setPosition(2);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    QTextBlockFormat indented;
    indented.setLeftMargin(12);
    cursor.mergeBlockFormat(indented);
    EXPECT_EQ(numbered(storage), before);

    // The tagged append has three lines. After clear() the largest number must fall back to 0 and
    // the next tagged append start at 1, so no count may outlive the text.
    EXPECT_EQ(storage.largestLineNumber(), 3);
    storage.clear();
    EXPECT_EQ(storage.length(), 0);
    EXPECT_EQ(storage.largestLineNumber(), 0);
    storage.append(AttributedText(QStringLiteral("x\n")), true);
    EXPECT_EQ(numbered(storage), QStringLiteral("x1\n1"));
}

TEST(OutputTextStorageTest, SlicedAppendsMatchAWholeAppend)
{
    // The lines end in CR LF, so a slice border may come near or inside a pair. The paragraph
    // counts compared at the end would differ if a divided pair became two breaks.
    QString body;
    for (int i = 0; i < 200; ++i)
        body += QStringLiteral("line %1\r\n").arg(i);
    OutputTextStorage whole;
    whole.append(AttributedText(body), true);

    OutputTextStorage sliced;
    // No tag is passed here, yet the result must equal the tagged append: text that goes in as a
    // PendingAppend is numbered from 1.
    OutputTextStorage::PendingAppend pending{AttributedText(body), 0, body.size()};
    int slices = 0;
    // The call that returns true finishes the append and is not counted. The body has 1890 units,
    // so a budget of 100 needs well over ten calls.
    while (!sliced.appendSlice(pending, 100))
        ++slices;
    EXPECT_GT(slices, 10);
    EXPECT_EQ(numbered(sliced), numbered(whole));
    EXPECT_EQ(sliced.document()->blockCount(), whole.document()->blockCount());
}

TEST(OutputTextStorageTest, TextGivesTheAppendedCharactersBack)
{
    OutputTextStorage storage;
    // Holds four kinds of line end: CR LF, a lone CR, a paragraph separator and LF. A
    // QTextDocument ends its paragraphs with one and the same separator, so the storage has to
    // know which characters stood there to return them.
    const QString appended =
        QStringLiteral("a\r\nb\rc") + QChar(QChar::ParagraphSeparator) + QStringLiteral("d\ne");
    storage.append(AttributedText(QStringLiteral("x\n")));
    storage.append(AttributedText(appended));
    // The text "x\n" takes positions 0 and 1, so the appended text starts at 2, its CR is at 3 and
    // its LF at 4.
    EXPECT_EQ(storage.text(2, int(appended.size())), appended);
    // Ranges that cut a CR LF pair keep the half they hold.
    EXPECT_EQ(storage.text(3, 2), QStringLiteral("\r\n"));
    EXPECT_EQ(storage.text(4, 2), QStringLiteral("\nb"));
    // The document itself shows the CR of CR LF as an invisible stand-in.
    EXPECT_EQ(storage.document()->characterAt(3), AttributedText::carriageReturnStandIn);
}

TEST(OutputTextStorageTest, FoldingHidesExactlyTheBlocksParagraphs)
{
    OutputTextStorage storage;
    storage.append(AttributedText(QStringLiteral("header\n")));
    const int start = storage.length();
    storage.append(AttributedText(QStringLiteral("one\ntwo\nthree")), true);
    // The range ends after "three" and leaves out the break appended next. The paragraph of
    // "three" must still be hidden whole.
    const int length = storage.length() - start;
    storage.append(AttributedText(QStringLiteral("\nafter\n")));
    ContentBlock block;
    block.tag = QStringLiteral("t");
    storage.addPrintedBlock({block, 0, start, length, false});

    // Writes one sign for each paragraph, in document order. The six are header, one, two, three,
    // after and the empty paragraph that follows the last break.
    const auto visibility = [&] {
        QString shown;
        for (QTextBlock b = storage.document()->begin(); b.isValid(); b = b.next())
            shown += b.isVisible() ? QLatin1Char('+') : QLatin1Char('-');
        return shown;
    };
    EXPECT_EQ(visibility(), QStringLiteral("++++++"));
    ASSERT_TRUE(storage.setBlockHidden(QStringLiteral("t"), true));
    EXPECT_TRUE(storage.printedBlock(QStringLiteral("t"))->block.hidden);
    EXPECT_EQ(visibility(), QStringLiteral("+---++"));
    storage.setBlockHidden(QStringLiteral("t"), false);
    EXPECT_EQ(visibility(), QStringLiteral("++++++"));
    // An unknown tag is reported by the return value false.
    EXPECT_FALSE(storage.setBlockHidden(QStringLiteral("unknown"), true));
}

// Puts the same body into four storages, packed or not and cut into pieces or not, and takes the
// plain unpacked one as the measure. Text and numbers must agree, while the paragraph counts must
// show that packing really took place.
TEST(OutputTextStorageTest, PackedLinesAndPiecesReadAndNumberAsAWholeUnpackedAppend)
{
    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("  line %1\n").arg(i);
    QString crlf = lines;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const struct
    {
        const char *name;
        QString body;
    } bodies[] = {
        {"LF", lines},
        {"LF, no break at the end", lines + QStringLiteral("no break at the end")},
        {"CR LF", crlf},
        {"CR LF, no break at the end", crlf + QStringLiteral("end")},
    };
    for (const auto &body : bodies) {
        OutputTextStorage unpacked;
        OutputTextStorage packed;
        OutputTextStorage packedPieces;
        OutputTextStorage unpackedPieces;
        for (OutputTextStorage *storage : {&unpacked, &packed, &packedPieces, &unpackedPieces}) {
            storage->append(AttributedText(QStringLiteral("head\n")));
            OutputTextStorage::PendingAppend pending{AttributedText(body.body), 0,
                                                     body.body.size()};
            const bool packs = storage == &packed || storage == &packedPieces;
            // The && keeps the unpacked storages unpacked although their text could be packed. The
            // check below then also proves that canPackLines accepts these four bodies.
            pending.packLines = packs && OutputTextStorage::canPackLines(pending.text);
            EXPECT_EQ(pending.packLines, packs) << body.name;
            if (storage == &packedPieces || storage == &unpackedPieces) {
                // Pieces a little over 100 units: cuts fall after line ends.
                OutputTextStorage::cutIntoPieces(pending, 100);
                EXPECT_GT(pending.rest.size(), 20u) << body.name;
            }
            // The loop body is empty because appendSlice does the work and keeps its progress in
            // pending. It also takes the pieces out of pending.rest, which must be empty at the
            // end.
            while (!storage->appendSlice(pending, 70)) {
            }
            EXPECT_TRUE(pending.rest.empty());
            storage->append(AttributedText(QStringLiteral("\n")));
            // This tagged line is numbered 1 again, so largestLineNumber() below has to give the
            // highest number in the storage and not the latest.
            storage->append(AttributedText(QStringLiteral("after\n")), true);
        }
        const QString expected = numbered(unpacked);
        EXPECT_EQ(numbered(packed), expected) << body.name;
        EXPECT_EQ(numbered(packedPieces), expected) << body.name;
        EXPECT_EQ(numbered(unpackedPieces), expected) << body.name;
        EXPECT_EQ(packedPieces.text(0, packedPieces.length()),
                  QStringLiteral("head\n") + body.body + QStringLiteral("\nafter\n"))
            << body.name;
        EXPECT_EQ(unpackedPieces.document()->blockCount(), unpacked.document()->blockCount());
        // The numbers' column is as wide as the last line's number, a final break or not.
        const int lines = int(body.body.count(QLatin1Char('\n'))) +
                          (body.body.endsWith(QLatin1Char('\n')) ? 0 : 1);
        for (const OutputTextStorage *storage :
             {&unpacked, &packed, &packedPieces, &unpackedPieces})
            EXPECT_EQ(storage->largestLineNumber(), lines) << body.name;
        // The text "head\n" fills positions 0 to 4, so 5 is the first unit of the body and 0 lies
        // in the ordinary append before it.
        EXPECT_TRUE(packed.isPacked(5));
        EXPECT_FALSE(packed.isPacked(0));
        EXPECT_FALSE(unpacked.isPacked(5));
        // 300 lines share a handful of paragraphs.
        EXPECT_LT(packed.document()->blockCount(), 10) << body.name;
        EXPECT_LT(packedPieces.document()->blockCount(), 10) << body.name;
        EXPECT_GT(unpacked.document()->blockCount(), 300);
    }
}

TEST(OutputTextStorageTest, AnUnbrokenLineIsNeverCutInsideASurrogatePair)
{
    QString body;
    // Each character takes two units, 602 in all, with pairs starting at even offsets. A cut at
    // exactly 101 would divide the pair at 100 and 101, so the cut has to move.
    for (int i = 0; i < 301; ++i)
        body += QString::fromUtf8("\xF0\x9F\x98\x80");
    OutputTextStorage::PendingAppend pending{AttributedText(body)};
    OutputTextStorage::cutIntoPieces(pending, 101);
    // After cutting, pending.text holds the first piece and pending.rest the others in order.
    // Joined again they must give the body without loss.
    QString joined = pending.text.text();
    for (const AttributedText &piece : pending.rest) {
        EXPECT_TRUE(piece.text().front().isHighSurrogate());
        joined += piece.text();
    }
    EXPECT_GT(pending.rest.size(), 3u);
    EXPECT_EQ(joined, body);
}

// A paragraph has a single block format, so text with two of them cannot share one, whereas
// differing character formats can. Line ends must be uniformly LF or uniformly CR LF: a mixture, a
// lone CR or a Unicode separator rules packing out.
TEST(OutputTextStorageTest, OnlyPlainLinesArePacked)
{
    QTextBlockFormat indented;
    indented.setLeftMargin(12);
    AttributedText twoParagraphFormats(QStringLiteral("a\n"));
    twoParagraphFormats.append(QStringLiteral("b\n"), {}, indented);
    AttributedText oneParagraphFormat(QStringLiteral("a\n"), {}, indented);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    oneParagraphFormat.append(QStringLiteral("b\n"), bold, indented);
    const struct
    {
        const char *name;
        AttributedText text;
        bool packs;
    } rows[] = {
        {"LF lines", AttributedText(QStringLiteral("a\nb\n")), true},
        {"several character formats", oneParagraphFormat, true},
        {"CR LF", AttributedText(QStringLiteral("a\r\nb\r\n")), true},
        {"LF and CR LF", AttributedText(QStringLiteral("a\r\nb\n")), false},
        {"a lone CR", AttributedText(QStringLiteral("a\rb\n")), false},
        {"a CR at the end", AttributedText(QStringLiteral("a\r")), false},
        {"a line separator", AttributedText(QStringLiteral("a") + QChar(QChar::LineSeparator)),
         false},
        {"a paragraph separator",
         AttributedText(QStringLiteral("a") + QChar(QChar::ParagraphSeparator)), false},
        {"two paragraph formats", twoParagraphFormats, false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(OutputTextStorage::canPackLines(row.text), row.packs) << row.name;
}

TEST(OutputTextStorageTest, FoldingHidesEveryPackedParagraph)
{
    OutputTextStorage storage;
    storage.append(AttributedText(QStringLiteral("header\n")));
    const int start = storage.length();
    QString body;
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("x\n");
    // The 400 lines make 800 units, so slices of 64 spread the block over several calls. Hiding
    // must reach what the later calls added as well.
    OutputTextStorage::PendingAppend pending{AttributedText(body), 0, body.size()};
    pending.packLines = true;
    while (!storage.appendSlice(pending, 64)) {
    }
    const int length = storage.length() - start;
    storage.append(AttributedText(QStringLiteral("after\n")));
    ContentBlock block;
    block.tag = QStringLiteral("t");
    storage.addPrintedBlock({block, 0, start, length, false});

    ASSERT_TRUE(storage.setBlockHidden(QStringLiteral("t"), true));
    for (QTextBlock b = storage.document()->begin(); b.isValid(); b = b.next()) {
        // The range is half open: "after" begins exactly at start + length and must stay visible.
        const bool inside = b.position() >= start && b.position() < start + length;
        EXPECT_EQ(b.isVisible(), !inside) << b.position();
    }
    EXPECT_EQ(storage.lineNumberAtCharIndex(start + length - 2), 400);
}

namespace {
// Printable units with no blank (commas every `commaEvery` units, when given), as Base64 or a
// minified list is; no stretch of a dozen repeats.
QString unbroken(qsizetype units, int commaEvery = 0)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString text(units, Qt::Uninitialized);
    // A fixed seed gives the same text in each run, so the places of the soft breaks are
    // repeatable too.
    quint32 seed = 7;
    for (qsizetype i = 0; i < units; ++i) {
        seed = seed * 1103515245u + 12345u;
        // With commaEvery at 0 the && stops before the modulo, which would otherwise divide by
        // zero. With 37, commas fall at 36, 73 and so on.
        text[i] = commaEvery && i % commaEvery == commaEvery - 1
                      ? QLatin1Char(',')
                      : QLatin1Char(alphabet[(seed >> 16) % 64]);
    }
    return text;
}
} // namespace

// Lines too long for one paragraph go in as pieces, whether packed or not, sliced or cut into a
// rendering's pieces: the text, its line numbers and what find() matches are the line's.
TEST(OutputTextStorageTest, LongLinesGoInPiecesThatReadNumberAndMatchAsTheirLine)
{
    const QString line = unbroken(70000);
    const QString list = unbroken(50000, 37);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(15000);
    const QString between = QStringLiteral("a\nb\n") + list + QStringLiteral("\nc\n");
    const QString crlf = QStringLiteral("a\r\n") + line + QStringLiteral("\r\nb\r\n");
    const QString spanning = QStringLiteral("x\n") + line + QStringLiteral("\ny");
    const struct
    {
        const char *name;
        QString body;
        bool pack;
        // Cut into a rendering's pieces of this size first (0: not).
        qsizetype renderingPiece;
    } rows[] = {
        {"one line", line, true, 0},
        {"between short lines, packed", between, true, 0},
        {"between short lines, not packed", between, false, 0},
        {"CR LF", crlf, true, 0},
        {"surrogate pairs", emoji + QStringLiteral("\n"), true, 0},
        {"across a rendering's pieces", spanning, true, 25000},
        {"across a rendering's pieces, not packed", spanning, false, 25000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        OutputTextStorage storage;
        storage.append(AttributedText(QStringLiteral("head\n")));
        const int start = storage.length();
        OutputTextStorage::PendingAppend pending{AttributedText(row.body), 0, row.body.size()};
        pending.packLines = row.pack;
        ASSERT_TRUE(!row.pack || OutputTextStorage::canPackLines(pending.text));
        // Long lines are looked for while the body is still whole, before cutIntoPieces divides it
        // and before the first slice goes in.
        OutputTextStorage::findLongLines(pending);
        if (row.renderingPiece > 0)
            OutputTextStorage::cutIntoPieces(pending, row.renderingPiece);
        while (!storage.appendSlice(pending, 10000)) {
        }
        // This length counts document positions, soft breaks included. text() leaves those out, so
        // it returns exactly the body, which is shorter.
        const int length = storage.length() - start;
        EXPECT_TRUE(storage.text(start, length) == row.body);

        // Bounded paragraphs that never start inside a surrogate pair; each has the number of
        // the line its first and last units belong to.
        std::vector<int> lineOf{1};
        for (const QChar c : row.body)
            lineOf.push_back(lineOf.back() + (c == u'\n' ? 1 : 0));
        const std::vector<int> breaks = storage.softBreaks(start, length);
        ASSERT_FALSE(breaks.empty());
        // Turns a document position into a body index by taking off the soft breaks before it.
        // With the first break at offset 100, offset 101 is body unit 100. The binary search
        // relies on softBreaks() being in ascending order and counted from start.
        const auto lineAt = [&](int position) {
            const auto before = std::lower_bound(breaks.begin(), breaks.end(), position - start);
            return lineOf[size_t(position - start - (before - breaks.begin()))];
        };
        for (QTextBlock b = storage.document()->findBlock(start); b.isValid(); b = b.next()) {
            ASSERT_LE(b.length() - 1, LongLinePieces::splitLength);
            // A paragraph's length includes its separator, so below 2 it is empty and has no first
            // or last unit to look at.
            if (b.length() < 2)
                continue;
            EXPECT_FALSE(b.text().front().isLowSurrogate());
            EXPECT_EQ(storage.lineNumberAtCharIndex(b.position()), lineAt(b.position()));
            const int last = b.position() + b.length() - 2;
            EXPECT_EQ(storage.lineNumberAtCharIndex(last), lineAt(last));
        }

        // A match across the first soft break, forward and backward.
        const int cut = breaks.front();
        const QString across = row.body.mid(cut - 6, 12);
        // The find checks need a text that occurs once. The repeated emoji fail this, so that row
        // ends here.
        if (row.body.indexOf(across) != row.body.lastIndexOf(across))
            continue;
        for (const QTextDocument::FindFlags flags :
             {QTextDocument::FindFlags{}, QTextDocument::FindFlags{QTextDocument::FindBackward}}) {
            const bool backward = flags.testFlag(QTextDocument::FindBackward);
            // The search text is in lower case because find() ignores case unless told otherwise.
            // The match has six units on either side of the break, and its selection includes the
            // break's own position.
            const QTextCursor found =
                storage.find(across.toLower(), backward ? storage.length() : 0, flags);
            ASSERT_FALSE(found.isNull());
            EXPECT_EQ(found.selectionStart(), start + cut - 6);
            EXPECT_EQ(
                storage.text(found.selectionStart(), found.selectionEnd() - found.selectionStart()),
                across);
        }
        // A whole word right after a break is judged by the character before the break.
        if (row.body.at(cut - 1) == u',') {
            // The word starts right after the break, hence the extra 1 in the expected position.
            // Without its first letter it is no longer a whole word and must not be found.
            const QString word = row.body.mid(cut, row.body.indexOf(u',', cut) - cut);
            const QTextCursor found = storage.find(word, 0, QTextDocument::FindWholeWords);
            ASSERT_FALSE(found.isNull());
            EXPECT_EQ(found.selectionStart(), start + cut + 1);
            EXPECT_TRUE(storage.find(word.mid(1), 0, QTextDocument::FindWholeWords).isNull());
        }
    }
}
