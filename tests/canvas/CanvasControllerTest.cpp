// The canvas pane: zoom, context menus, adding nodes, deleting with undo and redo, and a large
// project.

#include "CanvasFixture.h"

#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasDragData.h"
#include "canvas/CanvasGeometry.h"
#include "graph/Notifications.h"
#include "graph/TypedProperties.h"
#include "records/GlobalSettings.h"
#include "tests/support/ScreenGrab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLineF>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Command = MainController::Command;

// Drives the canvas pane the way a user does, with wheel, keys, clicks, menus, drops and picker
// notifications, and checks the project, the views and the undo stack afterwards. CanvasFixture
// supplies these objects and the mouse helpers. Nodes a test needs at the start are added before
// open(), and the controller is used only after it. Undo tests flatten the project with graph()
// before and after a step and compare the lists. Notifications and GlobalSettings are shared
// beyond a single test, so a test that changes settings puts them back.
QStringList titles(const QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions()) {
        // Separators are left out, so tests can compare the list with the entries alone.
        if (!action->isSeparator())
            list.append(action->text());
    }
    return list;
}

// Matches the whole text, including a closing ellipsis. Callers use the result at once, so the
// title has to be one the menu holds.
QAction *item(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// What a save would hold of the graph: nodes with their kinds and origins, links, in order.
QStringList graph(const Project &project)
{
    // Two snapshots are equal only if nodes and links also come in the same order. Properties
    // other than id, kind and origin do not show up here.
    QStringList lines;
    for (const auto &node : project.nodes()) {
        const QPointF origin = node->canvasOrigin();
        lines.append(node->id() + QLatin1Char(' ') + nodeTypeName(node->nodeType()) +
                     QStringLiteral(" %1,%2").arg(origin.x()).arg(origin.y()));
    }
    for (const auto &link : project.links())
        lines.append(link->description());
    return lines;
}

// The angle is in Qt's eighths of a degree, so 120 is one notch of a common wheel and a negative
// value turns it the other way. The event is delivered before the function returns, so results can
// be checked right after it.
void wheel(QWidget *viewport, const QPoint &at, int angle, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

// A drag entering the view and dropped at once: the application sends the drop to the widget
// that accepted the drag.
void dropOn(QWidget *viewport, const QPoint &at, const QMimeData &mime)
{
    // Both events only point to the mime data and are handled at once, so the caller's object has
    // to last no longer than this call.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &drop);
}

} // namespace

using CanvasControllerTest = CanvasFixture;

TEST_F(CanvasControllerTest, CtrlWheelZoomsAboutThePointerAndTheZoomIsStoredPerDocument)
{
    addNode(NodeType::Hash, {400, 300}, QStringLiteral("hash01"));
    // Written before open(), which takes the zoom from the project: 150 becomes a magnification of
    // 1.5.
    project->options()->setInt(150, QStringLiteral("project.options.zoomLevel"));
    open();
    EXPECT_DOUBLE_EQ(controller->scroller()->magnification(), 1.5);
    EXPECT_EQ(controller->zoomTitle(), QStringLiteral("150%"));

    // Back to 100 per cent, so the numbers below start from a round value.
    controller->action(Command::ResetZoom)->trigger();
    const QPointF under(420, 320);
    // Mapped after the reset, because the same canvas point lies elsewhere in the viewport at
    // another zoom.
    const QPoint pointer = at(under);
    // One notch in a little over 7 per cent, rounded to whole per cent and stored.
    wheel(viewport(), pointer, 120, Qt::ControlModifier);
    const double zoomed = controller->scroller()->magnification();
    EXPECT_DOUBLE_EQ(zoomed, 1.07);
    EXPECT_EQ(project->options()->stringValue(QStringLiteral("project.options.zoomLevel")),
              QStringLiteral("107"));
    EXPECT_EQ(controller->zoomTitle(), QStringLiteral("107%"));
    // The scroll position and the pointer are whole pixels, so the point may shift by a fraction;
    // 2 units of combined x and y distance are allowed.
    EXPECT_LE((controller->scroller()->mapToScene(pointer) - under).manhattanLength(), 2.0)
        << "the canvas point under the pointer stays";

    // Without Ctrl the wheel scrolls.
    wheel(viewport(), pointer, -120, {});
    EXPECT_DOUBLE_EQ(controller->scroller()->magnification(), zoomed);

    // The command adds ten points to the current value, 107 to 117, and does not go to the next
    // multiple of ten.
    controller->action(Command::ZoomIn)->trigger();
    EXPECT_EQ(controller->zoomTitle(), QStringLiteral("117%"));
    // Twenty steps of ten would lead from 117 to below zero; the zoom goes down to 27 and then
    // stops at its lower limit of 25.
    for (int i = 0; i < 20; ++i)
        controller->action(Command::ZoomOut)->trigger();
    EXPECT_EQ(controller->zoomTitle(), QStringLiteral("25%"));
    EXPECT_DOUBLE_EQ(controller->scroller()->magnification(), 0.25);
}

TEST_F(CanvasControllerTest, ZoomKeysWorkWhileTheFocusIsElsewhereInTheWindow)
{
    open();
    // The pane beside another focusable pane of the same window, as in a document window.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    // From here the window is the pane's parent and would delete it, which is why the parent is
    // cleared again at the end of the test.
    controller->setParent(&window);
    layout->addWidget(controller.get());
    window.resize(900, 600);
    window.show();
    window.activateWindow();
    // A widget has the focus only while its window is active, so the focus check below has to wait
    // for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    // Each title builds on the step before it: 100 to 90, 80, back to 90, and Ctrl+0 returns to
    // 100.
    const struct
    {
        int key;
        const char *title;
    } steps[] = {{Qt::Key_Minus, "90%"},
                 {Qt::Key_Minus, "80%"},
                 {Qt::Key_Equal, "90%"},
                 {Qt::Key_0, "100%"}};
    for (const auto &step : steps) {
        // Sent to the line edit and not to the canvas, so the zoom has to react from anywhere in
        // the window.
        QTest::keyClick(field, Qt::Key(step.key), Qt::ControlModifier);
        EXPECT_EQ(controller->zoomTitle(), QLatin1String(step.title)) << step.key;
    }
    EXPECT_TRUE(field->text().isEmpty()) << "the keys went to the zoom, not into the field";
    // The same key without Ctrl is ordinary input and must leave the zoom alone.
    QTest::keyClick(field, Qt::Key_Minus);
    EXPECT_EQ(field->text(), QStringLiteral("-")) << "without Ctrl the field types";
    EXPECT_EQ(controller->zoomTitle(), QStringLiteral("100%"));

    // The fixture owns the pane.
    controller->setParent(nullptr);
}

TEST_F(CanvasControllerTest, AProjectWithoutAStoredZoomOpensAtOneHundredPerCent)
{
    // Has to come before open(), since the zoom is taken from the options then.
    project->options()->setValue(QByteArray(), QStringLiteral("project.options.zoomLevel"));
    open();
    EXPECT_DOUBLE_EQ(controller->scroller()->magnification(), 1.0);
    EXPECT_EQ(controller->zoomTitle(), QStringLiteral("100%"));
}

TEST_F(CanvasControllerTest, TheCanvasMenuAddsRegisteredKindsWhereItWasOpened)
{
    addNode(NodeType::Hash, {40, 40}, QStringLiteral("hash01"));
    open();
    click(QPointF(500, 300));
    // Gives the undo stack one command, so that the count of 0 further down proves it was cleared
    // and had not been empty all along.
    undo.push(new QUndoCommand(QStringLiteral("something earlier")));
    // The right press comes after a click at (500, 300), so the new node's origin shows which of
    // the two points the menu uses.
    press(QPointF(300, 200), {}, Qt::RightButton);
    QMenu *menu = controller->menus().canvasMenu();
    // The menu opens without blocking, so the test waits for it and can look at its entries while
    // it is up.
    QTRY_VERIFY(menu->isVisible());
    // Registered kinds only (the tests leave Task and Query out), by name.
    const QStringList kinds = titles(controller->menus().nodeMenu());
    EXPECT_EQ(kinds.size(), 20);
    EXPECT_EQ(kinds.first(), QStringLiteral("auth"));
    EXPECT_TRUE(kinds.contains(QStringLiteral("out")));
    EXPECT_FALSE(kinds.contains(QStringLiteral("task")));
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    // Windows that come later are shown disabled.
    EXPECT_FALSE(item(menu, QStringLiteral("Project Settings…"))->isEnabled());
    EXPECT_FALSE(item(menu, QStringLiteral("Create Snippet…"))->isEnabled());
    menu->close();
    release(QPointF(300, 200), {}, Qt::RightButton);

    // Triggered after the menu has closed: the place of the right press is remembered, and the
    // client lands at (300, 200).
    item(controller->menus().nodeMenu(), QStringLiteral("client"))->trigger();
    ASSERT_EQ(project->nodes().size(), 2);
    const auto client = project->nodes().last();
    EXPECT_EQ(client->nodeType(), NodeType::Client);
    EXPECT_EQ(client->canvasOrigin(), QPointF(300, 200));
    EXPECT_TRUE(view(client->id()));
    EXPECT_EQ(undo.count(), 0) << "adding a node ends the undo history";
    // The cleared stack cannot show that the project changed, so the host has to be told of the
    // edit.
    EXPECT_GE(host.edits, 1);
}

TEST_F(CanvasControllerTest, APortMenuAddsALinkedNodeBesideThePortAsOneUndoStep)
{
    auto request = addNode(NodeType::Request, {100, 100}, QStringLiteral("req001"));
    auto client = addNode(NodeType::Client, {500, 100}, QStringLiteral("cli001"));
    open();
    // Taken with two nodes and no links, the state that the undo near the end has to bring back.
    const QStringList before = graph(*project);

    press(portCentre(QStringLiteral("req001"), PD::output), {}, Qt::RightButton);
    QMenu *menu = controller->menus().portMenu();
    ASSERT_TRUE(menu);
    // The order counts too: out comes last here, while the node menu is sorted by name throughout.
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("browser"), QStringLiteral("client"),
                                         QStringLiteral("websocket"), QStringLiteral("out")}));
    EXPECT_EQ(canvas()->draggingLink(), nullptr) << "a right click starts no link";
    menu->close();
    release(portCentre(QStringLiteral("req001"), PD::output), {}, Qt::RightButton);

    // The client's request input takes a Request node; not a second one.
    addLink(request->port(PortType::Request, PD::output),
            client->port(PortType::Request, PD::input));
    QMenu *inputMenu =
        controller->menus().makePortMenu(view(QStringLiteral("cli001"))->inlets().first().get());
    EXPECT_EQ(titles(inputMenu), QStringList{QStringLiteral("request")});
    // The entry stays listed but disabled, because the link just added already fills this input.
    EXPECT_FALSE(inputMenu->actions().first()->isEnabled());
    // A Payload output whose only message type is Payload.
    QMenu *payloadMenu =
        controller->menus().makePortMenu(view(QStringLiteral("cli001"))->outlets().at(1).get());
    EXPECT_EQ(titles(payloadMenu), (QStringList{QStringLiteral("document"), QStringLiteral("file"),
                                                QStringLiteral("out")}));
    // Removes the link directly in the project, so the canvas has to load it again to match. It
    // also returns the project to the state recorded above.
    project->setLinks({});
    canvas()->load(project);

    // Adding a client from the request's output at (100 + 18, 100 + 38).
    QMenu *requestMenu =
        controller->menus().makePortMenu(view(QStringLiteral("req001"))->outlets().first().get());
    item(requestMenu, QStringLiteral("client"))->trigger();
    ASSERT_EQ(project->nodes().size(), 3);
    const auto added = project->nodes().last();
    EXPECT_EQ(added->canvasOrigin(), nodeOriginFromPort(QPointF(118, 138), PD::output));
    // The new node arrives already linked from the port whose menu was used.
    ASSERT_EQ(project->links().size(), 1);
    EXPECT_EQ(project->links().first()->from(), request->port(PortType::Request, PD::output));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add Node"));

    // One undo takes away both the node and its link, so the two were a single step.
    undo.undo();
    EXPECT_EQ(graph(*project), before);
    EXPECT_EQ(canvas()->nodes().size(), 2);
    EXPECT_TRUE(canvas()->links().isEmpty());
    undo.redo();
    EXPECT_EQ(project->nodes().size(), 3);
    EXPECT_EQ(canvas()->links().size(), 1);
}

TEST_F(CanvasControllerTest, DeleteRemovesTheSelectionWithItsLinksAndUndoBringsThemBack)
{
    auto a = addNode(NodeType::Hash, {40, 40}, QStringLiteral("aaaaaa"));
    auto hub = addNode(NodeType::Print, {300, 200}, QStringLiteral("hub001"));
    auto b = addNode(NodeType::Hash, {40, 200}, QStringLiteral("bbbbbb"));
    auto c = addNode(NodeType::Hash, {40, 360}, QStringLiteral("cccccc"));
    // Each of the four links touches bbbbbb or hub001: a to b, a to hub, b to c and c to hub.
    // Deleting those two nodes therefore has to remove all the links, though a and c stay.
    addLink(a->output(), b->input());
    addLink(a->output(), hub->port(PortType::AnyValue, PD::input));
    addLink(b->output(), c->input());
    addLink(c->output(), hub->port(PortType::AnyValue, PD::input));
    open();
    const QStringList before = graph(*project);

    click(view(QStringLiteral("bbbbbb"))->frame().center());
    // Ctrl adds the hub to the selection; a plain click would replace it.
    click(view(QStringLiteral("hub001"))->frame().center(), Qt::ControlModifier);
    EXPECT_TRUE(controller->action(Command::Delete)->isEnabled());
    QTest::keyClick(viewport(), Qt::Key_Delete);
    EXPECT_EQ(project->nodes().size(), 2);
    EXPECT_TRUE(project->links().isEmpty());
    EXPECT_TRUE(canvas()->links().isEmpty());
    EXPECT_TRUE(canvas()->selected().isEmpty());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Remove Selection"));
    // Kept to check that redo arrives at exactly the state the first deletion left.
    const QStringList removed = graph(*project);

    undo.undo();
    EXPECT_EQ(graph(*project), before) << "same nodes, positions and links, in their order";
    EXPECT_EQ(canvas()->links().size(), 4);
    EXPECT_EQ(undo.redoText(), QStringLiteral("Remove Selection"));
    undo.redo();
    EXPECT_EQ(graph(*project), removed);
    // A second undo after the redo shows that the command can go back and forth more than once.
    undo.undo();
    EXPECT_EQ(graph(*project), before);
}

TEST_F(CanvasControllerTest, SelectionCommandsFollowTheirRules)
{
    auto a = addNode(NodeType::Hash, {40, 40}, QStringLiteral("aaaaaa"));
    auto b = addNode(NodeType::Hash, {40, 200}, QStringLiteral("bbbbbb"));
    // One node starts disabled, so flipping each node can be told apart from setting both to the
    // same value.
    b->property<BooleanProperty>(QStringLiteral("node.enabled"))->setValue(false);
    addLink(a->output(), b->input());
    open();
    EXPECT_FALSE(controller->action(Command::ToggleSelection)->isEnabled());

    QTest::keyClick(viewport(), Qt::Key_A, Qt::ControlModifier);
    // Select All takes links as well: two nodes and one link make 3.
    EXPECT_EQ(canvas()->selected().size(), 3);
    // Documentation belongs to a single node, so it is not offered for this selection.
    EXPECT_FALSE(controller->action(Command::ShowDocumentation)->isEnabled());

    int announced = 0;
    // Declared after the counter and so destroyed before it, which ends the connection before the
    // lambda could reach a counter that is gone.
    QObject context;
    QObject::connect(&Notifications::shared(), &Notifications::enableStateChanged, &context,
                     [&] { ++announced; });
    const int edits = host.edits;
    controller->action(Command::ToggleSelection)->trigger();
    EXPECT_FALSE(a->enabled());
    EXPECT_TRUE(b->enabled()) << "each node flips on its own";
    // One announcement covers the whole command, though two nodes changed.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(host.edits, edits + 1) << "the saved flags changed outside the undo history";

    controller->action(Command::InvertSelection)->trigger();
    EXPECT_TRUE(canvas()->selected().isEmpty()) << "links drop out, every node was selected";
    // With nothing selected there is nothing to invert.
    EXPECT_FALSE(controller->action(Command::InvertSelection)->isEnabled());

    click(view(QStringLiteral("aaaaaa"))->frame().center());
    controller->action(Command::InvertSelection)->trigger();
    // Inverting picks up the other node but not the link between the two.
    EXPECT_EQ(canvas()->selected(), QList<Selectable *>{view(QStringLiteral("bbbbbb"))});
    click(view(QStringLiteral("aaaaaa"))->frame().center());
    EXPECT_TRUE(controller->action(Command::ShowDocumentation)->isEnabled());
    controller->action(Command::ShowDocumentation)->trigger();
    EXPECT_EQ(host.documentation, QStringList{QStringLiteral("/index/nodes/hash")});

    QTest::keyClick(viewport(), Qt::Key_Escape);
    EXPECT_TRUE(canvas()->selected().isEmpty());
}

TEST_F(CanvasControllerTest, NodesDroppedFromThePickerLandAtTheDropPointSideBySide)
{
    open();
    CanvasDragData data;
    data.hotSpot = QPointF(20, 10);
    // Two nodes in one drop, to see that they do not land on each other.
    data.nodes = {{NodeType::Client}, {NodeType::Print}};
    QMimeData mime;
    data.writeTo(mime);
    const QPointF pointer(300, 200);
    dropOn(viewport(), at(pointer), mime);
    ASSERT_EQ(project->nodes().size(), 2);
    // The image's top-left is 20 left of and 10 above the pointer; the second node goes beside
    // the first rather than onto it.
    EXPECT_EQ(project->nodes()[0]->canvasOrigin(), QPointF(280, 210));
    EXPECT_NE(project->nodes()[1]->canvasOrigin(), QPointF(280, 210));
    EXPECT_FALSE(view(project->nodes()[0]->id())
                     ->frame()
                     .intersects(view(project->nodes()[1]->id())->frame()));

    // An item whose node type is unknown adds nothing, so the project keeps its 2 nodes.
    QMimeData broken;
    broken.setData(CanvasDragData::nodeFormat, "{\"items\":[{\"nodeType\":99}]}");
    dropOn(viewport(), at(pointer), broken);
    EXPECT_EQ(project->nodes().size(), 2);
}

TEST_F(CanvasControllerTest, APickForThisDocumentIsAddedAndOneForAnotherIsNot)
{
    open();
    // Every open document hears this shared signal, so it carries a document id and a canvas must
    // ignore an id that is not its own.
    emit Notifications::shared().nodeSelectorDismissedWithNode(NodeType::Hash,
                                                               QStringLiteral("other"));
    EXPECT_TRUE(project->nodes().isEmpty());
    // The click on empty canvas sets the place where the picked node will go.
    click(QPointF(120, 90));
    emit Notifications::shared().nodeSelectorDismissedWithNode(NodeType::Hash,
                                                               project->transientId());
    ASSERT_EQ(project->nodes().size(), 1);
    EXPECT_EQ(project->nodes().first()->canvasOrigin(), QPointF(120, 90));
    // The new node is selected, ready for the next command.
    EXPECT_TRUE(view(project->nodes().first()->id())->selected());
}

// Add Node and Return, again and again without another press on the canvas: each new node goes to
// the free spot nearest the last press, never onto another node.
TEST_F(CanvasControllerTest, NodesPickedOneAfterAnotherNeverPileUp)
{
    addNode(NodeType::Document, {120, 90}, QStringLiteral("doc001"));
    open();
    click(QPointF(120, 200));
    // Three kinds picked twice each, with no click in between, make six nodes; with the document
    // from the start that gives 7.
    for (NodeType kind : {NodeType::Collection, NodeType::Hash, NodeType::Print}) {
        emit Notifications::shared().nodeSelectorDismissedWithNode(kind, project->transientId());
        emit Notifications::shared().nodeSelectorDismissedWithNode(kind, project->transientId());
    }
    ASSERT_EQ(canvas()->nodes().size(), 7);
    // Index 0 is the document, so index 1 is the first node picked.
    EXPECT_EQ(project->nodes()[1]->canvasOrigin(), QPointF(120, 200)) << "the first where asked";
    const QList<NodeView *> &views = canvas()->nodes();
    for (qsizetype i = 0; i < views.size(); ++i) {
        // The project has to store the place a node was moved to, or it would reopen on top of
        // another.
        EXPECT_EQ(views[i]->frameOrigin(), views[i]->node()->canvasOrigin()) << "stored as shown";
        // Near the press, not somewhere far off the visible area.
        EXPECT_LT(QLineF(views[i]->frameOrigin(), QPointF(120, 200)).length(), 300);
        for (qsizetype j = i + 1; j < views.size(); ++j)
            EXPECT_FALSE(views[i]->frame().intersects(views[j]->frame()))
                << views[i]->nodeId().toStdString() << " over " << views[j]->nodeId().toStdString();
    }
    EXPECT_TRUE(canvas()->nodes().last()->selected());
    grabToScreens(controller.get(), QStringLiteral("canvas-picked-nodes"));
}

TEST_F(CanvasControllerTest, AThousandNodeProjectSurvivesSelectDragDeleteAndUndo)
{
    QList<std::shared_ptr<KindNode>> nodes;
    for (int i = 0; i < 1000; ++i) {
        // Fills 40 columns and 25 rows, 120 apart across and 100 down; i / 40 is meant as
        // whole-number division. Ids are padded to five digits, from n00000 to n00999.
        nodes.append(addNode(NodeType::Hash, {40.0 + (i % 40) * 120, 40.0 + (i / 40) * 100},
                             QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0'))));
    }
    for (int i = 0; i + 1 < 1000; ++i) {
        // The last node of a row is not linked to the first of the next one, which leaves 39 links
        // in each of 25 rows, 975 in all.
        if (i % 40 != 39)
            addLink(nodes[i]->output(), nodes[i + 1]->input());
    }
    open();
    const QStringList before = graph(*project);
    ASSERT_EQ(canvas()->nodes().size(), 1000);

    QTest::keyClick(viewport(), Qt::Key_A, Qt::ControlModifier);
    // 1000 nodes and 975 links give 1975 selected items.
    EXPECT_EQ(canvas()->selected().size(), 1000 + project->links().size());
    const QPointF start = view(QStringLiteral("n00000"))->frame().center();
    // Dragging one selected node moves the whole selection, so the last node, far from the
    // pointer, shows whether all of them followed.
    drag(start, start + QPointF(30, 20));
    // Node 999 is in column 39 and row 24, so it goes from (4720, 2440) to (4750, 2460).
    EXPECT_EQ(nodes[999]->canvasOrigin(), QPointF(40 + 39 * 120 + 30, 40 + 24 * 100 + 20));

    // Taken after the drag, because the single undo below takes back only the deletion and leaves
    // the nodes where they were dragged.
    const QStringList moved = graph(*project);
    EXPECT_EQ(moved.size(), before.size());

    QTest::keyClick(viewport(), Qt::Key_Delete);
    EXPECT_TRUE(project->nodes().isEmpty());
    EXPECT_TRUE(canvas()->nodes().isEmpty());
    undo.undo();
    EXPECT_EQ(graph(*project), moved);
    EXPECT_EQ(canvas()->nodes().size(), 1000);
    EXPECT_EQ(canvas()->links().size(), project->links().size());
}

TEST_F(CanvasControllerTest, SettingsChooseThePanelsCornerAndSnapping)
{
    auto node = addNode(NodeType::Hash, {40, 40}, QStringLiteral("hash01"));
    open();
    // These settings are shared by the whole program, so the old values are kept and written back
    // at the end.
    const std::shared_ptr<OptionHolder> settings = GlobalSettings::shared().options();
    const QString corner = globaloptions::kHelperPosition;
    const QString snap = globaloptions::kSnapToGrid;
    const std::optional<QByteArray> savedCorner = settings->value(corner);
    const std::optional<QByteArray> savedSnap = settings->value(snap);

    // The value is stored before the signal goes out, because the signal carries only the key and
    // a listener has to read the value from the settings.
    auto announce = [&](const QString &key, const QByteArray &value) {
        settings->setValue(value, key);
        emit Notifications::shared().globalSettingChanged(key);
    };
    PortHelperViewV2 *panel = controller->portHelper();
    announce(corner, "1");
    EXPECT_EQ(panel->geometry().top(), 20);
    // QRect::right() is left + width - 1, so adding 1 gives the true edge; bottom() below works
    // the same way.
    EXPECT_EQ(panel->geometry().right() + 1, controller->width() - 20);
    announce(corner, "2");
    EXPECT_EQ(panel->geometry().left(), 20);
    EXPECT_EQ(panel->geometry().bottom() + 1, controller->height() - 50);
    // Follows the bottom left corner chosen just above, so that corner must still be in force
    // afterwards.
    announce(corner, "7");
    EXPECT_EQ(controller->portHelperPosition(), PortHelperPosition::bottomleft)
        << "a value naming no corner is ignored";

    // With snapping on, a drag lands on the grid without Shift.
    announce(snap, "1");
    const QPointF start = view(QStringLiteral("hash01"))->frame().center();
    // Selects the node before it is dragged.
    click(start);
    drag(start, start + QPointF(19, 0));
    // The drag alone would lead to (59, 40). Both results are multiples of 38: 59 is 17 away from
    // 76 but 21 from 38, and 40 goes back to 38.
    EXPECT_EQ(node->canvasOrigin(), QPointF(76, 38));

    // A failed EXPECT does not leave the test, so this is reached after one as well. A setting
    // that had no value before is left with the given fallback, 3 or 0.
    settings->setValue(savedCorner.value_or("3"), corner);
    settings->setValue(savedSnap.value_or("0"), snap);
}
