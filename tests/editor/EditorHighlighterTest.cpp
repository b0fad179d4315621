#include "editor/EditorHighlighter.h"

#include "HeldHighlightService.h"
#include "editor/HighlightJob.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace ulvo;

namespace {

const QColor numberColour = EditorTheme::colorFromHex(QStringLiteral("#f08d49"));
const QColor stringColour = EditorTheme::colorFromHex(QStringLiteral("#7ec699"));

// The colour the layout draws a character in: the last format over it that sets one.
QColor colourAt(const QTextDocument &document, int line, int column)
{
    QColor colour;
    for (const QTextLayout::FormatRange &range :
         document.findBlockByNumber(line).layout()->formats()) {
        if (range.start <= column && column < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

void insertAt(QTextDocument &document, int line, int column, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.setPosition(document.findBlockByNumber(line).position() + column);
    cursor.insertText(text);
}

class EditorHighlighterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Documents announce changes only once they have a layout, as every view's has.
        document.documentLayout();
        highlighter = std::make_unique<EditorHighlighter>(&document);
        highlighter->setServiceProvider([service = service] { return service; });
        highlighter->setLanguage(DocumentLang::JSON);
        highlighter->setTheme(EditorTheme::darkEditorTheme());
    }

    void TearDown() override
    {
        service->releaseAll();
        highlighter.reset();
    }

    bool settle()
    {
        return QTest::qWaitFor([this] { return !highlighter->hasPendingRequests(); }, 5000);
    }

    std::shared_ptr<test::HeldHighlightService> service =
        std::make_shared<test::HeldHighlightService>();
    QTextDocument document;
    std::unique_ptr<EditorHighlighter> highlighter;
};

TEST_F(EditorHighlighterTest, AReplyColoursOnlyTheLinesStillCarryingItsRequest)
{
    document.setPlainText(QStringLiteral("{\"a\": 1,\n\"b\": 2,\n\"c\": 3}"));
    ASSERT_TRUE(service->waitForRequests(1));
    EXPECT_EQ(service->request(0).text, document.toPlainText());
    EXPECT_EQ(service->request(0).language, QStringLiteral("json"));
    const int undoSteps = document.availableUndoSteps();

    insertAt(document, 1, 6, QStringLiteral("9"));
    ASSERT_TRUE(service->waitForRequests(2));
    EXPECT_EQ(service->request(1).text, QStringLiteral("\"b\": 29,\n")) << "the edited line only";

    // The whole-text reply comes last but still colours the lines nobody touched.
    service->release(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourAt(document, 2, 5) == numberColour; }, 5000));
    EXPECT_EQ(colourAt(document, 0, 6), numberColour);
    EXPECT_EQ(colourAt(document, 0, 1), stringColour);
    EXPECT_FALSE(colourAt(document, 1, 5).isValid()) << "its own reply is still out";

    service->release(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(colourAt(document, 1, 5), numberColour);
    EXPECT_EQ(colourAt(document, 1, 6), numberColour);

    // Highlighting never entered the undo history.
    EXPECT_EQ(document.availableUndoSteps(), undoSteps + 1);
    document.undo();
    EXPECT_EQ(document.toPlainText(), QStringLiteral("{\"a\": 1,\n\"b\": 2,\n\"c\": 3}"));
    EXPECT_EQ(document.availableUndoSteps(), undoSteps);
}

TEST_F(EditorHighlighterTest, EditsKeepColoursAndTypedTextTakesTheColourBefore)
{
    document.setPlainText(QStringLiteral("[\"ab\", 12]"));
    service->releaseAll();
    ASSERT_TRUE(settle());
    ASSERT_EQ(colourAt(document, 0, 7), numberColour);

    insertAt(document, 0, 8, QStringLiteral("3")); // 12 -> 123, typed at the number's end
    EXPECT_EQ(colourAt(document, 0, 8), numberColour);
    insertAt(document, 0, 0, QStringLiteral("  ")); // everything moves right
    EXPECT_EQ(colourAt(document, 0, 3), stringColour);
    EXPECT_EQ(colourAt(document, 0, 10), numberColour);
    EXPECT_FALSE(colourAt(document, 0, 0).isValid());
}

TEST_F(EditorHighlighterTest, AReplyForALineEditedAgainIsDropped)
{
    document.setPlainText(QStringLiteral("1\n2"));
    service->release(0);
    ASSERT_TRUE(settle());

    // The older request covers two lines and only the first is edited again, so its reply still
    // colours the second: that is the proof it was applied, where the edited line must not change.
    insertAt(document, 1, 1, QStringLiteral(" \"a\"\n7"));
    ASSERT_TRUE(service->waitForRequests(2));
    EXPECT_EQ(service->request(1).text, QStringLiteral("2 \"a\"\n7"));
    insertAt(document, 1, 0, QStringLiteral("x"));
    ASSERT_TRUE(service->waitForRequests(3));
    EXPECT_EQ(service->request(2).text, QStringLiteral("x2 \"a\"\n"));

    service->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourAt(document, 2, 0) == numberColour; }, 5000));
    EXPECT_NE(colourAt(document, 1, 4), stringColour) << "the older reply's string";
    service->release(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(colourAt(document, 1, 4), stringColour);
    EXPECT_EQ(colourAt(document, 0, 0), numberColour) << "other lines keep their colours";
}

TEST_F(EditorHighlighterTest, AFailedReplyLeavesItsLinesUncoloured)
{
    document.setPlainText(QStringLiteral("1\n2"));
    service->release(0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(colourAt(document, 1, 0), numberColour);

    insertAt(document, 1, 1, QStringLiteral("3"));
    ASSERT_TRUE(service->waitForRequests(2));
    service->release(1, true);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(colourAt(document, 1, 0).isValid());
    EXPECT_EQ(colourAt(document, 0, 0), numberColour);
}

TEST_F(EditorHighlighterTest, AnEditInsideABlockCommentSendsTheWholeComment)
{
    highlighter->setLanguage(DocumentLang::Javascript);
    document.setPlainText(QStringLiteral("a;\n/* one\n two\n three */\nb;"));
    service->releaseAll();
    ASSERT_TRUE(service->waitForRequests(1));
    insertAt(document, 2, 2, QStringLiteral("x"));
    ASSERT_TRUE(service->waitForRequests(2));
    EXPECT_EQ(service->request(1).text, QStringLiteral("/* one\n txwo\n three */\n"));
    EXPECT_EQ(service->request(1).language, QStringLiteral("javascript"));

    insertAt(document, 4, 0, QStringLiteral("y"));
    ASSERT_TRUE(service->waitForRequests(3));
    EXPECT_EQ(service->request(2).text, QStringLiteral("yb;")) << "outside the comment";

    EXPECT_EQ(highlighter->commentRangeAt(1), std::nullopt);
    const auto comment = highlighter->commentRangeAt(document.findBlockByNumber(2).position());
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->first, 3);
    EXPECT_EQ(comment->second, document.findBlockByNumber(3).position() + 9);
}

TEST_F(EditorHighlighterTest, OverlongLinesAreSentEmptyAndStayUncoloured)
{
    const QString longLine(EditorHighlighter::maxHighlightLineLength + 1, u'7');
    document.setPlainText(longLine + QStringLiteral("\n1"));
    service->releaseAll();
    ASSERT_TRUE(service->waitForRequests(1));
    EXPECT_EQ(service->request(0).text, QStringLiteral("\n1"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(colourAt(document, 0, 0).isValid());
    EXPECT_EQ(colourAt(document, 1, 0), numberColour);
}

TEST_F(EditorHighlighterTest, BigTextsGoOutInPiecesAndAreColouredThroughout)
{
    highlighter->setPieceUnits(300);
    QString text;
    for (int line = 0; line < 100; ++line)
        text += QStringLiteral("\"key\": %1,\n").arg(line);
    document.setPlainText(text);
    service->releaseAll();
    ASSERT_TRUE(settle());
    ASSERT_GE(service->requestCount(), 4u);
    for (size_t i = 0; i < service->requestCount(); ++i)
        EXPECT_LE(service->request(i).text.size(), 300);
    for (const int line : {0, 50, 99})
        EXPECT_EQ(colourAt(document, line, 7), numberColour) << line;
}

TEST_F(EditorHighlighterTest, TemplateVariablesTakeTheMustacheFormatWhileSwitchedOn)
{
    QTextCharFormat mustache;
    mustache.setProperty(EditorTheme::MustacheProperty, true);
    mustache.setForeground(Qt::white);
    highlighter->setMustacheFormat(mustache);
    auto hasMustache = [&] {
        for (const auto &range : document.firstBlock().layout()->formats()) {
            if (range.start == 1 && range.length == 12 &&
                range.format.boolProperty(EditorTheme::MustacheProperty))
                return true;
        }
        return false;
    };
    service->releaseAll();
    document.setPlainText(QStringLiteral("\"{{env.host}}\""));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(hasMustache());
    EXPECT_EQ(colourAt(document, 0, 0), stringColour) << "the string around it keeps its colour";
    EXPECT_EQ(colourAt(document, 0, 5), QColor(Qt::white));

    highlighter->setAutoCompleteEnabled(false);
    highlighter->requestFullHighlight();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(hasMustache());
    EXPECT_EQ(colourAt(document, 0, 5), stringColour);
}

// A job of two pieces: once the service is asked for the second, the first piece's reply is
// waiting in the main thread's queue. It is then delivered with the highlighter alive or gone.
TEST(EditorHighlighterLifetime, RepliesNeverReachAHighlighterThatIsGone)
{
    for (const bool destroyed : {false, true}) {
        auto service = std::make_shared<test::HeldHighlightService>();
        QTextDocument document;
        document.documentLayout();
        auto highlighter = std::make_unique<EditorHighlighter>(&document);
        highlighter->setServiceProvider([service] { return service; });
        highlighter->setLanguage(DocumentLang::JSON);
        highlighter->setPieceUnits(1);
        document.setPlainText(QStringLiteral("1\n2"));
        ASSERT_TRUE(service->waitForRequests(1));
        service->release(0);
        ASSERT_TRUE(service->waitForRequests(2));
        if (destroyed)
            highlighter.reset();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(colourAt(document, 0, 0).isValid(), !destroyed) << destroyed;
        if (destroyed) {
            EXPECT_TRUE(document.firstBlock().layout()->formats().isEmpty());
        }
        service->releaseAll();
        highlighter.reset();
    }
}

TEST(HighlightPieces, CutsBetweenLinesButNotInsideAComment)
{
    const QString text = QStringLiteral("aaaa\n/* b\nc */\ndddd\neeee");
    const auto starts = HighlightPieces::lineStarts(text);
    ASSERT_EQ(starts.size(), 5u);
    const auto pieces = HighlightPieces::split(text, starts, 8, commentDelimiters(DocumentLang::C));
    const std::vector<std::pair<int, int>> expected{{0, 1}, {1, 3}, {3, 4}, {4, 5}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(HighlightPieces::split(text, starts, 1000, std::nullopt),
              (std::vector<std::pair<int, int>>{{0, 5}}));
}

TEST(HighlightPieces, TokensSplitAtLineEndsAndVariablesReplaceThem)
{
    HighlightJob job;
    job.text = QStringLiteral("\"a\nb\" {{x}}\n7");
    job.languageName = QStringLiteral("javascript");
    job.language = DocumentLang::Javascript;
    job.mustacheFormat.setProperty(EditorTheme::MustacheProperty, true);
    const auto starts = HighlightPieces::lineStarts(job.text);
    const HighlightTokens tokens{{0, 11, QStringLiteral("string")},
                                 {12, 1, QStringLiteral("number")},
                                 {5, 1, QStringLiteral("unknown-type")}};
    const HighlightPiece piece = HighlightPieces::build(job, starts, 0, 3, tokens);
    ASSERT_EQ(piece.lines.size(), 3u);
    ASSERT_EQ(piece.lines[0].size(), 1u);
    EXPECT_EQ(piece.lines[0][0].start, 0);
    EXPECT_EQ(piece.lines[0][0].length, 2) << "the line feed is not part of a line";
    // "b\" {{x}}": the string runs into the variable, which cuts it.
    ASSERT_EQ(piece.lines[1].size(), 2u);
    EXPECT_EQ(piece.lines[1][0], (HighlightRun{0, 3, piece.lines[1][0].format}));
    EXPECT_EQ(piece.lines[1][1].start, 3);
    EXPECT_EQ(piece.lines[1][1].length, 5);
    EXPECT_TRUE(piece.formats[size_t(piece.lines[1][1].format)].boolProperty(
        EditorTheme::MustacheProperty));
    ASSERT_EQ(piece.lines[2].size(), 1u);
    EXPECT_EQ(piece.lines[2][0].start, 0);

    const HighlightPiece failed = HighlightPieces::build(job, starts, 1, 3, std::nullopt);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.firstLine, 1);
    EXPECT_EQ(failed.lines.size(), 2u);
}

} // namespace
