/*
 * Drives the WebSocket node's property panel as a user would, with clicks, keys, a paste and a
 * mouse drag, and compares what the panel shows with what the node stores. A fixture puts a new
 * node into a new project and opens its panel, so each test starts from the node's defaults.
 * Results are read back through the node's own property, while a signal spy on the panel and an
 * observer on the property show when an edit is reported. Node kinds, panels and the completion
 * popup are registered once for the suite, before a panel is made.
 */
#include "tests/support/QtTry.h"

#include "editor/EditorThemes.h"
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "nodes/live/LiveNodeKinds.h"
#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/ui/LivePanels.h"
#include "nodes/live/ui/WebSocketNodeProperties.h"
#include "platform/theme/DesktopAppearance.h"
#include "records/Configuration.h"
#include "records/GlobalSettings.h"
#include "records/QvCollection.h"
#include "tests/panels/Clicks.h"
#include "tests/panels/ShowPanel.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// `shown` is declared after `project` and `node`, so the panel is destroyed before the data it
// edits. `panel` is the same object seen as its concrete class and owns nothing.
class WebSocketNodePropertiesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerLiveNodeKinds();
        registerLivePanels();
        CompletionPopup::install();
    }
    // The completer factory is set on the EditorView class, not on one editor, so without this
    // reset it would still apply to suites that run later in the same process.
    static void TearDownTestSuite() { EditorView::setCompleterFactory({}); }

    void SetUp() override
    {
        project->insert(node);
        shown = showPanelFor(node, project);
        panel = dynamic_cast<WebSocketNodeProperties *>(shown.get());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // `panel` without checking it again.
        ASSERT_TRUE(panel);
    }

    std::shared_ptr<OptionHolder> options() const
    {
        // The property is read anew on each call, so a check made after a click sees the options
        // the node holds at that moment. The returned holder is shared with the node: setting a
        // value on it changes the node without going through the panel.
        return node->webSocketProperty()->value().options;
    }
    QAbstractButton *checkbox(const QString &title) const
    {
        // Buttons are matched by their visible title, so a changed label fails here with the title
        // that was looked for.
        for (auto *button : panel->findChildren<QAbstractButton *>()) {
            if (button->text() == title)
                return button;
        }
        ADD_FAILURE() << "no check box " << title.toStdString();
        return nullptr;
    }
    QComboBox *formats() const
    {
        return panel->findChild<QComboBox *>(QStringLiteral("outputFormatPopup"));
    }
    QLineEdit *throttle() const
    {
        return panel->findChild<QLineEdit *>(QStringLiteral("throttleSecondsField"));
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<WebSocketNode> node = Node::make<WebSocketNode>();
    std::unique_ptr<InspectableController> shown;
    WebSocketNodeProperties *panel = nullptr;
};

// Drags the split's divider by `dy` points with the mouse.
void dragSplit(QSplitter *split, int dy)
{
    // Handle 1 lies between the first and second pane; QSplitter keeps handle 0 hidden. A negative
    // `dy` moves the divider up and shrinks the first pane.
    QSplitterHandle *handle = split->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, dy));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
}

} // namespace

TEST_F(WebSocketNodePropertiesTest, ANewNodeShowsItsDefaults)
{
    EXPECT_TRUE(checkbox(QStringLiteral("Validate certificate"))->isChecked());
    EXPECT_FALSE(checkbox(QStringLiteral("Exit on disconnect or error"))->isChecked());
    ASSERT_TRUE(formats());
    EXPECT_EQ(formats()->currentText(), QStringLiteral("Text"));
    QStringList titles;
    for (int i = 0; i < formats()->count(); ++i)
        titles << formats()->itemText(i);
    // The order counts as well as the titles: the next test reaches Markdown by its distance from
    // Text.
    EXPECT_EQ(titles, QStringList({"Text", "JSON", "HTML", "XML", "Markdown"}));
    ASSERT_TRUE(throttle());
    EXPECT_EQ(throttle()->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(panel->editorController()->currentDocument().body.contains(
        QStringLiteral("function exit(")));
    grabToScreens(panel, QStringLiteral("websocket-node-panel"));
}

TEST_F(WebSocketNodePropertiesTest, EachControlWritesItsOptionAndMarksTheDocument)
{
    QSignalSpy edited(panel, &InspectableController::documentEdited);

    clickCheckBox(checkbox(QStringLiteral("Validate certificate")));
    // Switches are stored as the strings "0" and "1". Each box is clicked once from its default,
    // so the two expected values are opposite.
    EXPECT_EQ(options()->stringValue(WebSocketOptions::validateSSL), "0");
    clickCheckBox(checkbox(QStringLiteral("Exit on disconnect or error")));
    EXPECT_EQ(options()->stringValue(WebSocketOptions::exitOnConnectionError), "1");

    // Down four times from Text: JSON, HTML, XML, Markdown.
    formats()->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(formats(), Qt::Key_Down);
    EXPECT_EQ(formats()->currentText(), QStringLiteral("Markdown"));
    // The option holds the language's own number, not its row in the popup: Markdown is row 4 but
    // is stored as 11.
    EXPECT_EQ(options()->stringValue(WebSocketOptions::outputFormat), "11");
    // Two check boxes and the popup give at least three reports. The count is a lower bound
    // because the four key presses may each report a change.
    EXPECT_GE(edited.count(), 3);

    // A stored language the popup does not offer shows Text and stays until a choice is made.
    options()->setString(QStringLiteral("1"), WebSocketOptions::outputFormat);
    // The value above was set behind the open panel's back, so a second panel is opened to read it
    // from the node.
    auto again = showPanelFor(node, project);
    EXPECT_EQ(again->findChild<QComboBox *>(QStringLiteral("outputFormatPopup"))->currentText(),
              QStringLiteral("Text"));
    // Opening a panel must not write: falling back to Text on screen may not replace the stored
    // "1".
    EXPECT_EQ(options()->stringValue(WebSocketOptions::outputFormat), "1");
}

TEST_F(WebSocketNodePropertiesTest, TheThrottleFieldShowsWhatItStores)
{
    struct Step
    {
        QString entered; // typed key by key after clearing the field, or pasted
        bool pasted;
        QString shown;
        QString stored;
    };
    // The same text can end differently by key and by paste. Typing 2.5.7 refuses only the second
    // point and then accepts the 7, which gives 2.57; pasting it keeps the part before the second
    // point, 2.5. The last rows show that text without a number stays on screen as entered while
    // the default 0.5 is stored.
    const QList<Step> steps{
        {"1", false, "1", "1"},
        {"1.", false, "1.", "1"},
        {"1.2", false, "1.2", "1.2"},
        {"1.25", false, "1.25", "1.25"},
        // A third decimal is refused rather than shown rounded.
        {"1.257", false, "1.25", "1.25"},
        {"1a", false, "1", "1"},
        {"1.2.", false, "1.2", "1.2"},
        {"2.5.7", false, "2.57", "2.57"},
        {"2.5.7", true, "2.5", "2.5"},
        {"123456", true, "12345", "12345"},
        {".", false, ".", "0.5"},
        {"", false, "", "0.5"},
    };
    QLineEdit *field = throttle();
    field->setFocus();
    for (const Step &step : steps) {
        // The trace tells the typed 2.5.7 from the pasted one, which would otherwise look alike in
        // a failure.
        SCOPED_TRACE((step.entered + (step.pasted ? " pasted" : " typed")).toStdString());
        // All steps share one field, so the earlier text is removed first. Select and Backspace go
        // through the field's own editing, as a user's would, where a direct setText would not.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        if (step.pasted) {
            QGuiApplication::clipboard()->setText(step.entered);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(field, step.entered);
        }
        EXPECT_EQ(field->text(), step.shown);
        EXPECT_EQ(options()->stringValue(WebSocketOptions::throttleSeconds), step.stored);
    }
}

TEST_F(WebSocketNodePropertiesTest, TheExitConditionIsStoredWhenThePanelCommits)
{
    struct Observer : PropertyChangeObserver
    {
        int calls = 0;
        void propertyDidChange(PropertyProtocol &) override { ++calls; }
    } observer;
    node->webSocketProperty()->addObserver(&observer);
    QSignalSpy edited(panel, &InspectableController::documentEdited);

    EditorView *editor = panel->editorController()->textView();
    editor->setFocus();
    // The cursor goes to the end of the script first, so that the typed line is the last one and
    // the endsWith check below holds.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "// typed");
    panel->commitEdits();
    EXPECT_TRUE(
        node->webSocketProperty()->value().exitCondition.body.endsWith(QStringLiteral("// typed")));
    // A Return and eight characters were entered, yet the property changed once: typing stays in
    // the editor until the commit, which writes it as a single change.
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(edited.count(), 1);

    // Nothing changed since: nothing is written or reported.
    panel->hide();
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(edited.count(), 1);
    // The observer lives on this function's stack while the node lives on in the fixture, so it
    // has to be detached before the function returns.
    node->webSocketProperty()->removeObserver(&observer);
}

TEST_F(WebSocketNodePropertiesTest, TheSessionFunctionsCompleteFirstAndVariablesAsPlainPaths)
{
    QvCollection variables;
    variables.elements = {std::make_shared<QvCollectionElement>(
        QStringLiteral("host"), QStringLiteral("h"), QStringLiteral("The server"))};
    variables.elements.first()->setFlags({OptionFlag::enabled});
    project->configurations().first()->setVariables(variables);
    // As the host does after each inspect.
    panel->setCompletionSources(InspectableController::nodeCompletionSources(*node, *project));

    EditorView *editor = panel->editorController()->textView();
    const auto &sources = editor->autoCompleteDataSources();
    ASSERT_FALSE(sources.isEmpty());
    QStringList values;
    for (const AutoCompleteEntry &entry : sources.first()->entries())
        values << entry.value;
    EXPECT_EQ(values, QStringList({"out(\"\");", "console.log(\"\");", "socket.send(\"\", 1);"}));
    // The cursor steps back over the six characters `", 1);` and so lands between the quotes,
    // where the payload is typed.
    EXPECT_EQ(sources.first()->entries().at(2).pairAction, AutoPairAction::moveBackwards(6));
    QStringList variableValues;
    // The first source holds the session functions checked above; those after it came from the
    // host through setCompletionSources.
    for (const auto &given : sources.mid(1)) {
        for (const AutoCompleteEntry &entry : given->entries()) {
            variableValues << entry.value;
            EXPECT_FALSE(entry.isTemplateValue) << entry.value.toStdString();
        }
    }
    EXPECT_EQ(variableValues, QStringList{QStringLiteral("env.host")});
    // The editor offers the variables as plain values while the panel's list still marks them as
    // templates, so the change must be made on copies and not on the shared entries.
    EXPECT_TRUE(panel->completionSources().first()->entries().first().isTemplateValue)
        << "the panel's own sources are untouched";

    // Chosen from the popup, the variable lands as a bare path, not between double braces.
    auto *popup = dynamic_cast<CompletionPopup *>(editor->completer());
    ASSERT_TRUE(popup);
    editor->setFocus();
    // Selecting everything lets the typed text replace the default script, so the final comparison
    // sees the completed path alone.
    QTest::keyClick(editor, 'a', Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("env.h"));
    // The popup does not have to be open as soon as the keys are sent. Return must wait for it, or
    // it would go to the editor as a line break.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!popup->isOpen());
    EXPECT_EQ(editor->text(), QStringLiteral("env.host"));
}

TEST_F(WebSocketNodePropertiesTest, ThePanesFoldAndTheDividerIsRememberedPerNode)
{
    QToolButton *expand = panel->editorController()->toolbar()->expandButton();
    ASSERT_TRUE(expand && expand->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(panel->gridController()->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(panel->gridController()->isVisible());
    // The second pane cannot be folded by dragging, so the editor stays reachable; the first one
    // can, as the drag below shows.
    EXPECT_FALSE(panel->split()->isCollapsible(1));

    // Dragging the divider to the top folds the options of this node only.
    dragSplit(panel->split(), -400);
    // QSplitter reports a collapsed pane with size 0.
    ASSERT_EQ(panel->split()->sizes().first(), 0);
    // The old panel is destroyed before the new one is built, so the folded state must come from
    // what was remembered and not from a living widget. `panel` dangles until it is assigned
    // again.
    shown.reset();
    shown = showPanelFor(node, project);
    panel = dynamic_cast<WebSocketNodeProperties *>(shown.get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->split()->sizes().first(), 0);
    grabToScreens(panel, QStringLiteral("websocket-node-panel-options-folded"));
    auto other = Node::make<WebSocketNode>();
    project->insert(other);
    auto otherPanel = showPanelFor(other, project);
    EXPECT_GT(dynamic_cast<WebSocketNodeProperties *>(otherPanel.get())->split()->sizes().first(),
              0);
}

TEST_F(WebSocketNodePropertiesTest, TheEditorFollowsTheThemesAndTheWrappedLineIndent)
{
    const auto settings = GlobalSettings::shared().options();
    const bool was = settings->boolValue(globaloptions::kIndentWrappedLines);
    // The opposite value comes first and the original last, so the loop changes the setting both
    // times and leaves it as it was found.
    for (const bool on : {!was, was}) {
        settings->setBool(on, globaloptions::kIndentWrappedLines);
        emit Notifications::shared().globalSettingChanged(globaloptions::kIndentWrappedLines);
        EXPECT_EQ(panel->editorController()->editorManager()->shouldIndent(), on);
    }

    const auto toolbarBackground = [&] {
        return panel->editorController()->toolbar()->palette().color(QPalette::Window);
    };
    const QColor before = toolbarBackground();
    const EditorTheme chosen = EditorTheme::vaporWaveEditorTheme();
    const std::optional<QString> stored = settings->stringValue(globaloptions::kEditorTheme);
    // If the two colours were equal, the checks below would pass without a repaint.
    ASSERT_NE(before, chosen.backgroundColor());
    const auto restore = [&] {
        settings->setString(stored.value_or(QString()), globaloptions::kEditorTheme);
    };
    // Each of the three notices repaints the editor's toolbar in the theme now in force.
    const QList<std::pair<const char *, std::function<void()>>> notices{
        {"editor theme setting",
         [] { emit Notifications::shared().globalSettingChanged(globaloptions::kEditorTheme); }},
        {"interface theme", [] { emit Notifications::shared().interfaceThemeChanged(); }},
        {"desktop appearance", [] { emit DesktopAppearance::shared().changed(); }},
    };
    for (const auto &[name, notify] : notices) {
        SCOPED_TRACE(name);
        settings->setString(chosen.themeName(), globaloptions::kEditorTheme);
        notify();
        EXPECT_EQ(toolbarBackground(), chosen.backgroundColor());
        // Going back within each round makes every notice prove itself in both directions;
        // otherwise the second and third would find the toolbar already in the chosen colour.
        restore();
        notify();
        EXPECT_EQ(toolbarBackground(), before);
    }
    restore();
}
