// The canvas with the application's own node kinds: the bundled examples and snippets as they
// open, a Request node whose URL is typed in its panel beside another node, and the port help
// panel on ports that carry different things.

#include "tests/support/QtTry.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasHost.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "canvas/NoteNodeView.h"
#include "canvas/PortHelperViewV2.h"
#include "canvas/RequestNodeView.h"
#include "documents/UlvoDocumentFormat.h"
#include "editor/ui/AutoHeightEditorView.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/PathNode.h"
#include "nodes/request/AuthNode.h"
#include "nodes/request/GraphQLNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/ui/RequestPanels.h"
#include "nodes/transform/EncoderNode.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/LabelNode.h"
#include "nodes/transform/OutNode.h"
#include "nodes/transform/RegexNode.h"
#include "nodes/transform/ScriptNode.h"
#include "tests/panels/ShowPanel.h"
#include "tests/support/ScreenGrab.h"
#include "transfer/ClientNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ulvo;
using ulvo::test::grabToScreens;

namespace {

// Runs real projects through a shown MainController and checks what NodeCanvas lays out: that node
// frames stay clear of each other, that notes name what a request needs, and that the port help
// panel explains a refused link. SetUp registers the node kinds first, because makeProject and
// makeNode build nodes through that registration. open() then builds the controller over a
// project, the shared host and the undo stack, and canvas(), viewport() and at() work only after
// it. Tests read the node views or send mouse events to the viewport, then compare the canvas with
// the project.
class SnippetsHost : public CanvasHost
{
public:
    QString snippetsFolder() const override { return folder.path(); }
    // Deleted with its contents when the host goes, so each test starts with an empty snippets
    // folder.
    QTemporaryDir folder;
};

// Every pair of node views whose frames overlap, by node kind and id.
QStringList overlaps(const NodeCanvas &canvas)
{
    // Stays empty when nothing overlaps, so tests compare it with an empty QStringList and a
    // failure prints the offending pairs.
    QStringList found;
    const QList<NodeView *> &views = canvas.nodes();
    for (qsizetype i = 0; i < views.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares a view with itself: three
        // views give 0-1, 0-2 and 1-2.
        for (qsizetype j = i + 1; j < views.size(); ++j) {
            // Rectangles that only share an edge do not intersect, so a node that stops exactly at
            // its neighbour's edge is not reported.
            if (views[i]->frame().intersects(views[j]->frame())) {
                const auto name = [](const NodeView *view) {
                    const auto node = view->node();
                    // A view without a node is still listed, by its id alone.
                    return (node ? nodeTypeName(node->nodeType()) : QString()) + QLatin1Char(' ') +
                           view->nodeId();
                };
                found.append(name(views[i]) + QStringLiteral(" over ") + name(views[j]));
            }
        }
    }
    return found;
}

bool hasKind(const Project &project, NodeType type)
{
    // The list is kept in a local so that both iterators below come from the same container.
    const auto nodes = project.nodes();
    return std::any_of(nodes.cbegin(), nodes.cend(),
                       [&](const auto &node) { return node->nodeType() == type; });
}

// The text of the project's notes, one after the other.
QString notes(const NodeCanvas &canvas)
{
    QString text;
    for (NodeView *view : canvas.nodes()) {
        // The cast picks out the note views. The line break after each text keeps a searched word
        // from matching across the end of one note and the start of the next, and a canvas without
        // notes gives an empty string.
        if (auto *note = dynamic_cast<NoteNodeView *>(view))
            text += note->text() + QLatin1Char('\n');
    }
    return text;
}

class BundledLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application's own kinds of what the bundled files hold, over the stand-ins the
        // other suites of this program register (so again for every test), and the request
        // family's panels and display of Request nodes.
        registerKind<RequestNode>(NodeType::Request);
        registerKind<AuthNode>(NodeType::Auth);
        registerKind<GraphQLNode>(NodeType::GraphQL);
        registerKind<CollectionNode>(NodeType::Collection);
        registerKind<DocumentNode>(NodeType::Document);
        registerKind<PathNode>(NodeType::Path);
        registerKind<EncoderNode>(NodeType::Encoder);
        registerKind<GeneratorNode>(NodeType::Generator);
        registerKind<HashNode>(NodeType::Hash);
        // The kind registered for Print is OutNode; the enumerator and the class have different
        // names.
        registerKind<OutNode>(NodeType::Print);
        registerKind<ScriptNode>(NodeType::Script);
        registerKind<LabelNode>(NodeType::Label);
        registerKind<RegexNode>(NodeType::Regex);
        ClientNode::registerKind();
        registerRequestPanels();
    }

    // The maker captures nothing, so the factory can keep it after the fixture is gone.
    template <typename Kind> static void registerKind(NodeType type)
    {
        NodeFactory::registerKind(type, [] { return Node::make<Kind>(); });
    }

    // Replaces the controller. make_unique finishes the new one before the old one is destroyed,
    // so the loops below reset it first and two controllers never share the host and the undo
    // stack. A failed ASSERT in here leaves only open(), not the test that called it.
    void open(const std::shared_ptr<Project> &project, QSize size = QSize(1100, 760))
    {
        controller = std::make_unique<MainController>(project, host, &undo);
        controller->resize(size);
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
        controller->activateWindow();
    }

    NodeCanvas *canvas() const { return controller->canvas(); }
    // Mouse events have to go to the scroller's viewport, and at() turns canvas points into its
    // coordinates. That mapping follows the current scroll position and zoom, so a point is mapped
    // when it is needed.
    QWidget *viewport() const { return controller->scroller()->viewport(); }
    QPoint at(const QPointF &point) const { return controller->scroller()->mapFromScene(point); }
    // Searches the inlets, then the outlets, and returns the first port with this type and
    // direction, in canvas coordinates. Port frames are relative to their node, hence the added
    // frame origin.
    QPointF portCentre(NodeView *view, PortType type, PortDirection direction) const
    {
        // The braces hold pointers, so neither list is copied.
        for (const auto &list : {&view->inlets(), &view->outlets()}) {
            for (const auto &port : *list) {
                const auto model = port->port();
                if (model && model->portType() == type && model->direction() == direction)
                    return view->frameOrigin() + port->frame()->center();
            }
        }
        // An ASSERT cannot be used in a function that returns a value, so this records the failure
        // and the caller goes on with the point (0, 0).
        ADD_FAILURE() << "no such port";
        return {};
    }
    void add(NodeType type, const QPointF &origin)
    {
        // The origin is set before the insert, so the project receives the node already in place.
        auto node = NodeFactory::makeNode(type);
        node->setCanvasOrigin(origin);
        project->insert(node);
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    SnippetsHost host;
    QUndoStack undo;
    // Declared last and so destroyed first, while the project, host and undo stack it was given
    // still exist.
    std::unique_ptr<MainController> controller;
};

} // namespace

TEST_F(BundledLayoutTest, EveryBundledExampleOpensWithNothingOverlappingAndSaysWhatItNeeds)
{
    const QDir folder(QStringLiteral(ULVO_RESOURCES_DIR "/examples"));
    const QStringList files = folder.entryList({QStringLiteral("*.ulvo")}, QDir::Files);
    // Without a minimum, a missing or empty folder would let the loop run zero times and the test
    // pass.
    ASSERT_GE(files.size(), 7);
    for (const QString &file : files) {
        // Adds the file name to each failure reported in this pass of the loop.
        SCOPED_TRACE(file.toStdString());
        QFile stored(folder.filePath(file));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        auto container = UlvoDocumentFormat::decodeContainer(stored.readAll(), std::nullopt);
        ASSERT_TRUE(container) << "every example stays a valid project file";
        ASSERT_TRUE(container.value().data);
        const auto example = makeProject(*container.value().data);
        ASSERT_TRUE(example);
        open(example);

        EXPECT_GE(canvas()->nodes().size(), 3);
        EXPECT_EQ(canvas()->links().size(), example->links().size()) << "every link is drawn";
        EXPECT_EQ(overlaps(*canvas()), QStringList());
        for (NodeView *view : canvas()->nodes()) {
            // Every node keeps at least 10 units from the left and top edges of the canvas.
            EXPECT_GE(view->frameOrigin().x(), 10);
            EXPECT_GE(view->frameOrigin().y(), 10);
        }
        // What sends a request says on its canvas what to start or set before Run.
        if (hasKind(*example, NodeType::Client)) {
            const QString text = notes(*canvas());
            EXPECT_TRUE(text.contains(QStringLiteral("echo_server.py"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("baseUrl"))) << text.toStdString();
        }
        grabToScreens(controller.get(), QStringLiteral("example-") + QFileInfo(file).baseName());
        // The controller goes while its project is still alive and before the next example is
        // opened.
        controller.reset();
    }
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("echo_server.py"))))
        << "the server the notes name ships beside the examples";
}

TEST_F(BundledLayoutTest, EveryBundledSnippetInsertsWithNothingOverlapping)
{
    const QDir bundled(QStringLiteral(ULVO_RESOURCES_DIR "/snippets"));
    const QStringList files = bundled.entryList({QStringLiteral("*.snp")}, QDir::Files);
    ASSERT_GE(files.size(), 4);
    // The host names its temporary folder as the snippets folder, so the test inserts copies and
    // leaves the bundled files alone.
    for (const QString &file : files)
        ASSERT_TRUE(QFile::copy(bundled.filePath(file), host.folder.filePath(file)));

    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        // A fresh project for each snippet; otherwise the nodes of the previous one would still
        // lie on the canvas and count as overlaps.
        project = std::make_shared<Project>();
        // A node already where the snippet is dropped.
        add(NodeType::Hash, QPointF(60, 60));
        open(project);
        // Dropped on the very point where the Hash node sits, so the check below passes only if
        // the snippet is placed clear of it.
        const QList<Selectable *> views =
            controller->editing().insertSnippet(host.folder.filePath(file), QPointF(60, 60));
        ASSERT_FALSE(views.isEmpty());
        EXPECT_EQ(overlaps(*canvas()), QStringList());
        // The insertion changes the project itself, so this looks at the snippet's own nodes.
        if (hasKind(*project, NodeType::Request)) {
            const QString text = notes(*canvas());
            EXPECT_TRUE(text.contains(QStringLiteral("baseUrl"))) << text.toStdString();
        }
        grabToScreens(controller.get(), QStringLiteral("snippet-") + QFileInfo(file).baseName());
        controller.reset();
    }
}

// A Request node grows with the URL typed into its panel, but only up to the node beside it;
// moved away from that node with the mouse it takes the room its URL wants.
TEST_F(BundledLayoutTest, ATypedUrlWidensTheRequestNodeOnlyUpToItsNeighbour)
{
    auto request = NodeFactory::makeNode(NodeType::Request);
    // Fixed ids let the test find the two views once the canvas is open.
    request->setId(QStringLiteral("req001"));
    request->setCanvasOrigin({38, 38});
    project->insert(request);
    auto client = NodeFactory::makeNode(NodeType::Client);
    client->setId(QStringLiteral("cli001"));
    // The origins are 300 - 38 = 262 units apart, and that is all the width the request can take
    // here.
    client->setCanvasOrigin({300, 38});
    project->insert(client);
    open(project);
    NodeView *requestView = canvas()->nodeView(QStringLiteral("req001"));
    NodeView *clientView = canvas()->nodeView(QStringLiteral("cli001"));

    // The panel edits the same node object the canvas shows, so typed text reaches the label
    // without a reload.
    auto panel = test::showPanelFor(request, project);
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    ASSERT_TRUE(editor);
    editor->setFocus();
    const QString url = QStringLiteral("https://api.example.org/v2/accounts/12345/statements");
    QTest::keyClicks(editor, url);
    // The label holds the whole URL even while the frame is too narrow for it.
    EXPECT_EQ(requestView->labelText(), url);
    EXPECT_EQ(overlaps(*canvas()), QStringList()) << "the request stops before the client";
    // Equal edges show that the request used all the room there was, not merely that it stayed
    // clear.
    EXPECT_EQ(requestView->frame().right(), clientView->frame().left());
    grabToScreens(controller.get(), QStringLiteral("canvas-request-beside-client"));

    // The client dragged well below: the request takes the width its URL asks for.
    const auto dragClient = [&](double dy) {
        // The grip is taken from the current frame at each call, so the second drag starts where
        // the first one ended.
        const QPointF grip = clientView->frame().center() + QPointF(30, 0);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at(grip));
        // Moves in quarters: a dy of 240 passes through 60, 120, 180 and 240 before the release.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(viewport(), at(grip + QPointF(0, dy * step / 4)));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(grip + QPointF(0, dy)));
    };
    dragClient(240);
    // From 38 the drag leads to about 278, and back to about 38 the second time; both bounds leave
    // some slack.
    EXPECT_GT(client->canvasOrigin().y(), 200);
    // With nothing beside it, the request is held back only by the general maximum width.
    EXPECT_EQ(requestView->frameSize().width(), nodemetrics::maximumWidth);

    // Dragged back beside it, the request gives the room up again.
    dragClient(-240);
    EXPECT_LT(client->canvasOrigin().y(), 80);
    EXPECT_EQ(overlaps(*canvas()), QStringList());
}

// Client's Payload carries a response body; Regex and Script read documents. While the link is
// dragged the panel says so and names the node to put between them, which then joins them.
TEST_F(BundledLayoutTest, DraggingAResponseBodyOntoARegexSaysWhyAndWhatToPutBetween)
{
    for (auto [type, origin] : {std::pair{NodeType::Client, QPointF(40, 40)},
                                std::pair{NodeType::Regex, QPointF(40, 260)},
                                std::pair{NodeType::Script, QPointF(340, 260)},
                                std::pair{NodeType::Document, QPointF(340, 40)}})
        add(type, origin);
    open(project);
    // Each kind was added once, so the first match is the only one.
    const auto viewOf = [&](NodeType type) {
        for (NodeView *view : canvas()->nodes()) {
            if (view->node()->nodeType() == type)
                return view;
        }
        // The cast gives both returns the same type; a bare nullptr would keep the lambda's return
        // type from being deduced.
        return static_cast<NodeView *>(nullptr);
    };
    PortHelperViewV2 *panel = controller->portHelper();
    // Computed once for all cases, since the client does not move between the drags.
    const QPointF payload =
        portCentre(viewOf(NodeType::Client), PortType::Payload, PortDirection::output);

    struct Case
    {
        NodeType target;
        PortType port;
        const char *state;
        const char *reason;
    };
    // Two refused targets and one accepted, so the link count after the loop tells whether a
    // refused drop left a link behind.
    const Case cases[] = {
        {NodeType::Regex, PortType::Input, "Invalid",
         "Payload carries a response body, but Input takes a document. Put a Document node "
         "between them: Payload into its Set input, and its Document output into Input."},
        {NodeType::Script, PortType::Aux, "Invalid",
         "Payload carries a response body, but Aux takes a collection or a document. Put a "
         "Document node between them: Payload into its Set input, and its Document output into "
         "Aux."},
        {NodeType::Document, PortType::Set, "Valid", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nodeTypeName(c.target).toStdString());
        const QPointF target = portCentre(viewOf(c.target), c.port, PortDirection::input);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at(payload));
        // A first move away from the port gets the drag going before the pointer reaches the
        // target.
        QTest::mouseMove(viewport(), at(payload + QPointF(20, 60)));
        QTest::mouseMove(viewport(), at(target));
        // Read while the button is still down, because the panel describes the link being dragged.
        EXPECT_EQ(panel->connectionText(), QString::fromLatin1(c.state));
        EXPECT_EQ(panel->connectionReason(), QString::fromUtf8(c.reason));
        if (c.target == NodeType::Regex) {
            // The panel fades in, so the picture waits until it is fully opaque.
            QTRY_COMPARE(panel->alpha(), 1.0);
            grabToScreens(controller.get(), QStringLiteral("canvas-port-help-refused"));
        }
        // Ends this drag, so the next case starts without a link in hand.
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(target));
    }
    // Only the link into the Document node was made.
    ASSERT_EQ(project->links().size(), 1);
    EXPECT_EQ(project->links().first()->to()->node()->nodeType(), NodeType::Document);
}
