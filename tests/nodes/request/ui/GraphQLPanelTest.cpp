/*
 * Drives the GraphQL node's panel with synthetic keys and clicks, then checks both the widgets and
 * the values stored in the node. The fixture puts a fresh node into a fresh project for each test;
 * a panel is then shown for it, and two tests link a Document node to its schema input. Edits
 * travel from an editor or control through the panel into the node's property, with documentEdited
 * counted along the way, while schema changes reach the panel through the shared Notifications
 * object. Node kinds, panels and the completion popup are registered once for the suite, before
 * any node or panel is made.
 */
#include "tests/support/QtTry.h"

#include "PanelTestSupport.h"

#include "tests/support/ScreenGrab.h"

#include "editor/GraphQLAutoCompleteDataSource.h"
#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/EditorFindBar.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Link.h"
#include "graph/NodeFactory.h"
#include "graph/Notifications.h"
#include "graph/TypedProperties.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/request/GraphQLNode.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/ui/GraphQLNodeProperties.h"
#include "nodes/request/ui/GraphQLSchemaInspector.h"
#include "nodes/request/ui/RequestPanels.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Holds the project, the GraphQL node under test, the linked schema source if there is one, and
// the panel on show. Helpers that use ASSERT return only from themselves, so a test goes on after
// a failure inside one of them.
class GraphQLPanelTest : public ::testing::Test
{
protected:
    // Registration comes before the first SetUp because that already asks NodeFactory for a
    // GraphQL node. Data node kinds are needed for the Document node that linkSchema makes.
    static void SetUpTestSuite()
    {
        registerRequestNodeKinds();
        registerDataNodeKinds();
        registerRequestPanels();
        CompletionPopup::install();
    }
    // The completer factory is static and would outlive this suite, so it is emptied for editors
    // made by later suites in the same process.
    static void TearDownTestSuite() { EditorView::setCompleterFactory({}); }
    // A fatal failure here makes GoogleTest skip the test body, so tests can use node without
    // checking it again.
    void SetUp() override
    {
        node = std::dynamic_pointer_cast<GraphQLNode>(NodeFactory::makeNode(NodeType::GraphQL));
        ASSERT_TRUE(node);
        project->insert(node);
    }
    // The schema window is reached through a static function and not owned by the fixture, so one
    // left open would be found by the next test. TearDown runs before the fixture's members are
    // destroyed, so the panel still exists while the window closes.
    void TearDown() override
    {
        if (QWidget *window = GraphQLNodeProperties::schemaWindow())
            window->close();
    }
    void show() { panel = showPanelFor(node, project, QSize(560, 720)); }
    // Gives null when no panel is shown or it is of another type. The first test asserts on it;
    // the others dereference it directly.
    GraphQLNodeProperties *graphQL() const
    {
        return dynamic_cast<GraphQLNodeProperties *>(panel.get());
    }
    // Adds a Document node holding the schema and wires it to the node's schema input. A second
    // call makes another source and points the source member at it, while the project keeps the
    // earlier node and its link unless the caller removes them.
    void linkSchema(const Document &schema)
    {
        source = std::dynamic_pointer_cast<DocumentNode>(NodeFactory::makeNode(NodeType::Document));
        ASSERT_TRUE(source);
        // The wrapper is copied, changed and set back as a whole, so its other settings keep their
        // defaults.
        DocumentPropertyWrapper stored = source->documentProperty()->value();
        stored.document = schema;
        source->documentProperty()->setValue(stored);
        project->insert(source);
        // Finds a port by type and direction. The loop does not stop at a hit, so the last match
        // wins, and no match gives null.
        const auto port = [](const Node &of, PortType type, PortDirection direction) {
            std::shared_ptr<Port> found;
            for (const auto &candidate : of.ports()) {
                if (candidate->portType() == type && candidate->direction() == direction)
                    found = candidate;
            }
            return found;
        };
        // The link runs from the source's output to the node's input, and both nodes are in the
        // project by now.
        project->appendLink(Link::make(port(*source, PortType::Document, PortDirection::output),
                                       port(*node, PortType::Schema, PortDirection::input))
                                .value());
        // The panel is told only after node and link are both in place, so it sees the finished
        // graph when it reacts.
        emit Notifications::shared().projectUpdated(project);
    }

    // Members are destroyed in reverse order, so the panel goes first, while the nodes and the
    // project it was inspecting are still held.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<GraphQLNode> node;
    std::shared_ptr<DocumentNode> source;
    std::unique_ptr<InspectableController> panel;
};

} // namespace

// Follows the number of documentEdited signals through the test: it must rise once for each stored
// change and stay put when a commit finds nothing new.
TEST_F(GraphQLPanelTest, OperationNameAtOnceEditorsOnceTypingPauses)
{
    show();
    ASSERT_TRUE(graphQL());
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    auto *operation =
        panel->findChild<QLineEdit *>(QStringLiteral("graphqlnode.options.operationName"));
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->placeholderText(), QStringLiteral("Optional"));
    operation->setFocus();
    QTest::keyClicks(operation, QStringLiteral("Login"));
    // Read straight after the last key without waiting, which is what proves that the name skips
    // the typing pause.
    EXPECT_EQ(node->graphQLProperty()->value().options->stringValue(
                  QStringLiteral("graphqlnode.options.operationName")),
              QStringLiteral("Login"));
    // How many signals five key presses give is left open; the count only serves as the base for
    // the next check.
    const int afterName = int(edited.count());
    EXPECT_GT(afterName, 0);

    // Nothing edited, nothing written.
    panel->commitEdits();
    EXPECT_EQ(edited.count(), afterName);

    EditorView *query = graphQL()->queryEditorController()->textView();
    query->setFocus();
    QTest::keyClicks(query, QStringLiteral("{ me }"));
    // This holds only while the pause has not run out, so nothing slow or waiting may come between
    // the typing and this line.
    EXPECT_EQ(node->graphQLProperty()->value().queryHolder.query.body, QString())
        << "stored once typing pauses, not at every key";
    EditorView *variables = graphQL()->variableEditorController()->textView();
    variables->setFocus();
    // The JSON is left unfinished on purpose: the text is stored whether or not it parses.
    QTest::keyClicks(variables, QStringLiteral("{\"a\": 1"));
    // What Run does first: what both editors hold is stored without waiting for the pause.
    const int beforeCommit = int(edited.count());
    panel->commitEdits();
    const GraphQLQuery stored = node->graphQLProperty()->value().queryHolder;
    // Only the beginning is compared, so text the editor may add after the typed characters does
    // not matter.
    EXPECT_TRUE(stored.query.body.startsWith(QStringLiteral("{ me }")));
    EXPECT_EQ(stored.query.language, DocumentLang::GraphQL);
    EXPECT_TRUE(stored.variables.body.startsWith(QStringLiteral("{\"a\": 1")));
    // Two texts were pending, the query and the variables, and each is reported once.
    EXPECT_EQ(edited.count(), beforeCommit + 2);

    // Typing that pauses is stored and reported without a commit, once: a commit after it finds
    // nothing left to store.
    query->setFocus();
    // Moves the cursor to the end of the text first, since the check below looks for the typed
    // comment at the very end.
    QTest::keyClick(query, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(query, QStringLiteral(" # paused"));
    // Waits for the pause to run out by itself; the third signal after the base comes from here.
    QTRY_VERIFY(node->graphQLProperty()->value().queryHolder.query.body.endsWith(
        QStringLiteral("# paused")));
    EXPECT_EQ(edited.count(), beforeCommit + 3);
    panel->commitEdits();
    EXPECT_EQ(edited.count(), beforeCommit + 3);

    // A flag chosen in a toolbar is stored at once.
    ManagedEditorToolbar *toolbar = graphQL()->variableEditorController()->toolbar();
    // Taken from the earlier copy of the stored query, so the expected value is the opposite of
    // the flag before the click, whatever the default is.
    const bool wrapped = OptionFlag::has(stored.variables.flags, OptionFlag::wrap);
    QTest::mouseClick(toolbar->flagButton(), Qt::LeftButton);
    QWidget *popover = toolbar->flagPopover();
    ASSERT_TRUE(popover);
    auto *wrap = popover->findChild<QCheckBox *>(QStringLiteral("wrapCheck"));
    ASSERT_TRUE(wrap && wrap->isVisible());
    // Clicks near the left edge, where the box is drawn. The middle of a check box stretched wider
    // than its label could miss the part that reacts.
    QTest::mouseClick(wrap, Qt::LeftButton, {}, QPoint(6, wrap->height() / 2));
    EXPECT_EQ(OptionFlag::has(node->graphQLProperty()->value().queryHolder.variables.flags,
                              OptionFlag::wrap),
              !wrapped);
    // The fourth signal after the base: two from the commit, one from the pause and one from this
    // flag.
    EXPECT_EQ(edited.count(), beforeCommit + 4);

    // The QUERY editor's expand button hides the options pane and shows it again.
    QToolButton *expand = graphQL()->queryEditorController()->toolbar()->expandButton();
    // Only the QUERY toolbar offers the button, since one button folds the pane for the whole
    // panel.
    EXPECT_FALSE(graphQL()->variableEditorController()->toolbar()->expandButton()->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(graphQL()->gridController()->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(graphQL()->gridController()->isVisible());
    grabToScreens(panel.get(), QStringLiteral("graphql-panel"));
}

// Layout has to outlive the panel, because selecting a node builds a new one. The test switches
// between two nodes and compares splitter sizes before and after.
TEST_F(GraphQLPanelTest, EachNodeKeepsItsDividerAndFoldedOptionsPane)
{
    // Looks the splitter up on each call, since the panel it belongs to is replaced by every
    // selection.
    const auto split = [this] { return panel->findChild<QSplitter *>(QStringLiteral("split")); };
    const auto expand = [this] {
        QTest::mouseClick(graphQL()->queryEditorController()->toolbar()->expandButton(),
                          Qt::LeftButton);
    };
    // This node's layout is never touched, so it shows what a node without remembered changes
    // gets.
    const auto other =
        std::dynamic_pointer_cast<GraphQLNode>(NodeFactory::makeNode(NodeType::GraphQL));
    ASSERT_TRUE(other);
    project->insert(other);
    // As the inspector shows a panel; the node section is folded away with the options pane.
    const auto select = [&](const std::shared_ptr<GraphQLNode> &shown) {
        // Assigning the new panel destroys the previous one, so whatever is restored later cannot
        // come from its widgets.
        panel = PanelRegistry::propertiesPanel(NodeType::GraphQL);
        panel->resize(560, 720);
        panel->show();
        panel->inspect(shown, project);
        // Laid out: a folded pane has given up its room.
        QTRY_VERIFY(split()->sizes().at(2) > 0 &&
                    (!graphQL()->gridController()->isHidden() || split()->sizes().at(0) == 0));
    };

    select(node);
    ASSERT_TRUE(split());
    // Sizes are listed from the top: 0 is the options pane, 1 the QUERY editor and 2 the VARIABLES
    // editor.
    const QList<int> given = split()->sizes();
    // The user drags the divider between QUERY and VARIABLES down, then folds the options away.
    QSplitterHandle *handle = split()->handle(2);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, 120));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, 120));
    const QList<int> dragged = split()->sizes();
    ASSERT_GT(dragged[1], given[1]) << "the QUERY editor grows";
    expand();
    // Checks isHidden and not isVisible, so the answer is about the pane's own state and not about
    // whether its parents are on screen.
    ASSERT_TRUE(graphQL()->gridController()->isHidden());
    QTRY_COMPARE(split()->sizes().at(0), 0);
    const QList<int> folded = split()->sizes();

    // Each selection makes a new panel, as the inspector does.
    select(other);
    EXPECT_FALSE(graphQL()->gridController()->isHidden()) << "another node keeps its own panes";
    // Exact sizes can be compared because select gives every panel the same 560 by 720.
    EXPECT_EQ(split()->sizes(), given);
    select(node);
    EXPECT_TRUE(graphQL()->gridController()->isHidden());
    EXPECT_EQ(split()->sizes(), folded);
    grabToScreens(panel.get(), QStringLiteral("graphql-panel-folded"));

    // Unfolding is remembered too, with the divider where the user left it.
    expand();
    select(other);
    select(node);
    EXPECT_FALSE(graphQL()->gridController()->isHidden());
    // The sizes match those after the drag, not the folded ones: folding must not overwrite the
    // divider position it returns to.
    EXPECT_EQ(split()->sizes(), dragged);
}

// Takes the button from hidden through shown, hidden by a disabled source and shown again, then
// checks that pressing it twice leaves one window.
TEST_F(GraphQLPanelTest, SchemaButtonFollowsTheSchemaLinkAndOpensOneInspector)
{
    show();
    QPushButton *schemaButton = graphQL()->showSchemaButton();
    EXPECT_FALSE(schemaButton->isVisible());

    // A minimal introspection reply with one type and one field. The inspector must turn it into
    // schema text, so the me field of type String becomes the line "me: String" inside type Query.
    const QByteArray introspection =
        R"({"data": {"__schema": {"queryType": {"name": "Query"}, "types": [
           {"kind": "OBJECT", "name": "Query", "fields": [{"name": "me", "args": [],
            "type": {"kind": "SCALAR", "name": "String"}}]}]}}})";
    linkSchema(
        Document(DocumentLang::JSON, QString::fromUtf8(introspection), StringEncoding::utf8));
    // Checked without waiting, so the panel has to update the button while projectUpdated is being
    // emitted.
    EXPECT_TRUE(schemaButton->isVisible());

    // A disabled source is no schema.
    source->property<BooleanProperty>(QStringLiteral("node.enabled"))->setValue(false);
    // Setting the property is followed by this signal, which stands for the canvas announcing the
    // change; the button is read only afterwards.
    emit Notifications::shared().enableStateChanged();
    EXPECT_FALSE(schemaButton->isVisible());
    source->property<BooleanProperty>(QStringLiteral("node.enabled"))->setValue(true);
    emit Notifications::shared().enableStateChanged();
    ASSERT_TRUE(schemaButton->isVisible());

    QTest::mouseClick(schemaButton, Qt::LeftButton);
    // The window may appear only after events have run, so the test waits for it before using the
    // pointer.
    QTRY_VERIFY(GraphQLNodeProperties::schemaWindow());
    QWidget *window = GraphQLNodeProperties::schemaWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ulvo - GraphQL schema"));
    auto *inspector = window->findChild<GraphQLSchemaInspector *>();
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(
        inspector->textView()->text().contains(QStringLiteral("type Query {\n  me: String\n}")));
    EXPECT_TRUE(inspector->textView()->isReadOnly());

    // A second press brings the same window forward.
    QTest::mouseClick(schemaButton, Qt::LeftButton);
    // Comparing pointers shows that the window was reused and not closed and rebuilt.
    EXPECT_EQ(GraphQLNodeProperties::schemaWindow(), window);

    // Wrapping starts on; find opens the bar 32 points high.
    EXPECT_TRUE(inspector->wrapping());
    EXPECT_EQ(inspector->textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QTest::mouseClick(inspector->wrapButton(), Qt::LeftButton);
    EXPECT_FALSE(inspector->wrapping());
    EXPECT_EQ(inspector->textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QTest::mouseClick(inspector->findButton(), Qt::LeftButton);
    QTRY_VERIFY(inspector->findBar()->isVisible());
    EXPECT_EQ(inspector->findBar()->height(), 32);
    QTest::keyClicks(inspector->findBar()->field(), QStringLiteral("me"));
    // Typing in the find field alone selects a match in the text; no Return is needed.
    EXPECT_EQ(inspector->textView()->textCursor().selectedText(), QStringLiteral("me"));
    grabToScreens(window, QStringLiteral("graphql-schema-inspector"));

    // Another selection hides the panel, which closes the window.
    panel->hide();
    QTRY_VERIFY(!GraphQLNodeProperties::schemaWindow());
}

// Reading a schema takes time, so the test waits for schemaCompletionChanged, once for a good
// schema and once for a broken one.
TEST_F(GraphQLPanelTest, QueryEditorCompletesFromTheLinkedSchema)
{
    show();
    // The spy is set up before the schema is linked, so that no signal can be missed.
    QSignalSpy read(graphQL(), &GraphQLNodeProperties::schemaCompletionChanged);
    linkSchema(Document(DocumentLang::GraphQL,
                        QStringLiteral("type Query { user: User, users: [User] }\n"
                                       "type User { id: ID, name: String }"),
                        StringEncoding::utf8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.count() > 0; }, 20000));
    // The signal is also sent when reading fails, so the source itself is checked as well.
    ASSERT_TRUE(graphQL()->schemaCompletionSource());

    EditorView *query = graphQL()->queryEditorController()->textView();
    query->setFocus();
    QTest::keyClicks(query, QStringLiteral("{ us"));
    // The cast works because CompletionPopup::install ran before this editor was made.
    auto *popup = dynamic_cast<CompletionPopup *>(query->completer());
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
    QStringList offered;
    for (const auto &row : popup->window()->controller()->entries())
        offered << row.entry.value;
    // Both fields of Query start with "us" and come in this order; id and name belong to User and
    // are not offered at this level.
    EXPECT_EQ(offered, (QStringList{"user", "users"}));
    grabToScreens(popup->window(), QStringLiteral("graphql-query-completion"));

    // The variables editor completes variables only.
    EXPECT_EQ(graphQL()->variableEditorController()->textView()->autoCompleteDataSources().size(),
              graphQL()->completionSources().size());

    // A schema the completer cannot read is reported in the query editor.
    read.clear();
    // Drops the link to the first schema, so the broken one is the only schema linked to the node.
    project->setLinks({});
    linkSchema(
        Document(DocumentLang::GraphQL, QStringLiteral("type Query {"), StringEncoding::utf8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.count() > 0; }, 20000));
    // A failed read must also drop the earlier source, or the editor would go on completing from a
    // schema no longer linked.
    EXPECT_FALSE(graphQL()->schemaCompletionSource());
    EXPECT_TRUE(graphQL()->queryEditorController()->findChild<QLabel *>(QStringLiteral("notice")));
}
