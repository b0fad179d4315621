// The Script panel: the editor's edits reach the node when the panel commits (a run, a save, the
// panel going away), its completion puts the script's calls first, and the options pane folds.
#include "TransformPanelTestSupport.h"

#include "tests/support/ScreenGrab.h"

#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "nodes/transform/ScriptNode.h"
#include "nodes/transform/ui/ScriptNodeGridProperties.h"
#include "nodes/transform/ui/ScriptNodeProperties.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"

#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Drives a script node's panel with simulated keys and clicks, then compares the editor's text,
// the script held by the node's property and the count of documentEdited signals. Typed text sits
// in the editor first and reaches the node later, so the tests read stored() on both sides of a
// commit or a hide. script() and editor() go through the current panel, so show must come before
// either is used. SetUp adds a fresh node for each test, while the completion popup is installed
// once for the suite and the completer factory is emptied at its end.
class ScriptPanelTest : public TransformPanelTest
{
protected:
    static void SetUpTestSuite()
    {
        // A static SetUpTestSuite hides the one in the base class, so the base is called by name.
        // Without this call the transform node kinds and panels would not be registered.
        TransformPanelTest::SetUpTestSuite();
        CompletionPopup::install();
    }
    // The completer factory is static state of EditorView. Emptying it keeps it from reaching
    // suites that run later in the same process.
    static void TearDownTestSuite() { EditorView::setCompleterFactory({}); }

    void SetUp() override { node = add<ScriptNode>(NodeType::Script); }
    // Gives null when no panel is shown or when the panel is of another type. editor()
    // dereferences the result, which is why the first test asserts script() before it goes on.
    ScriptNodeProperties *script() const
    {
        return dynamic_cast<ScriptNodeProperties *>(panel.get());
    }
    EditorView *editor() const { return script()->editorController()->textView(); }
    // Reads the node and not the editor, so a difference from editor()->text() means that the
    // typed text is still pending.
    QString stored() const { return node->scriptProperty()->value().script.body; }
    // Goes through the keyboard, with Ctrl+A so that the first typed character replaces the old
    // script. The editor adds closing brackets as keys arrive, so its text can be longer than the
    // text given here.
    void replaceScript(const QString &text)
    {
        editor()->setFocus();
        QTest::keyClick(editor(), 'a', Qt::ControlModifier);
        QTest::keyClicks(editor(), text);
    }

    std::shared_ptr<ScriptNode> node;
};

} // namespace

TEST_F(ScriptPanelTest, TypedScriptReachesTheRunWithoutLeavingThePanel)
{
    show(node, QSize(560, 720));
    ASSERT_TRUE(script());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Script"));
    EXPECT_EQ(editor()->text(), defaultScript());
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);

    // The closing bracket is left out because the editor supplies it. For that reason the stored
    // script is compared with editor()->text() further down and not with this literal.
    replaceScript(QStringLiteral("out(1 + 1"));
    EXPECT_EQ(stored(), defaultScript()) << "stored once typing pauses, not at every key";
    // What Run does before it starts: the shown panel commits.
    panel->commitEdits();
    // Nine keys and one commit give a single report, so pending typing is gathered into one edit.
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(stored(), editor()->text());
    EXPECT_EQ(node->scriptProperty()->value().script.language, DocumentLang::Javascript);
    // Executes the node directly, without a runner. The single out call gives one message, and 1 +
    // 1 arrives as the text 2.
    const NodeResult result = node->execute(*project, nullptr);
    ASSERT_EQ(result.messages.size(), 1);
    const auto posted =
        std::dynamic_pointer_cast<const DocumentPayload>(result.messages.first().payload);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, QStringLiteral("2"));

    // Committing again with nothing typed stores and reports nothing; moving the caret is no
    // edit either.
    QTest::keyClick(editor(), Qt::Key_Home);
    panel->commitEdits();
    EXPECT_EQ(edited.count(), 1);

    // The panel going away commits what is on screen.
    QTest::keyClicks(editor(), QStringLiteral("// last"));
    // Home left the caret in front of the script. Return moves the script to the next line, where
    // the comment just typed does not swallow it.
    QTest::keyClick(editor(), Qt::Key_Return);
    grabToScreens(panel.get(), QStringLiteral("script-panel"));
    panel->hide();
    // The first report came from the commit and the second from hiding; the commit in between
    // added none.
    EXPECT_EQ(edited.count(), 2);
    EXPECT_TRUE(stored().startsWith(QStringLiteral("// last\n")));
}

TEST_F(ScriptPanelTest, EditsToANodeGoneFromTheProjectGoNowhere)
{
    show(node);
    replaceScript(QStringLiteral("out('late')"));
    // Deleted while shown; the undo stack may still hold the node.
    project->remove(*node);
    // The spy starts after the removal, so it counts just what the commit does. The fixture's own
    // pointer keeps the node alive, and its default script shows that the pending text was
    // dropped.
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    panel->commitEdits();
    EXPECT_EQ(stored(), defaultScript());
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(ScriptPanelTest, CompletionOffersTheScriptCallsFirstAndVariablesAsPlainNames)
{
    show(node);
    // The variable goes in as a template value, which the last check of this test reads back. The
    // popup must still list and insert it as the plain name env.host.
    auto variables = std::make_shared<ContextAutoCompleteDataSource>();
    variables->setEntries({{QStringLiteral("env.host"), QStringLiteral("Host"),
                            AutoCompleteEntryType::ulvoEnvironment, std::nullopt, std::nullopt,
                            AutoPairAction::noMove(), true}});
    panel->setCompletionSources({variables});
    replaceScript(QString());

    auto *popup = dynamic_cast<CompletionPopup *>(editor()->completer());
    ASSERT_TRUE(popup);
    // Collects the titles in row order, so comparing the lists checks the ranking as well as the
    // content.
    const auto offered = [&] {
        QStringList values;
        for (const auto &row : popup->window()->controller()->entries())
            values << displayText(row.entry);
        return values;
    };

    // Ctrl+Space on an empty line lists everything: the calls (in a source's listing order),
    // then the variables.
    QTest::keyClick(editor(), Qt::Key_Space, Qt::ControlModifier);
    // The popup does not have to be open when the key click returns. The wait ends as soon as it
    // opens and gives up after three seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
    EXPECT_EQ(offered(), (QStringList{"assert", "console.log", "out", "env.host"}));
    grabToScreens(popup->window(), QStringLiteral("script-completion"));
    // Escape closes the popup without accepting a row, so the cases below start with it closed.
    QTest::keyClick(editor(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->isOpen());

    struct Case
    {
        const char *typed;
        QString text;
        // Characters from the start of the inserted text to the caret.
        int caret;
    };
    // The caret lands where typing goes on. "assert(" has 7 characters, which leaves it at the
    // empty first argument; out(" has 5 and console.log(" has 13, which puts it between the
    // quotes; env.host has 8, so it stands at the end.
    for (const Case &test : {Case{"ass", QStringLiteral("assert(,\"Assertion failed\");"), 7},
                             Case{"out", QStringLiteral("out(\"\");"), 5},
                             Case{"console.l", QStringLiteral("console.log(\"\");"), 13},
                             Case{"env.h", QStringLiteral("env.host"), 8}}) {
        SCOPED_TRACE(test.typed);
        replaceScript(QString::fromLatin1(test.typed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
        QTest::keyClick(editor(), Qt::Key_Return);
        QTRY_VERIFY(!popup->isOpen());
        EXPECT_EQ(editor()->text(), test.text);
        EXPECT_EQ(editor()->textCursor().position(), test.caret);
    }
    EXPECT_TRUE(variables->entries().first().isTemplateValue) << "the given source is untouched";
}

TEST_F(ScriptPanelTest, ExpandFoldsTheOptionsPaneButNeverTheEditor)
{
    show(node, QSize(560, 720));
    QToolButton *expand = script()->editorController()->toolbar()->expandButton();
    ASSERT_TRUE(expand && expand->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(script()->gridController()->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(script()->gridController()->isVisible());
    // Pane 0 holds the options and pane 1 the editor. Dragging the divider can therefore close the
    // first but not the second.
    EXPECT_TRUE(script()->split()->isCollapsible(0));
    EXPECT_FALSE(script()->split()->isCollapsible(1));
}

TEST_F(ScriptPanelTest, TheDividerIsRememberedPerNode)
{
    // Works on whichever panel is shown when it is called. Handle 1 is the one between panes 0 and
    // 1, as QSplitter keeps handle 0 hidden.
    const auto dragDivider = [this](int dy) {
        QSplitterHandle *handle = script()->split()->handle(1);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
    };
    show(node, QSize(560, 720));
    const QList<int> shared = script()->split()->sizes();
    // The pane must start open, or the fold below would prove nothing.
    ASSERT_GT(shared.first(), 0);
    // A drag this far up takes the collapsible pane past its smallest height, where QSplitter
    // snaps it to 0.
    dragDivider(-300);
    const QList<int> folded = script()->split()->sizes();
    ASSERT_EQ(folded.first(), 0) << "the options pane collapses";

    // Each selection makes a new panel, as the inspector does.
    const auto other = add<ScriptNode>(NodeType::Script);
    // The same panel size is used each time, because the divider sizes are compared as exact pixel
    // values.
    show(other, QSize(560, 720));
    EXPECT_EQ(script()->split()->sizes(), shared);
    show(node, QSize(560, 720));
    EXPECT_EQ(script()->split()->sizes(), folded);
    show(other, QSize(560, 720));
    EXPECT_EQ(script()->split()->sizes(), shared) << "the other node keeps its own divider";
}

TEST_F(ScriptPanelTest, BraceMarksFollowTheSettingWhileShown)
{
    // Stores the value first and sends the notice second, so a listener that reads the setting on
    // the signal finds the new value.
    const auto setting = [](bool on) {
        GlobalSettings::shared().options()->setBool(on,
                                                    globaloptions::kEditorHighlightMatchingBraces);
        emit Notifications::shared().globalSettingChanged(
            globaloptions::kEditorHighlightMatchingBraces);
    };
    setting(true);
    show(node);
    // The editor pairs the brackets.
    replaceScript(QStringLiteral("out([1"));
    QTest::keyClick(editor(), Qt::Key_End);
    ASSERT_EQ(editor()->text(), QStringLiteral("out([1])"));
    // In out([1]) the round brackets stand at 3 and 7 and the square ones at 4 and 6. End puts the
    // caret at 8, just behind the round closer, so the outer pair is marked.
    ASSERT_EQ(editor()->matchingBraceMarks(), (std::vector<int>{3, 7}));

    setting(false);
    EXPECT_TRUE(editor()->matchingBraceMarks().empty());
    QTest::keyClick(editor(), Qt::Key_Left);
    EXPECT_TRUE(editor()->matchingBraceMarks().empty());
    setting(true);
    // Left moved the caret to 7, just behind the square closer, so the inner pair is marked. The
    // marks come back on the notice alone, with no further key.
    EXPECT_EQ(editor()->matchingBraceMarks(), (std::vector<int>{4, 6}));
}
