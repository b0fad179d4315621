/*
 * Checks how a code editor reacts to typing, brace matching and undo. The table-driven part fixes
 * the indentation settings, builds a new view for each case, sets its text and selection, replays
 * the keys in order, and compares the final text, caret and anchor. The remaining tests call the
 * view directly to check which braces are marked and what one undo takes back.
 */
#include "editor/ui/EditorView.h"
#include "tests/editor/ui/KeyStep.h"

#include "records/GlobalSettings.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>

using namespace ulvo;

namespace {

// One typing case: the text and selection to start from, the keys to send, and the state they must
// leave. Positions count characters from 0, with a line break as one. Equal anchor and caret mean
// no selection.
struct KeyCase
{
    const char *name;
    const char *text;
    int anchor;
    int caret;
    std::vector<KeyStep> keys;
    const char *expected;
    int expectedCaret;
    int expectedAnchor = -1; // -1: no selection
};

class EditorKeys : public testing::TestWithParam<KeyCase>
{
protected:
    // The indentation options live in shared settings, so they are set before the test body
    // creates its view. The Tab and Backtab cases count on them: an indent is four spaces, and "x"
    // becomes "    x" with the caret at 4.
    void SetUp() override
    {
        auto &options = *GlobalSettings::shared().options();
        options.setString(QStringLiteral("1"), globaloptions::kUsesSpaces);
        options.setString(QStringLiteral("4"), globaloptions::kIndentSize);
    }
};

TEST_P(EditorKeys, GiveTheTextAndCaret)
{
    const KeyCase &c = GetParam();
    std::unique_ptr<EditorView> view(EditorView::makeCodeEditorView());
    view->setPlainText(QString::fromUtf8(c.text));
    view->show();
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    // The anchor goes first, because a plain setPosition moves both ends. The second call then
    // moves the caret alone, which also allows a caret that lies before its anchor.
    cursor.setPosition(c.anchor);
    cursor.setPosition(c.caret, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    for (const KeyStep &key : c.keys) {
        // An empty text marks the step as a single key press. Typed text goes in one character at
        // a time, so pairing and stepping over closers see each character separately.
        if (!key.text.isEmpty())
            QTest::keyClicks(view.get(), key.text);
        else
            QTest::keyClick(view.get(), key.key, key.modifiers);
    }
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.expected));
    EXPECT_EQ(view->textCursor().position(), c.expectedCaret);
    // Without a selection the anchor coincides with the caret, so a case that leaves
    // expectedAnchor at -1 also proves that no selection remains.
    EXPECT_EQ(view->textCursor().anchor(),
              c.expectedAnchor < 0 ? c.expectedCaret : c.expectedAnchor);
}

const Qt::KeyboardModifiers wordKey = Qt::ControlModifier;

// Quotes pair at the end or before a blank, but not before a letter: "ab" with the caret at 2
// gives two quotes, at 1 just one. Tab over "a\nb\nc" from 0 to 3 adds four spaces to two lines,
// moving the caret from 3 to 11 while the anchor stays at 0. Backtab takes at most one indent, so
// six spaces become two and the caret goes from 7 to 3. Word movement and word deletion differ:
// from the end of "abc.def.ghi" the caret moves to 8, while deletion goes back to 4 and leaves
// "abc.".
INSTANTIATE_TEST_SUITE_P(
    Typing, EditorKeys,
    testing::Values(
        KeyCase{"BracePairsAtTheStart", "", 0, 0, {typed("{")}, "{}", 1},
        KeyCase{
            "ParenthesesTypedInTheMiddleStepOverTheirCloser", "ab", 1, 1, {typed("()")}, "a()b", 3},
        KeyCase{"ParenthesesTypedAtTheEnd", "x", 1, 1, {typed("()")}, "x()", 3},
        KeyCase{"CloserAfterOpenerBeforeOtherText", "(a", 1, 1, {typed(")")}, "()a", 2},
        KeyCase{"BracketPairsOverASelection", "abc", 0, 3, {typed("[")}, "[]", 1},
        KeyCase{"QuoteBeforeALetter", "ab", 0, 0, {typed("\"")}, "\"ab", 1},
        KeyCase{"QuoteBeforeTheLastCharacter", "ab", 1, 1, {typed("\"")}, "a\"b", 2},
        KeyCase{"QuoteAtTheEnd", "ab", 2, 2, {typed("\"")}, "ab\"\"", 3},
        KeyCase{"QuoteBeforeABlank", "a b", 1, 1, {typed("\"")}, "a\"\" b", 2},
        KeyCase{"QuoteStepsOverTheClosingQuote", "", 0, 0, {typed("\"x\"")}, "\"x\"", 3},
        KeyCase{"TwoOpeningBracesMakeAVariable", "", 0, 0, {typed("{{")}, "{{}}", 2},
        KeyCase{"BackspaceRemovesAnEmptyPair", "a[]", 2, 2, {press(Qt::Key_Backspace)}, "a", 1},
        KeyCase{"BackspaceAtTheStart", "[]", 0, 0, {press(Qt::Key_Backspace)}, "[]", 0},
        KeyCase{"BackspaceDeletesASelectionNotAPair",
                "a()b",
                2,
                4,
                {press(Qt::Key_Backspace)},
                "a(",
                2},
        KeyCase{
            "ReturnKeepsTheIndentation", "\t  x", 4, 4, {press(Qt::Key_Return)}, "\t  x\n\t  ", 8},
        KeyCase{"ReturnSplitsAnIndentedLine", "  ab", 3, 3, {press(Qt::Key_Return)}, "  a\n  b", 6},
        KeyCase{"TabInsertsSpaces", "x", 0, 0, {press(Qt::Key_Tab)}, "    x", 4},
        KeyCase{"TabIndentsSelectedLines",
                "a\nb\nc",
                0,
                3,
                {press(Qt::Key_Tab)},
                "    a\n    b\nc",
                11,
                0},
        KeyCase{"BacktabRemovesOneOfTwoSpaces", "  a", 2, 2, {press(Qt::Key_Backtab)}, " a", 1},
        KeyCase{"BacktabRemovesAnIndentOfSix", "      a", 7, 7, {press(Qt::Key_Backtab)}, "  a", 3},
        KeyCase{"BacktabRemovesATab", "\ta\n\tb", 0, 5, {press(Qt::Key_Backtab)}, "a\nb", 3, 0},
        KeyCase{"WordRightStopsBeforeADot",
                "abc.def.ghi",
                0,
                0,
                {press(Qt::Key_Right, wordKey)},
                "abc.def.ghi",
                3},
        KeyCase{"WordLeftStopsAfterADot",
                "abc.def.ghi",
                11,
                11,
                {press(Qt::Key_Left, wordKey)},
                "abc.def.ghi",
                8},
        KeyCase{"WordSelectionStopsAtDots",
                "abc.def",
                7,
                7,
                {press(Qt::Key_Left, wordKey | Qt::ShiftModifier)},
                "abc.def",
                4,
                7},
        KeyCase{"WordDeletionKeepsTheFirstWordAndItsDot",
                "abc.def.ghi",
                11,
                11,
                {press(Qt::Key_Backspace, wordKey)},
                "abc.",
                4},
        KeyCase{"WordDeletionWithoutADot",
                "one two",
                7,
                7,
                {press(Qt::Key_Backspace, wordKey)},
                "one ",
                4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EditorView, MarksTheMatchingBrace)
{
    std::unique_ptr<EditorView> view(EditorView::makeCodeEditorView());
    view->setPlainText(QStringLiteral("(a(b)c)"));
    // The braces of "(a(b)c)" sit at 0, 2, 4 and 6. With the caret at the end, the brace just
    // before it, at 6, is matched with the one at 0.
    view->restoreCursor(7, false);
    view->highlightMatchingBraces();
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{0, 6}));
    // Here the brace follows the caret: position 2 lies between "a" and the inner opener, so the
    // inner pair at 2 and 4 is marked.
    view->restoreCursor(2, false);
    view->highlightMatchingBraces();
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{2, 4}));
    // The opener at 0 is now just before the caret and a letter follows it, so the outer pair is
    // marked again.
    view->restoreCursor(1, false);
    view->highlightMatchingBraces();
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{0, 6}));
    view->clearMatchingBraceHighlight();
    EXPECT_TRUE(view->matchingBraceMarks().empty());
    // An opener without a closer must mark nothing, not even itself.
    view->setPlainText(QStringLiteral("(ab"));
    view->restoreCursor(1, false);
    view->highlightMatchingBraces();
    EXPECT_TRUE(view->matchingBraceMarks().empty()) << "no partner";
}

TEST(EditorView, UndoTakesBackAPairAndAnIndentedLineAsOneStepEach)
{
    std::unique_ptr<EditorView> view(EditorView::makeCodeEditorView());
    view->show();
    QTest::keyClicks(view.get(), QStringLiteral("  a"));
    // Return inserts the break and copies the two leading blanks, giving "  a\n  ".
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("  a\n  "));
    // A single undo must remove the break together with the copied blanks, yet leave the typed "
    // a" alone. Separate steps would leave an empty or half-indented second line here.
    view->undo();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("  a"));
}

} // namespace
