/*
 * Checks completion at two levels. The fixture tests type into a real editor, wait for its popup
 * and look at the text, the caret and the rows afterwards, so keys take the whole path from the
 * editor to the list and back. The controller tests need neither editor nor popup: they hand rows
 * straight to a controller and read its sizes, signals and cell markup.
 */
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/CompletionResultCell.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/TagContainer.h"
#include "platform/theme/NamedColors.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace ulvo;

namespace {

using Type = AutoCompleteEntryType;

// The asterisks around the value are emphasis markup, which the tests expect to be gone from the
// help text. Only the two ulvo types count as template values; choosing one of those puts it in
// double braces, while other entries go in as plain text.
AutoCompleteEntry entry(const QString &value, Type type, std::optional<QString> alias = {},
                        std::optional<QString> nodeLabel = {})
{
    AutoCompleteEntry e;
    e.value = value;
    e.description = QStringLiteral("About *") + value + QLatin1Char('*');
    e.type = type;
    e.alias = std::move(alias);
    e.nodeLabel = std::move(nodeLabel);
    e.isTemplateValue = type == Type::ulvoVariable || type == Type::ulvoEnvironment;
    return e;
}

// A row with an empty search string and no matched ranges, for tests that care only about row
// count, width or selection.
AutoCompleteFilterResult result(const QString &value, Type type = Type::ulvoEnvironment)
{
    return {entry(value, type), QString(), 1.0, {}};
}

// An editor with the real popup and a small variable context.
struct PopupFixture : testing::Test
{
    void SetUp() override
    {
        // The view takes ownership of the popup below, so the plain pointer is kept first. It
        // stays good only while the view holds this completer.
        auto owned = std::make_unique<CompletionPopup>(*view);
        popup = owned.get();
        view->setCompleter(std::move(owned));
        auto source = std::make_shared<ContextAutoCompleteDataSource>();
        source->setEntries(
            {entry("env.hostname", Type::ulvoEnvironment), entry("env.host", Type::ulvoEnvironment),
             entry("console.log(\"\");", Type::javascript, QStringLiteral("console.log")),
             entry("k3x9qa.Document", Type::ulvoVariable, {}, QStringLiteral("Doc"))});
        // Index 2 is the console.log entry in the list above; reordering that list means changing
        // this index. Moving back 3 from the end of the snippet puts the caret between its two
        // quotes.
        source->entries()[2].pairAction = AutoPairAction::moveBackwards(3);
        view->setAutoCompleteDataSources({source});
        view->resize(400, 200);
        view->show();
        view->activateWindow();
        view->setFocus();
    }

    // Opening and filling the popup happen through the event loop. An open popup alone isn't
    // enough to read the rows: the second wait lets the completion for the last typed character
    // finish.
    void typeAndWaitForPopup(const QString &text)
    {
        QTest::keyClicks(view.get(), text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isCompletionPending(); }, 3000));
    }

    EditorCompletionController *controller() const { return popup->window()->controller(); }

    // Values in the order the controller holds them, so comparisons with this list check the
    // ranking as well as the content.
    QStringList shown() const
    {
        QStringList values;
        for (const auto &row : controller()->entries())
            values << row.entry.value;
        return values;
    }

    std::unique_ptr<EditorView> view{EditorView::makeCodeEditorView()};
    CompletionPopup *popup = nullptr;
};

} // namespace

TEST_F(PopupFixture, KeysGoToTheListOrTheTextAsTheEditorHandsThem)
{
    typeAndWaitForPopup(QStringLiteral("host"));
    EXPECT_EQ(shown(), (QStringList{"env.hostname", "env.host"}));
    // The popup never takes the focus or becomes the active window.
    EXPECT_EQ(QApplication::focusWidget(), view.get());
    EXPECT_FALSE(popup->window()->isActiveWindow());
    ulvo::test::grabToScreens(popup->window(), QStringLiteral("completion-popup"));

    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(controller()->selectedEntry()->entry.value, QStringLiteral("env.host"));
    // Up returns to the first row and Down to the second again, so Return below still picks
    // env.host.
    QTest::keyClick(view.get(), Qt::Key_Up);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->textCursor().position(), 4) << "Up and Down never move the caret";

    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->text(), QStringLiteral("{{env.host}}")) << "Return adds no line";
    EXPECT_FALSE(popup->isOpen());
}

TEST_F(PopupFixture, LeftAndRightCloseAndMoveTheCaret)
{
    for (const auto key : {Qt::Key_Left, Qt::Key_Right}) {
        SCOPED_TRACE(key);
        view->clear();
        typeAndWaitForPopup(QStringLiteral("host"));
        // Moves the caret from 4 to 3 so that either key has a character to pass: Left then ends
        // at 2 and Right at 4.
        view->moveCursor(QTextCursor::Left);
        const int before = view->textCursor().position();
        QTest::keyClick(view.get(), key);
        EXPECT_FALSE(popup->isOpen());
        EXPECT_EQ(view->textCursor().position(), before + (key == Qt::Key_Left ? -1 : 1));
    }
}

TEST_F(PopupFixture, TabReachesTheTextAndEscapeClosesAlone)
{
    typeAndWaitForPopup(QStringLiteral("log"));
    EXPECT_EQ(shown(), QStringList{"console.log(\"\");"});
    QTest::keyClick(view.get(), Qt::Key_Tab);
    // Had Tab chosen the selected row, the text would start with "console" instead.
    EXPECT_TRUE(view->text().startsWith(QStringLiteral("log")));
    EXPECT_GT(view->text().size(), 3) << "the editor indented";

    view->clear();
    typeAndWaitForPopup(QStringLiteral("log"));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(view->text(), QStringLiteral("log"));
}

TEST_F(PopupFixture, ASnippetIsInsertedPlainAndMovesTheCaret)
{
    typeAndWaitForPopup(QStringLiteral("x cons"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    // Only the word "cons" is replaced; the "x " before it stays. The text is 18 characters long,
    // so the caret lands at 15, right between the quotes.
    EXPECT_EQ(view->text(), QStringLiteral("x console.log(\"\");"));
    EXPECT_EQ(view->textCursor().position(), view->text().size() - 3);
}

TEST_F(PopupFixture, InsideAVariableEveryVariableIsListedAndADoubleClickChooses)
{
    typeAndWaitForPopup(QStringLiteral("{{"));
    EXPECT_EQ(view->text(), QStringLiteral("{{}}"));
    // Unscored, by display text; no snippets inside a variable.
    EXPECT_EQ(shown(), (QStringList{"env.host", "env.hostname", "k3x9qa.Document"}));

    QListWidget *list = controller()->tableview();
    // The rectangle is in the viewport's coordinates, which is why the mouse events go to the
    // viewport and not to the list itself. Row 2 is k3x9qa.Document in the order checked above.
    const QRect row = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // The variable fills the braces already in the text and brings no second pair.
    EXPECT_EQ(view->text(), QStringLiteral("{{k3x9qa.Document}}"));
    EXPECT_FALSE(popup->isOpen());
}

TEST_F(PopupFixture, AnEmptyVariableContextSaysSo)
{
    // Takes away the fixture's entries. Inside braces the popup opens all the same, with a message
    // in place of rows.
    view->setAutoCompleteDataSources({});
    typeAndWaitForPopup(QStringLiteral("{{"));
    EXPECT_TRUE(controller()->noVariablesMessage()->isVisibleTo(controller()));
    EXPECT_EQ(controller()->tableview()->height(), 0);
    ulvo::test::grabToScreens(popup->window(), QStringLiteral("completion-popup-empty"));

    // Outside a variable, a word that matches nothing closes the popup.
    QTest::keyClick(view.get(), Qt::Key_End);
    // End has put the caret behind the closing braces, so "zz" is completed as an ordinary word.
    QTest::keyClicks(view.get(), QStringLiteral(" zz"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isOpen(); }, 3000));
}

TEST(EditorCompletionController, RowsHeightsAndColumnWidth)
{
    EditorCompletionController controller;
    controller.show(QList<AutoCompleteFilterResult>{result("a"), result("b"), result("c")});
    // Three rows of 24 make 72. Twenty rows would need 480, but the list stops at 200 and has to
    // scroll.
    EXPECT_EQ(controller.tableview()->height(), 72);
    // The controller itself is never shown here, so isVisible() would be false either way;
    // isVisibleTo() tells whether the label was hidden on its own account.
    EXPECT_FALSE(controller.noVariablesMessage()->isVisibleTo(&controller));
    QList<AutoCompleteFilterResult> many;
    for (int i = 0; i < 20; ++i)
        many.append(result(QString::number(i)));
    controller.show(many);
    EXPECT_EQ(controller.tableview()->height(), 200);

    // Eighty letters are wider than the earlier rows, so this row alone decides the column: its
    // text width plus 30.
    const AutoCompleteFilterResult wide = result(QString(80, u'w'));
    controller.show({wide});
    const int width = CompletionResultCell::textWidth(wide) + 30;
    EXPECT_EQ(controller.columnWidth(), width);
    controller.show({result("short")});
    EXPECT_EQ(controller.columnWidth(), width) << "columns only grow";
}

TEST(EditorCompletionController, ReturnReportsTheSelectedRowOnly)
{
    EditorCompletionController controller;
    // Has to listen before the first key is sent, since a spy records only what is emitted after
    // its creation.
    QSignalSpy chosen(&controller, &EditorCompletionController::resultChosen);
    controller.show({result("env.a"), result("env.b")});
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    controller.keyPressed(&down);
    // The first row is selected as soon as rows are shown, so one Down leads to env.b.
    controller.keyPressed(&enter);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<AutoCompleteFilterResult>().entry.value, QStringLiteral("env.b"));

    // With no row selected Return has nothing to report, and the count stays at 1.
    controller.tableview()->clearSelection();
    controller.keyPressed(&enter);
    EXPECT_EQ(chosen.size(), 1);
}

TEST(EditorCompletionController, RowsShowMatchesTagsAndHelp)
{
    EditorCompletionController controller;
    // Matched ranges count graphemes and include both ends: the emoji is 0, "env." is 1 to 4 and
    // "host" is 5 to 8. In UTF-16 units "host" would begin at 6, so using the range as string
    // offsets would colour the wrong letters.
    AutoCompleteFilterResult emoji{
        entry(QStringLiteral("\U0001F600env.host"), Type::ulvoVariable, {}, QStringLiteral("Doc")),
        QStringLiteral("host"),
        0.02,
        {{5, 8}}};
    AutoCompleteFilterResult snippet{entry(QStringLiteral("x"), Type::graphQL), QString(), 1.0, {}};
    controller.show({emoji, snippet});
    const QString pink = NamedColors::color(QStringLiteral("systemPink")).name();

    // The grapheme range 5...8 follows a two-unit emoji: the pink span is "host".
    CompletionResultCell *first = controller.cell(0);
    // The "<" right after "host" makes sure that the span ends with the match.
    EXPECT_TRUE(first->pathLabel()->text().contains(QStringLiteral("color:%1\">host<").arg(pink)));
    // White text marks the selected row; the same label has to lose it once Down moves the
    // selection on.
    EXPECT_TRUE(first->pathLabel()->text().contains(QStringLiteral("color:#ffffff")));
    EXPECT_EQ(TagContainer::letter(first->tagContainer()->type()), u'V');
    EXPECT_EQ(TagContainer::letter(controller.cell(1)->tagContainer()->type()), u'G');
    EXPECT_EQ(TagContainer::colorName(Type::graphQL), QStringLiteral("systemPink"));
    EXPECT_EQ(TagContainer::colorName(Type::any), QStringLiteral("systemBlue"));
    // The node label comes first in brackets. The second entry has none, so its help text starts
    // with "About".
    EXPECT_EQ(controller.descriptionText()->toPlainText(),
              QStringLiteral("[Doc] About \U0001F600env.host"));

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    controller.keyPressed(&down);
    EXPECT_FALSE(first->pathLabel()->text().contains(QStringLiteral("color:#ffffff")));
    EXPECT_TRUE(first->pathLabel()->text().contains(pink)) << "pink stays off the selection";
    EXPECT_EQ(controller.descriptionText()->toPlainText(), QStringLiteral("About x"));
}
