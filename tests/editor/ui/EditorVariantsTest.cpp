/*
 * Drives the editor widgets with simulated keys and direct calls, then checks text, caret, signals
 * and height. In the completion tests a code editor owns a recording completer: typing or
 * showCompletionDialog leads to a query, which opens the popup, and later keys are shared between
 * popup and editor. The field and auto-height tests build their own widgets. The ruler tests need
 * no widget, since they ask about each block of a plain text document.
 */
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/FieldEditorView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace ulvo;

namespace {

// The completion popup as the editor drives it: records queries and keys, opens on a query.
class RecordingCompleter : public EditorCompleter
{
public:
    // Opening here, as well as recording, lets a test see through isOpen() that a query arrived,
    // and puts the editor into its popup-open key handling.
    void complete(const Query &query) override
    {
        queries.push_back(query);
        open = true;
    }
    bool isOpen() const override { return open; }
    void close() override { open = false; }
    void keyPressed(QKeyEvent *event) override { keys.push_back(event->key()); }
    // False means the popup alone handles the key. Up, Down and Return are held back so that they
    // do not move the caret or break the line.
    bool passesKeyToEditor(const QKeyEvent *event) const override
    {
        return event->key() != Qt::Key_Up && event->key() != Qt::Key_Down &&
               event->key() != Qt::Key_Return;
    }

    std::vector<Query> queries;
    std::vector<int> keys;
    bool open = false;
};

struct CompletionFixture : testing::Test
{
    // The raw pointer has to be taken before the move, which leaves the local pointer empty. It is
    // valid while the view keeps this completer. The view is shown and focused so that simulated
    // keys meet a live editor.
    void SetUp() override
    {
        auto owned = std::make_unique<RecordingCompleter>();
        completer = owned.get();
        view->setCompleter(std::move(owned));
        view->show();
        view->setFocus();
    }

    std::unique_ptr<EditorView> view{EditorView::makeCodeEditorView()};
    RecordingCompleter *completer = nullptr;
};

TEST_F(CompletionFixture, TypingAsksOnceAfterAPauseAndAtOnceInsideAVariable)
{
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    EXPECT_TRUE(view->isCompletionPending());
    EXPECT_TRUE(completer->queries.empty()) << "not before the pause";
    // The query comes from a timed pause, so the test has to run the event loop. The wait ends as
    // soon as a query arrives, or fails after two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completer->queries.empty(); }, 2000));
    ASSERT_EQ(completer->queries.size(), 1u) << "one query for the burst";
    EXPECT_EQ(completer->queries[0].word, QStringLiteral("ab"));
    EXPECT_TRUE(completer->queries[0].closeWhenEmpty);
    EXPECT_TRUE(completer->queries[0].types.contains(AutoCompleteEntryType::javascript));

    // The first query left the recorder open. Closing it makes the next keys start without a
    // popup, as the first ones did.
    completer->close();
    QTest::keyClicks(view.get(), QStringLiteral(" {{"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("ab {{}}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->queries.size() >= 2; }, 1000));
    const EditorCompleter::Query &inside = completer->queries.back();
    // Right after the braces open there is no typed word, so the query carries no word rather than
    // an empty one, and an empty result must not close the popup.
    EXPECT_EQ(inside.word, std::nullopt);
    EXPECT_FALSE(inside.closeWhenEmpty);
    EXPECT_FALSE(inside.types.contains(AutoCompleteEntryType::javascript));
    ASSERT_TRUE(view->completionTokenAtCaret());
    // In "ab {{}}" the opening braces take positions 3 and 4, so the content starts at 5 and has
    // length 0.
    EXPECT_EQ(view->completionTokenAtCaret()->contentRange, (HighlightRange{5, 0}));
}

TEST_F(CompletionFixture, ThePopupKeepsUpDownAndReturnAndEscapeClosesIt)
{
    view->setPlainText(QStringLiteral("a\nb"));
    view->restoreCursor(1, true);
    view->showCompletionDialog();
    ASSERT_TRUE(completer->isOpen());
    // The caret stands at 1, after "a". Had Down reached the editor, the caret would have gone to
    // the second line.
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->textCursor().position(), 1) << "the list moves, not the caret";
    QTest::keyClick(view.get(), Qt::Key_X);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("ax\nb")) << "other keys reach both";
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(completer->isOpen());
    // Escape is missing from the list: the editor closes the popup itself without handing the key
    // on.
    EXPECT_EQ(completer->keys, (std::vector<int>{Qt::Key_Down, Qt::Key_X}));

    // The caret is at 2 after the typed "x". Left both closes the popup and moves the caret to 1.
    view->showCompletionDialog();
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_FALSE(completer->isOpen());
    EXPECT_EQ(view->textCursor().position(), 1);
}

TEST_F(CompletionFixture, AChosenEntryReplacesTheVariableOrTheTypedWord)
{
    view->setPlainText(QStringLiteral("x {{ en }} pre"));
    // Position 6 lies between "e" and "n", inside the braces. The replacement covers "en " with
    // its trailing blank, not just the part before the caret.
    view->restoreCursor(6, false);
    AutoCompleteEntry variable;
    variable.value = QStringLiteral("env.host");
    variable.isTemplateValue = true;
    view->insertCompletion(variable, QStringLiteral("en"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("x {{ env.host}} pre"))
        << "the content between the braces, after the one blank the braces may hold";

    // Outside any braces the typed word "pre" is what gets replaced, and a template value then
    // brings its own braces.
    view->restoreCursor(int(view->toPlainText().size()), false);
    view->insertCompletion(variable, QStringLiteral("pre"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("x {{ env.host}} {{env.host}}"));

    AutoCompleteEntry snippet;
    snippet.value = QStringLiteral("out(\"\");");
    // The snippet has 8 characters, so moving back 3 from its end puts the caret at 5, between the
    // two quotes.
    snippet.pairAction = AutoPairAction::moveBackwards(3);
    view->setPlainText(QStringLiteral("ou"));
    view->restoreCursor(2, false);
    view->insertCompletion(snippet, QStringLiteral("ou"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("out(\"\");"));
    EXPECT_EQ(view->textCursor().position(), 5);
}

TEST(FieldEditorView, ReturnActsShiftReturnBreaksTabMovesOn)
{
    FieldEditorView field;
    field.show();
    field.setFocus();
    QSignalSpy returns(&field, &FieldEditorView::returnPressed);
    QSignalSpy next(&field, &FieldEditorView::nextRequested);
    QTest::keyClicks(&field, QStringLiteral("ab"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(returns.count(), 1);
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("ab\n"));
    // Even with this setting false, Tab must emit nextRequested and insert nothing.
    field.setSupportsTabToNextKeyView(false);
    QTest::keyClick(&field, Qt::Key_Tab);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("ab\n"));
}

TEST(AutoHeightEditorView, HeightFollowsTheText)
{
    std::unique_ptr<AutoHeightEditorView> view(AutoHeightEditorView::makeEditorView());
    view->resize(300, 100);
    view->show();
    view->setHeightConstraint(true);
    view->setPlainText(QStringLiteral("one\ntwo"));
    // updateHeight both returns the height and applies it, replacing the 100 given to resize, so
    // the result and the widget are checked together.
    EXPECT_EQ(view->updateHeight(), 210);
    EXPECT_EQ(view->height(), 210);
    QString tall;
    for (int i = 0; i < 40; ++i)
        tall += QStringLiteral("line\n");
    view->setPlainText(tall);
    const int height = view->updateHeight();
    EXPECT_GT(height, 220);
    EXPECT_EQ(view->height(), height);
}

// One ruler case. The selection bounds are document positions, and equal bounds stand for a caret.
// The name becomes part of the test name, so it must be unique and hold only characters that
// GoogleTest accepts there.
struct RulerCase
{
    const char *name;
    const char *text;
    int selectionStart;
    int selectionEnd;
    std::vector<int> highlighted; // line numbers from 1
};

class RulerLines : public testing::TestWithParam<RulerCase>
{
};

TEST_P(RulerLines, MarkTheLinesOfTheCaretOrSelection)
{
    const RulerCase &c = GetParam();
    QTextDocument document(QString::fromUtf8(c.text));
    std::vector<int> highlighted;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        // Each block is asked on its own, so a wrongly marked line shows up as well as a missing
        // one. Block numbers start at 0, hence the added 1.
        if (EditorRuler::isHighlighted(block, c.selectionStart, c.selectionEnd))
            highlighted.push_back(block.blockNumber() + 1);
    }
    EXPECT_EQ(highlighted, c.highlighted);
}

INSTANTIATE_TEST_SUITE_P(
    Ruler, RulerLines,
    testing::Values(RulerCase{"EmptyText", "", 0, 0, {1}},
                    RulerCase{"CaretAfterAFinalBreak", "a\nb\n", 4, 4, {3}},
                    RulerCase{"CaretAtTheEndOfALine", "ab\ncd", 2, 2, {1}},
                    RulerCase{"CaretAtTheEnd", "ab\ncd", 5, 5, {2}},
                    RulerCase{
                        "SelectionOverLinesThreeToFive", "1\n2\n3\n4\n5\n6", 4, 9, {3, 4, 5}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
