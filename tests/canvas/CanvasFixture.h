/*
 * Gives canvas tests a real controller on a project they fill themselves, with a host that records
 * calls instead of acting on them. A test adds nodes and links first, then calls open(), which
 * creates the controller; the helpers that look up views or send mouse events work only after
 * that. Points are given in canvas coordinates and converted to viewport positions as each event
 * is sent. Results are read from the project, the undo stack and the host's counters.
 */
#pragma once

#include "CanvasTestKinds.h"

#include "canvas/CanvasHost.h"
#include "canvas/LinkView.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "graph/Project.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace ulvo::test {

// The window side of the canvas, recording what the canvas asks of it.
class RecordingHost : public CanvasHost
{
public:
    // One switch answers for every feature, so a test cannot offer one and withhold another.
    bool offers(Feature) const override { return offersAll; }
    void inspect(const QList<Selectable *> &selection, bool rubberBand) override
    {
        ++inspections;
        lastInspected = selection;
        inspectedDuringRubberBand = rubberBand;
    }
    void inspectNode(const std::shared_ptr<Node> &node) override { inspectedNodes.append(node); }
    void documentEdited() override { ++edits; }
    void linkAdded() override { ++linksAdded; }
    void showDocumentation(const QString &path) override { documentation.append(path); }
    void runSelection(const std::shared_ptr<Project> &project) override { ran.append(project); }
    void openProjectSettings() override { ++projectSettingsOpened; }
    QString snippetsFolder() const override { return snippetFolder.path(); }
    QList<SnippetSelectItem> snippets() const override { return snippetItems; }

    bool offersAll = false;
    int inspections = 0;
    // Plain pointers from the latest call only, not owned here: they must not be followed once the
    // canvas has removed the views.
    QList<Selectable *> lastInspected;
    bool inspectedDuringRubberBand = false;
    QList<std::shared_ptr<Node>> inspectedNodes;
    int edits = 0;
    int linksAdded = 0;
    QStringList documentation;
    QList<std::shared_ptr<Project>> ran;
    int projectSettingsOpened = 0;
    // A fresh directory for each host, deleted with it, so snippet files written by one test are
    // not seen by the next.
    QTemporaryDir snippetFolder;
    QList<SnippetSelectItem> snippetItems;
};

// A canvas pane on a project of test kinds, shown offscreen and driven with real mouse events on
// the view's viewport at canvas points.
class CanvasFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCanvasTestKinds();
        // Clicks in quick succession are not double clicks unless a test says so.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    }
    void TearDown() override
    {
        // The controller was given the host and the undo stack by reference and pointer, so it
        // goes while both still exist.
        controller.reset();
        // The style hints belong to the application and not to the test, so the zero interval
        // would otherwise carry over into later tests.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    }

    std::shared_ptr<KindNode> addNode(NodeType type, const QPointF &origin, const QString &id)
    {
        auto node = std::static_pointer_cast<KindNode>(makeKind(type));
        node->setId(id);
        node->setCanvasOrigin(origin);
        // Goes straight into the project and not through the undo stack, so a test that sets up
        // its nodes before open() starts with an empty undo history.
        project->insert(node);
        return node;
    }
    std::shared_ptr<Link> addLink(const std::shared_ptr<Port> &from,
                                  const std::shared_ptr<Port> &to)
    {
        // The result is taken without a check, so the two ports must be ones that can be linked.
        auto link = Link::make(from, to).value();
        project->appendLink(link);
        return link;
    }

    // A failed ASSERT here returns from open() only; the calling test carries on with its next
    // line.
    void open(QSize size = QSize(1000, 700))
    {
        controller = std::make_unique<MainController>(project, host, &undo);
        controller->resize(size);
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
        // Shortcuts reach the pane only while its window is active.
        controller->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
    }

    NodeCanvas *canvas() const { return controller->canvas(); }
    QWidget *viewport() const { return controller->scroller()->viewport(); }
    NodeView *view(const QString &id) const { return canvas()->nodeView(id); }
    QPoint at(const QPointF &point) const { return controller->scroller()->mapFromScene(point); }
    // The centre of a port on the canvas.
    QPointF portCentre(const QString &nodeId, PortDirection direction, int index = 0) const
    {
        // The id must belong to a node that has a view, and the index to an existing port, as
        // neither is checked here.
        NodeView *nodeView = view(nodeId);
        const auto &list =
            direction == PortDirection::input ? nodeView->inlets() : nodeView->outlets();
        // Port frames are relative to their node, so the node's origin is added to get a canvas
        // point.
        return nodeView->frameOrigin() + list.at(index)->frame()->center();
    }

    void press(const QPointF &point, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        // Remembered so that move() can tell a drag from a hover; a press sent without this helper
        // would leave later moves treated as hovers.
        m_buttons |= button;
        QTest::mousePress(viewport(), button, modifiers, at(point));
    }
    void move(const QPointF &point)
    {
        if (m_buttons != Qt::NoButton) {
            QTest::mouseMove(viewport(), at(point));
            return;
        }
        // QTest moves the system pointer for a move without buttons; a hover needs the event.
        const QPoint position = at(point);
        QMouseEvent hover(QEvent::MouseMove, position, viewport()->mapToGlobal(position),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &hover);
    }
    void release(const QPointF &point, Qt::KeyboardModifiers modifiers = {},
                 Qt::MouseButton button = Qt::LeftButton)
    {
        // Clears this button only, so with two held the next move() still counts as a drag.
        m_buttons &= ~button;
        QTest::mouseRelease(viewport(), button, modifiers, at(point));
    }
    void click(const QPointF &point, Qt::KeyboardModifiers modifiers = {})
    {
        press(point, modifiers);
        release(point, modifiers);
    }
    // Press, a few moves on the way, release.
    void drag(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers releaseModifiers = {})
    {
        press(from);
        // From (0, 0) to (100, 40) the moves go to (25, 10), (50, 20), (75, 30) and (100, 40). The
        // last one reaches the end point, so the release comes where the pointer already is.
        for (int step = 1; step <= 4; ++step)
            move(from + (to - from) * step / 4.0);
        release(to, releaseModifiers);
    }

    QList<QString> linkTexts() const
    {
        QList<QString> texts;
        // Follows the project's link order, so a comparison with a fixed list also checks the
        // order.
        for (const auto &link : project->links())
            texts.append(link->description());
        return texts;
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    RecordingHost host;
    QUndoStack undo;
    // Empty until open(). Declared after the project, host and undo stack, so it is also destroyed
    // before them.
    std::unique_ptr<MainController> controller;

private:
    Qt::MouseButtons m_buttons;
};

} // namespace ulvo::test
