// Selection, rubber band, node dragging with snapping and link dragging, driven by real mouse
// events on the view.

#include "CanvasFixture.h"

#include "graph/TypedProperties.h"

#include "canvas/CanvasContextMenus.h"
#include "canvas/PortHelperViewV2.h"
#include "tests/support/ScreenGrab.h"

#include <QLabel>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Each test calls threeSteps() first and open() after it, adding any further nodes and links in
// between, so that the canvas opens on a complete graph. The mouse helpers then work on the views,
// while the node pointers kept here show what reached the model.
class CanvasPointerTest : public CanvasFixture
{
protected:
    // Three document steps in a row and a Print node below them.
    void threeSteps()
    {
        a = addNode(NodeType::Hash, {40, 40}, QStringLiteral("aaaaaa"));
        b = addNode(NodeType::Hash, {40, 200}, QStringLiteral("bbbbbb"));
        c = addNode(NodeType::Hash, {40, 360}, QStringLiteral("cccccc"));
        out = addNode(NodeType::Print, {400, 360}, QStringLiteral("out001"));
    }
    // Reads the view's frame at the time of the call. A point taken before a drag no longer lies
    // on the node afterwards, so tests ask again after moving a node.
    QPointF centre(const QString &id) { return view(id)->frame().center(); }
    bool isSelected(const QString &id) { return view(id)->selected(); }

    std::shared_ptr<KindNode> a, b, c, out;
};

} // namespace

TEST_F(CanvasPointerTest, ClicksSelectByTheCanvasRules)
{
    threeSteps();
    open();
    click(centre(QStringLiteral("aaaaaa")));
    EXPECT_EQ(canvas()->selected().size(), 1);
    click(centre(QStringLiteral("bbbbbb")), Qt::ControlModifier);
    EXPECT_TRUE(isSelected(QStringLiteral("aaaaaa")));
    EXPECT_TRUE(isSelected(QStringLiteral("bbbbbb")));
    // Ctrl-click on a selected node changes nothing, so the group can be dragged.
    click(centre(QStringLiteral("bbbbbb")), Qt::ControlModifier);
    EXPECT_EQ(canvas()->selected().size(), 2);
    // A plain click on an unselected node selects it alone.
    click(centre(QStringLiteral("cccccc")));
    EXPECT_EQ(canvas()->selected(), QList<Selectable *>{view(QStringLiteral("cccccc"))});
    // The host is told of the same list, in the same order, as the canvas holds.
    EXPECT_EQ(host.lastInspected, canvas()->selected());
    // Ctrl- or Shift-clicking the empty canvas still clears the selection.
    click(QPointF(700, 600), Qt::ShiftModifier);
    EXPECT_TRUE(canvas()->selected().isEmpty());

    // Sticky mode: plain clicks add, a Ctrl-click takes out; the clicked node is inspected.
    controller->action(MainController::Command::ToggleStickySelection)->trigger();
    // The selection is empty here, so the count of 3 comes from these plain clicks alone; outside
    // sticky mode the last click would have left one node.
    for (const char *id : {"aaaaaa", "bbbbbb", "cccccc"})
        click(centre(QString::fromLatin1(id)));
    EXPECT_EQ(canvas()->selected().size(), 3);
    click(centre(QStringLiteral("bbbbbb")), Qt::ControlModifier);
    EXPECT_EQ(canvas()->selected().size(), 2);
    EXPECT_FALSE(isSelected(QStringLiteral("bbbbbb")));
    // Inspection follows the click and not the selection: b has just been taken out and is still
    // the node inspected last.
    EXPECT_EQ(host.inspectedNodes.last(), b);
    controller->action(MainController::Command::ToggleStickySelection)->trigger();
    EXPECT_TRUE(canvas()->selected().isEmpty()) << "leaving sticky mode clears the selection";
}

TEST_F(CanvasPointerTest, TwoQuickReleasesOnANodeSelectItAlone)
{
    threeSteps();
    open();
    click(centre(QStringLiteral("aaaaaa")));
    click(centre(QStringLiteral("bbbbbb")), Qt::ControlModifier);
    // One minute, so that the two clicks below fall within the double-click interval however
    // slowly the test runs. Two nodes are selected beforehand, which makes the reduction to one
    // visible.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
    click(centre(QStringLiteral("aaaaaa")));
    click(centre(QStringLiteral("aaaaaa")));
    EXPECT_EQ(canvas()->selected(), QList<Selectable *>{view(QStringLiteral("aaaaaa"))});
}

TEST_F(CanvasPointerTest, RubberBandTakesTouchedNodesAndWhollyEnclosedLinks)
{
    threeSteps();
    auto ab = addLink(a->output(), b->input());
    addLink(b->output(), c->input());
    open();
    // From bottom right to top left over a and the top half of b: the link a -> b is enclosed,
    // b -> c is not; b is touched.
    for (const auto &[from, to] : {std::pair{QPointF(300, 230), QPointF(20, 20)},
                                   std::pair{QPointF(20, 20), QPointF(300, 230)}}) {
        // The press falls on empty canvas and starts the band at once, before any movement. The
        // second round begins with three items still selected and must again end with three, so a
        // new band replaces the old selection and does not add to it.
        press(from);
        EXPECT_TRUE(controller->isSelecting());
        // The band is dragged in two steps, so the selection is worked out for a half-size
        // rectangle before the final one.
        move((from + to) / 2);
        move(to);
        EXPECT_TRUE(host.inspectedDuringRubberBand);
        release(to);
        EXPECT_FALSE(controller->isSelecting());
        // Two nodes and one link. The link comes first in the list, which the next line relies on
        // when it asks entry 0 for its link view.
        ASSERT_EQ(canvas()->selected().size(), 3);
        EXPECT_EQ(canvas()->selected()[0]->asLinkView()->link(), ab);
        EXPECT_TRUE(isSelected(QStringLiteral("aaaaaa")));
        EXPECT_TRUE(isSelected(QStringLiteral("bbbbbb")));
        EXPECT_FALSE(isSelected(QStringLiteral("cccccc")));
    }
}

TEST_F(CanvasPointerTest, ClickingALinkSelectsIt)
{
    threeSteps();
    auto ab = addLink(a->output(), b->input());
    open();
    // The curve is copied out of the view. a and b both stand at x 40 and are joined by their
    // first ports, so the link is a vertical line and a horizontal offset from its middle is the
    // true distance from the line.
    const LinkCurve curve = *canvas()->links().first()->curve();
    const QPointF onLine = curve.middle;
    // Something else is selected first, so the click on the link has to replace a selection and
    // not merely fill an empty one.
    click(centre(QStringLiteral("cccccc")));
    click(onLine + QPointF(4, 0));
    ASSERT_EQ(canvas()->selected().size(), 1);
    EXPECT_EQ(canvas()->selected().first()->asLinkView()->link(), ab);
    // Shift-clicking a selected link lists it twice.
    click(onLine, Qt::ShiftModifier);
    EXPECT_EQ(canvas()->selected().size(), 2);
    click(onLine + QPointF(7, 0));
    EXPECT_TRUE(canvas()->selected().isEmpty()) << "7 points off the line is empty canvas";
}

TEST_F(CanvasPointerTest, DraggedNodesMoveWithThePointerAndSnapWithShift)
{
    threeSteps();
    open();
    click(centre(QStringLiteral("aaaaaa")));
    click(centre(QStringLiteral("bbbbbb")), Qt::ControlModifier);
    // Taken after the selecting clicks, so that the comparison below counts only what the drag
    // itself reports: one edit for the two nodes together.
    const int edits = host.edits;
    // Dragging a by (19, 57) to (59, 97), b to (59, 257): with Shift at the release both land
    // on the grid.
    const QPointF start = centre(QStringLiteral("aaaaaa"));
    drag(start, start + QPointF(19, 57), Qt::ShiftModifier);
    // a's unsnapped origin is (59, 97). On the grid of 38, 59 / 38 = 1.55 rounds to 2, giving 76,
    // and 97 / 38 = 2.55 rounds to 3, giving 114. For b, 257 / 38 = 6.76 rounds to 7, giving 266.
    // Each node is snapped by its own origin, so the distance between the two shrinks from 160 to
    // 152.
    EXPECT_EQ(view(QStringLiteral("aaaaaa"))->frameOrigin(), QPointF(76, 114));
    EXPECT_EQ(view(QStringLiteral("bbbbbb"))->frameOrigin(), QPointF(76, 266));
    EXPECT_EQ(a->canvasOrigin(), QPointF(76, 114));
    EXPECT_EQ(b->canvasOrigin(), QPointF(76, 266));
    EXPECT_EQ(c->canvasOrigin(), QPointF(40, 360)) << "unselected nodes stay";
    EXPECT_EQ(host.edits, edits + 1);
    EXPECT_EQ(undo.count(), 0) << "moves register no undo";

    // At another zoom the node still follows the pointer exactly.
    controller->scroller()->setMagnification(2.0);
    controller->scroller()->centerOn(centre(QStringLiteral("cccccc")));
    const QPointF from = centre(QStringLiteral("cccccc"));
    // Selects c alone; a and b are still selected from the first drag. Without Shift the drag
    // below then ends at exactly (40 + 50, 360 + 30), off the grid.
    click(from);
    drag(from, from + QPointF(50, 30));
    EXPECT_EQ(c->canvasOrigin(), QPointF(90, 390));

    // A drag that ends where it began writes nothing.
    const int before = host.edits;
    drag(centre(QStringLiteral("cccccc")), centre(QStringLiteral("cccccc")));
    EXPECT_EQ(host.edits, before);
}

TEST_F(CanvasPointerTest, ANodeNeverMovesLeftOfOrAboveTheCanvas)
{
    threeSteps();
    open();
    const QPointF start = centre(QStringLiteral("aaaaaa"));
    click(start);
    press(start);
    move(start + QPointF(-30, 0));
    EXPECT_EQ(view(QStringLiteral("aaaaaa"))->frameOrigin(), QPointF(10, 40));
    // This step would take x from 10 to -20, so it is dropped as a whole and not shortened.
    move(start + QPointF(-60, 0));
    EXPECT_EQ(view(QStringLiteral("aaaaaa"))->frameOrigin(), QPointF(10, 40))
        << "the step to x = -20 is not taken";
    // The pointer goes from -60 to -55 and from 0 to 10, a step of (5, 10), which takes the node
    // from (10, 40) to (15, 50). The refused step still counts as the pointer's last position, so
    // the node is now 30 points further right under the pointer than at the press.
    move(start + QPointF(-55, 10));
    EXPECT_EQ(view(QStringLiteral("aaaaaa"))->frameOrigin(), QPointF(15, 50))
        << "the next step moves by its own delta only";
    release(start + QPointF(-55, 10));
}

TEST_F(CanvasPointerTest, DraggingALinkBetweenPortsMakesItAndUndoTakesItBack)
{
    threeSteps();
    open();
    const QList<QString> before = linkTexts();
    // From b's input up to a's output: the link runs from the output to the input.
    drag(portCentre(QStringLiteral("bbbbbb"), PD::input),
         portCentre(QStringLiteral("aaaaaa"), PD::output));
    ASSERT_EQ(project->links().size(), 1);
    EXPECT_EQ(project->links().first()->from(), a->output());
    EXPECT_EQ(project->links().first()->to(), b->input());
    EXPECT_EQ(canvas()->links().size(), 1);
    EXPECT_EQ(canvas()->draggingLink(), nullptr);
    EXPECT_EQ(host.linksAdded, 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add Link"));

    undo.undo();
    EXPECT_EQ(linkTexts(), before);
    EXPECT_TRUE(canvas()->links().isEmpty());
    undo.redo();
    EXPECT_EQ(project->links().size(), 1);
    EXPECT_EQ(canvas()->links().size(), 1);

    // Releasing on the same node, on a node's body or on the empty canvas makes nothing.
    const QPointF from = portCentre(QStringLiteral("cccccc"), PD::output);
    // The link from the first part is still there, so a count of 1 shows both that nothing was
    // added and that nothing was lost.
    for (const QPointF &target : {portCentre(QStringLiteral("cccccc"), PD::input),
                                  centre(QStringLiteral("aaaaaa")), QPointF(700, 650)}) {
        drag(from, target);
        EXPECT_EQ(project->links().size(), 1);
        EXPECT_EQ(canvas()->draggingLink(), nullptr);
    }
}

TEST_F(CanvasPointerTest, DroppingOnAFullPortReplacesItsLinkInOneUndoStep)
{
    threeSteps();
    addLink(a->output(), c->input());
    addLink(c->output(), out->port(PortType::AnyValue, PD::input));
    open();
    const QList<QString> before = linkTexts();

    press(portCentre(QStringLiteral("bbbbbb"), PD::output));
    // A short move first takes the pointer off the pressed port, so that the free end then arrives
    // over c's input as it would in a real drag.
    move(portCentre(QStringLiteral("bbbbbb"), PD::output) + QPointF(10, 40));
    move(portCentre(QStringLiteral("cccccc"), PD::input));
    PortHelperViewV2 *panel = controller->portHelper();
    EXPECT_EQ(panel->connectionText(), QStringLiteral("Replaces current link"));
    EXPECT_EQ(panel->validity(), LinkValidityNotifier::ValidityState::canBeReplaced);
    release(portCentre(QStringLiteral("cccccc"), PD::input));

    // Expected order after the drop: the links were a -> c, c -> out; the first goes and the new
    // one is appended, leaving c -> out, b -> c.
    QList<QString> after = before;
    after.removeFirst();
    // This link is built only for its description and is never added to the project.
    after.append(Link::make(b->output(), c->input()).value()->description());
    EXPECT_EQ(linkTexts(), after);
    EXPECT_EQ(canvas()->links().size(), 2);

    undo.undo();
    // The lists are compared in order, so the undo has to put a -> c back in first place and not
    // at the end.
    EXPECT_EQ(linkTexts(), before) << "one undo restores both, in their order";
    EXPECT_EQ(canvas()->links().size(), 2);
    undo.redo();
    EXPECT_EQ(linkTexts(), after);
}

TEST_F(CanvasPointerTest, ALinkThatWouldCloseACycleIsRefusedAndLosesNothing)
{
    threeSteps();
    addLink(a->output(), b->input());
    addLink(b->output(), c->input());
    // a's only input is full, so the drop would replace out -> a ... if it did not close a cycle.
    auto feed = addNode(NodeType::Hash, {400, 40}, QStringLiteral("feed01"));
    // Fills a's single input. A drop from c would push this link out, and would also close the
    // circle a -> b -> c -> a.
    addLink(feed->output(), a->input());
    open();
    const QList<QString> before = linkTexts();
    const int undoCount = undo.count();

    press(portCentre(QStringLiteral("cccccc"), PD::output));
    move(portCentre(QStringLiteral("cccccc"), PD::output) + QPointF(40, 40));
    move(portCentre(QStringLiteral("aaaaaa"), PD::input));
    EXPECT_EQ(controller->portHelper()->connectionText(), QStringLiteral("Invalid"));
    EXPECT_EQ(controller->portHelper()->validity(), LinkValidityNotifier::ValidityState::invalid);
    // The button is released on the refused port itself. The refusal has to come before feed -> a
    // is taken out, or that link would be missing from the list below.
    release(portCentre(QStringLiteral("aaaaaa"), PD::input));

    EXPECT_EQ(linkTexts(), before);
    EXPECT_EQ(canvas()->links().size(), 3);
    EXPECT_EQ(undo.count(), undoCount);
}

TEST_F(CanvasPointerTest, ThePortHelpPanelExplainsAPortAndHidesAfterThePointerLeaves)
{
    threeSteps();
    open();
    PortHelperViewV2 *panel = controller->portHelper();
    EXPECT_EQ(panel->alpha(), 0.0);
    move(portCentre(QStringLiteral("bbbbbb"), PD::input));
    EXPECT_TRUE(panel->panelVisible());
    // The panel counts as visible at once while its opacity is still rising, so the opacity is
    // waited for and the visibility is checked directly.
    QTRY_COMPARE(panel->alpha(), 1.0);
    EXPECT_EQ(panel->nodeId(), QStringLiteral("bbbbbb"));
    EXPECT_EQ(panel->nodeLabel(), QString());
    EXPECT_EQ(panel->header(), portTypeTitle(PortType::Input));
    EXPECT_FALSE(panel->descriptionText().isEmpty());
    // The connection part belongs to dragging a link; a mere hover describes the port only.
    EXPECT_FALSE(panel->connectionShown());
    EXPECT_TRUE(view(QStringLiteral("bbbbbb"))->hasPortHighlight());

    // Moving from one port to another keeps it; leaving all ports hides it a moment later.
    move(QPointF(700, 600));
    // The pointer reaches the next port before the hide delay has run out, which must cancel the
    // hiding. The highlight has no such delay and has already left b.
    move(portCentre(QStringLiteral("cccccc"), PD::input));
    EXPECT_TRUE(panel->panelVisible());
    EXPECT_FALSE(view(QStringLiteral("bbbbbb"))->hasPortHighlight());
    move(QPointF(700, 600));
    QTRY_VERIFY(!panel->panelVisible());
    QTRY_COMPARE(panel->alpha(), 0.0);

    // A free input and a compatible output of another node: valid.
    press(portCentre(QStringLiteral("bbbbbb"), PD::input));
    move(QPointF(300, 100));
    move(portCentre(QStringLiteral("aaaaaa"), PD::output));
    EXPECT_EQ(panel->connectionText(), QStringLiteral("Valid"));
    move(QPointF(300, 100));
    EXPECT_TRUE(panel->panelVisible()) << "the panel stays while a link is dragged";
    move(portCentre(QStringLiteral("bbbbbb"), PD::output));
    EXPECT_EQ(panel->connectionText(), QStringLiteral("Invalid")) << "same node";
    EXPECT_EQ(panel->connectionReason(), QStringLiteral("Both ports belong to the same node."));
    // The release is over empty canvas, so no link comes of the drag and b's input is free again
    // for the hovers below.
    release(QPointF(300, 100));

    // A labelled node shows its label beside its id, which variables name it by.
    b->property<StringProperty>(QStringLiteral("node.label"))->setValue(QStringLiteral("Fetch"));
    // Leaving and entering again makes the panel describe the port anew, now that b has a label.
    move(QPointF(700, 600));
    move(portCentre(QStringLiteral("bbbbbb"), PD::input));
    EXPECT_EQ(panel->nodeLabel(), QStringLiteral("Fetch"));
    EXPECT_EQ(panel->nodeId(), QStringLiteral("bbbbbb"));
    const auto *labelField = panel->findChild<QLabel *>(QStringLiteral("nodeLabelField"));
    const auto *idField = panel->findChild<QLabel *>(QStringLiteral("nodeIdField"));
    ASSERT_TRUE(labelField && idField);
    EXPECT_TRUE(labelField->isVisible());
    EXPECT_TRUE(idField->isVisible());
    EXPECT_EQ(labelField->text(), QStringLiteral("Fetch"));
    // geometry() is relative to the field's own parent, while the id's position is mapped to the
    // panel, because the id may sit deeper in the layout.
    EXPECT_LT(labelField->geometry().right(), idField->mapTo(panel, QPoint()).x());
    // Waits until the panel is fully opaque, so that the picture does not catch it half faded in.
    QTRY_COMPARE(panel->alpha(), 1.0);
    grabToScreens(controller.get(), QStringLiteral("canvas-port-help-label-and-id"));
    move(portCentre(QStringLiteral("cccccc"), PD::input));
    EXPECT_EQ(panel->nodeLabel(), QString());
    EXPECT_EQ(panel->nodeId(), QStringLiteral("cccccc"));
    EXPECT_FALSE(labelField->isVisible());
}
