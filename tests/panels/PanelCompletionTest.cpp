/*
 * A small project, one node linked into another plus one variable, supplies the completion sources
 * for a panel with a field and an editor. The first test types `{{` into each and compares the
 * rows of the popup with the variable and the linked node's output, including for a field added
 * after the sources were set. The second destroys the project while the panel lives on, and checks
 * that the sources remain but hold no node. The popup factory has to be installed before any of
 * this, which the fixture does for the whole suite.
 */
#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/FieldEditorView.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "panels/InspectableController.h"
#include "panels/UlvoTextField.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

class AuxTarget : public Node
{
public:
    explicit AuxTarget(Token token) : Node(token)
    {
        // This input accepts the message type that CollectionSource sends out, which is what lets
        // the graph below link the two.
        addPort(PortType::Aux, {PortMessageType::Collection}, PortDirection::input, 8);
    }
    NodeType nodeType() const override { return NodeType::Request; }
};

class CollectionSource : public Node
{
public:
    explicit CollectionSource(Token token) : Node(token)
    {
        addPort(PortType::Collection, {PortMessageType::Collection}, PortDirection::output, 8);
    }
    NodeType nodeType() const override { return NodeType::Collection; }
};

// A panel with a variable field and an editor, as node panels have.
class FieldsPanel : public InspectableController
{
public:
    FieldsPanel()
    {
        field = new UlvoTextField(QStringLiteral("example.options.url"), true,
                                  UlvoTextFieldAppearance::regular, {OptionFlag::variable});
        editor = EditorView::makeCodeEditorView();
        layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(editor);
        resize(360, 240);
    }
    // The panel fills itself in its constructor, so inspecting a node has nothing to do; the tests
    // hand over the completion sources directly.
    void inspect(const std::shared_ptr<Inspectable> &, const std::shared_ptr<Project> &) override {}

    UlvoTextField *field = nullptr;
    EditorView *editor = nullptr;
    QVBoxLayout *layout = nullptr;
};

struct Graph
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<AuxTarget> target = Node::make<AuxTarget>();
    std::shared_ptr<CollectionSource> collection = Node::make<CollectionSource>();

    Graph()
    {
        project->insert(target);
        project->insert(collection);
        // Both nodes are in the project before the link is added. Each has a single port, so the
        // first one is the right one, and taking the value requires that the link could be made.
        project->appendLink(
            Link::make(collection->ports().first(), target->ports().first()).value());
        QvCollection variables;
        // Of these texts only the name shows up in the expected rows, where `host` is offered as
        // `env.host`.
        variables.elements = {std::make_shared<QvCollectionElement>(
            QStringLiteral("host"), QStringLiteral("h"), QStringLiteral("The server"))};
        variables.elements.first()->setFlags({OptionFlag::enabled});
        project->configurations().first()->setVariables(variables);
    }
};

QStringList offered(EditorView *editor)
{
    // A missing completer and one of another type both give null here. That is recorded as a
    // failure, and the empty list returned then makes the caller's comparison fail instead of
    // crashing.
    auto *popup = dynamic_cast<CompletionPopup *>(editor->completer());
    EXPECT_TRUE(popup);
    // The popup may open some time after the keys, so this waits for up to three seconds before
    // giving up.
    if (!popup || !QTest::qWaitFor([&] { return popup->isOpen(); }, 3000))
        return {};
    QStringList values;
    for (const auto &row : popup->window()->controller()->entries())
        values << row.entry.value;
    return values;
}

struct PanelCompletion : testing::Test
{
    // The factory is shared by all editor views in the process. It is set once for the suite and
    // emptied afterwards, so that later suites do not get the popup.
    static void SetUpTestSuite() { CompletionPopup::install(); }
    static void TearDownTestSuite() { EditorView::setCompleterFactory({}); }
};

} // namespace

TEST_F(PanelCompletion, FieldsAndEditorsCompleteFromTheNodesVariables)
{
    Graph graph;
    FieldsPanel panel;
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.setCompletionSources(
        InspectableController::nodeCompletionSources(*graph.target, *graph.project));
    // The order counts too: the variable comes first, then the linked node's output, written as
    // the node's id followed by its port.
    const QStringList expected = {QStringLiteral("env.host"),
                                  graph.collection->id() + QStringLiteral(".Collection")};

    QTest::mouseClick(panel.field, Qt::LeftButton, {}, QPoint(10, panel.field->height() / 2));
    FieldEditorView *fieldEditor = panel.field->fieldEditor();
    ASSERT_TRUE(fieldEditor);
    QTest::keyClicks(fieldEditor, QStringLiteral("{{"));
    EXPECT_EQ(offered(fieldEditor), expected);

    panel.editor->setFocus();
    QTest::keyClicks(panel.editor, QStringLiteral("{{"));
    EXPECT_EQ(offered(panel.editor), expected);

    // A field the panel builds later completes from the panel too.
    auto *late = new UlvoTextField(QStringLiteral("example.options.late"), true,
                                   UlvoTextFieldAppearance::regular, {OptionFlag::variable});
    // The sources are not set again after this, so the panel itself must pass them on to a field
    // that joins its layout later.
    panel.layout->addWidget(late);
    QTRY_VERIFY(late->isVisible());
    QTest::mouseClick(late, Qt::LeftButton, {}, QPoint(10, late->height() / 2));
    ASSERT_TRUE(late->fieldEditor());
    QTest::keyClicks(late->fieldEditor(), QStringLiteral("{{"));
    EXPECT_EQ(offered(late->fieldEditor()), expected);
}

TEST_F(PanelCompletion, SourcesKeepNoNodeAlive)
{
    FieldsPanel panel;
    // Weak pointers watch the nodes without keeping them alive, so they show whether anything else
    // does.
    std::weak_ptr<Node> target;
    std::weak_ptr<Node> collection;
    {
        // The graph's own pointers end with this scope while the panel goes on, so a node that
        // survived would have to be held through the panel's sources.
        Graph graph;
        target = graph.target;
        collection = graph.collection;
        panel.setCompletionSources(
            InspectableController::nodeCompletionSources(*graph.target, *graph.project));
    }
    // The sources must still be there: had the panel dropped them, the nodes would be gone for a
    // reason that proves nothing.
    EXPECT_EQ(panel.editor->autoCompleteDataSources().size(), 2);
    EXPECT_TRUE(target.expired());
    EXPECT_TRUE(collection.expired());
}
