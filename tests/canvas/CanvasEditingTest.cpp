// Editing on the canvas: the copy buffer shared by every window, paste with fresh ids, undo and
// redo of the edits compared as the project file would store them, snippets, and the side panel.

#include "CanvasFixture.h"

#include "base/JsonText.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasDragData.h"
#include "canvas/CanvasSettingsController.h"
#include "canvas/NodeGroup.h"
#include "canvas/PasteboardHolder.h"
#include "documents/ProjectFileEntry.h"
#include "graph/Notifications.h"
#include "graph/TypedProperties.h"
#include "platform/theme/NamedColors.h"
#include "tests/support/Readability.h"
#include "tests/support/ScreenGrab.h"

#include <QLineF>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

#include <sys/stat.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Command = MainController::Command;

// The project exactly as a save would store it.
std::string fileJson(Project &project)
{
    const auto entry = makeFileEntry(project);
    EXPECT_TRUE(bool(entry));
    return compactJson(entry.value().toJson().value()).toStdString();
}

QString reference(const Node &node)
{
    const auto *kind = dynamic_cast<const KindNode *>(&node);
    return QString::fromStdString(
        kind->record(QStringLiteral("test.reference"))->record().value("node", std::string()));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

using CanvasEditingTest = CanvasFixture;

TEST_F(CanvasEditingTest, PastedNodesGetFreshIdsAndReferencesAmongThemFollow)
{
    auto a = addNode(NodeType::Path, {100, 100}, QStringLiteral("aaaaaa"));
    auto b = addNode(NodeType::Path, {100, 260}, QStringLiteral("bbbbbb"));
    auto c = addNode(NodeType::Hash, {300, 260}, QStringLiteral("cccccc"));
    a->record(QStringLiteral("test.reference"))->setRecord({{"node", "bbbbbb"}});
    b->record(QStringLiteral("test.reference"))->setRecord({{"node", "cccccc"}});
    addLink(a->output(), b->input());
    addLink(b->output(), c->input());
    open();
    EXPECT_FALSE(controller->action(Command::Copy)->isEnabled());

    // a, b and the link between them; the link to c is left behind, and c is not copied.
    canvas()->select(
        {view(QStringLiteral("aaaaaa")), view(QStringLiteral("bbbbbb")), canvas()->links().first()},
        true);
    QTest::keyClick(viewport(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(controller->action(Command::Paste)->isEnabled());
    QTest::keyClick(viewport(), Qt::Key_V, Qt::ControlModifier);

    ASSERT_EQ(project->nodes().size(), 5);
    const auto pastedA = project->nodes()[3];
    const auto pastedB = project->nodes()[4];
    for (const auto &node : {pastedA, pastedB})
        EXPECT_FALSE(QStringList({"aaaaaa", "bbbbbb", "cccccc"}).contains(node->id()));
    EXPECT_NE(pastedA->id(), pastedB->id());
    EXPECT_EQ(reference(*pastedA), pastedB->id()) << "a reference inside the group follows";
    EXPECT_EQ(reference(*pastedB), QStringLiteral("cccccc")) << "one outside it stays";
    // The pointer is not on the canvas: the group goes beside the copied one, as it was laid
    // out, without landing on any node.
    EXPECT_EQ(pastedB->canvasOrigin() - pastedA->canvasOrigin(), QPointF(0, 160));
    EXPECT_LT(QLineF(pastedA->canvasOrigin(), QPointF(100, 100)).length(), 300);
    for (const auto &pasted : {pastedA, pastedB}) {
        for (const QString id : {"aaaaaa", "bbbbbb", "cccccc"})
            EXPECT_FALSE(view(pasted->id())->frame().intersects(view(id)->frame()))
                << id.toStdString();
    }

    // Only the copied link comes along, joining the two pasted nodes.
    ASSERT_EQ(project->links().size(), 3);
    EXPECT_EQ(project->links()[2]->from()->node(), pastedA);
    EXPECT_EQ(project->links()[2]->to()->node(), pastedB);
    EXPECT_EQ(canvas()->links().size(), 3);
    // The pasted views are the selection.
    EXPECT_EQ(canvas()->selected().size(), 3);
    EXPECT_TRUE(view(pastedA->id())->selected());
    EXPECT_FALSE(view(QStringLiteral("aaaaaa"))->selected());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Paste Selection"));
}

TEST_F(CanvasEditingTest, TheCopyBufferIsSharedByEveryWindowAndPasteLandsOnTheLastPress)
{
    auto a = addNode(NodeType::Hash, {120, 80}, QStringLiteral("aaaaaa"));
    auto b = addNode(NodeType::Hash, {200, 240}, QStringLiteral("bbbbbb"));
    open();
    canvas()->select({view(QStringLiteral("aaaaaa")), view(QStringLiteral("bbbbbb"))}, true);
    // Cut takes them out of this window.
    QTest::keyClick(viewport(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(project->nodes().isEmpty());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Remove Selection"));

    // Another window on another project.
    auto other = std::make_shared<Project>();
    RecordingHost otherHost;
    QUndoStack otherUndo;
    MainController second(other, otherHost, &otherUndo);
    EXPECT_TRUE(second.action(Command::Paste)->isEnabled());
    // Nothing selected and a press on the empty canvas: the group's top-left lands there.
    second.canvas()->select({}, true);
    second.resize(800, 600);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QWidget *secondViewport = second.scroller()->viewport();
    QTest::mouseClick(secondViewport, Qt::LeftButton, {},
                      second.scroller()->mapFromScene(QPointF(400, 300)));
    second.action(Command::Paste)->trigger();
    ASSERT_EQ(other->nodes().size(), 2);
    EXPECT_EQ(other->nodes()[0]->canvasOrigin(), QPointF(400, 300));
    EXPECT_EQ(other->nodes()[1]->canvasOrigin(), QPointF(480, 460));

    // Again with the pointer still there: next to the first paste, not on it.
    second.action(Command::Paste)->trigger();
    ASSERT_EQ(other->nodes().size(), 4);
    EXPECT_NE(other->nodes()[2]->id(), other->nodes()[0]->id());
    for (int pasted : {2, 3}) {
        const QRectF frame = second.canvas()->nodeView(other->nodes()[pasted]->id())->frame();
        for (int first : {0, 1})
            EXPECT_FALSE(
                frame.intersects(second.canvas()->nodeView(other->nodes()[first]->id())->frame()));
        EXPECT_LT(QLineF(frame.topLeft(), QPointF(400, 300)).length(), 300);
    }

    // A buffer that holds no group pastes nothing and loses nothing, nor does one nested too
    // deeply to read (which once overflowed the stack).
    for (const QByteArray &buffer :
         {QByteArray("{\"nodeEntries\":"),
          "{\"x\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + ",\"nodeEntries\":[]}"}) {
        PasteboardHolder::shared().setCopyBuffer(buffer);
        second.action(Command::Paste)->trigger();
        EXPECT_EQ(other->nodes().size(), 4);
    }
}

// Ctrl+V puts the copied group where the pointer is; over other nodes it takes the nearest free
// spot; with the pointer off the canvas (the Edit menu) it goes beside the copied nodes.
TEST_F(CanvasEditingTest, PasteLandsAtThePointerAndNeverOnANode)
{
    auto a = addNode(NodeType::Hash, {100, 100}, QStringLiteral("aaaaaa"));
    auto b = addNode(NodeType::Hash, {100, 220}, QStringLiteral("bbbbbb"));
    addLink(a->output(), b->input());
    open();
    canvas()->select(QList<Selectable *>{view(QStringLiteral("aaaaaa")),
                                         view(QStringLiteral("bbbbbb")), canvas()->links().first()},
                     true);
    QTest::keyClick(viewport(), Qt::Key_C, Qt::ControlModifier);

    move(QPointF(520, 330));
    QTest::keyClick(viewport(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(project->nodes().size(), 4);
    EXPECT_EQ(project->nodes()[2]->canvasOrigin(), QPointF(520, 330));
    EXPECT_EQ(project->nodes()[3]->canvasOrigin(), QPointF(520, 450));
    EXPECT_EQ(project->links().size(), 2) << "the copied link joins the pasted pair";

    // Over the first pasted node: as near the pointer as the canvas is free.
    move(QPointF(540, 340));
    QTest::keyClick(viewport(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(project->nodes().size(), 6);
    // Off the canvas, as when Paste is chosen from the menu bar.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(controller->scroller(), &leave);
    controller->action(Command::Paste)->trigger();
    ASSERT_EQ(project->nodes().size(), 8);
    EXPECT_LT(QLineF(project->nodes()[6]->canvasOrigin(), QPointF(100, 100)).length(), 300);

    const QList<NodeView *> &views = canvas()->nodes();
    for (qsizetype i = 0; i < views.size(); ++i) {
        for (qsizetype j = i + 1; j < views.size(); ++j)
            EXPECT_FALSE(views[i]->frame().intersects(views[j]->frame()))
                << views[i]->nodeId().toStdString() << " over " << views[j]->nodeId().toStdString();
    }
    EXPECT_LT(QLineF(project->nodes()[4]->canvasOrigin(), QPointF(540, 340)).length(), 300);
    grabToScreens(controller.get(), QStringLiteral("canvas-pasted-at-pointer"));
}

// Each undoable edit, undone and redone, gives back exactly the project file it started from
// and the one it made.
TEST_F(CanvasEditingTest, UndoAndRedoRestoreTheProjectFileExactly)
{
    auto a = addNode(NodeType::Hash, {40, 40}, QStringLiteral("aaaaaa"));
    auto b = addNode(NodeType::Hash, {40, 200}, QStringLiteral("bbbbbb"));
    auto c = addNode(NodeType::Hash, {300, 40}, QStringLiteral("cccccc"));
    auto out = addNode(NodeType::Print, {300, 360}, QStringLiteral("out001"));
    addLink(a->output(), b->input());
    addLink(b->output(), out->port(PortType::AnyValue, PD::input));
    addLink(a->output(), out->port(PortType::AnyValue, PD::input));
    open();

    const struct
    {
        const char *name;
        QString undoText;
        std::function<void()> edit;
    } edits[] = {
        {"remove a node with its links", QStringLiteral("Remove Selection"),
         [&] {
             click(view(QStringLiteral("bbbbbb"))->frame().center());
             QTest::keyClick(viewport(), Qt::Key_Delete);
         }},
        {"paste a copied node", QStringLiteral("Paste Selection"),
         [&] {
             click(view(QStringLiteral("cccccc"))->frame().center());
             QTest::keyClick(viewport(), Qt::Key_C, Qt::ControlModifier);
             QTest::keyClick(viewport(), Qt::Key_V, Qt::ControlModifier);
         }},
        {"add a link by dragging", QStringLiteral("Add Link"),
         [&] {
             drag(portCentre(QStringLiteral("cccccc"), PD::output),
                  portCentre(QStringLiteral("out001"), PD::input));
         }},
        {"replace the link of a full port", QStringLiteral("Add Link"),
         [&] {
             drag(portCentre(QStringLiteral("cccccc"), PD::output),
                  portCentre(QStringLiteral("bbbbbb"), PD::input));
         }},
    };
    for (const auto &row : edits) {
        SCOPED_TRACE(row.name);
        const std::string before = fileJson(*project);
        row.edit();
        const std::string after = fileJson(*project);
        ASSERT_NE(after, before);
        EXPECT_EQ(undo.undoText(), row.undoText);

        undo.undo();
        EXPECT_EQ(fileJson(*project), before);
        EXPECT_EQ(canvas()->nodes().size(), project->nodes().size());
        EXPECT_EQ(canvas()->links().size(), project->links().size());
        undo.redo();
        EXPECT_EQ(fileJson(*project), after);
        EXPECT_EQ(canvas()->nodes().size(), project->nodes().size());
        EXPECT_EQ(canvas()->links().size(), project->links().size());
        // Back to the start for the next edit, which finds the same project.
        undo.undo();
        ASSERT_EQ(fileJson(*project), before);
        canvas()->clearSelection();
    }
}

TEST_F(CanvasEditingTest, ASnippetLandsWithItsTopLeftAtThePointAndEndsTheUndoHistory)
{
    // A snippet of two linked nodes, stored as a file in the snippets folder.
    auto group = std::make_shared<Project>();
    auto first = std::static_pointer_cast<KindNode>(makeKind(NodeType::Hash));
    auto second = std::static_pointer_cast<KindNode>(makeKind(NodeType::Hash));
    first->setCanvasOrigin({100, 200});
    second->setCanvasOrigin({160, 320});
    group->setNodes({first, second});
    group->setLinks({Link::make(first->output(), second->input()).value()});
    const QString snippet = host.snippetFolder.filePath(QStringLiteral("pair.json"));
    writeFile(snippet, *encodeNodeGroup(*group));
    const QString broken = host.snippetFolder.filePath(QStringLiteral("broken.json"));
    writeFile(broken, "{\"nodeEntries\": [");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("pair.json"));
    QFile::copy(snippet, outside);

    auto existing = addNode(NodeType::Hash, {500, 500}, QStringLiteral("exists"));
    open();
    click(view(QStringLiteral("exists"))->frame().center());
    QTest::keyClick(viewport(), Qt::Key_Delete);
    ASSERT_EQ(undo.count(), 1);

    // Files that are not snippets, or not inside the snippets folder, change nothing; a FIFO
    // is not opened for reading (which would wait for a writer).
    const QString fifo = host.snippetFolder.filePath(QStringLiteral("fifo.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path :
         {broken, outside, fifo, host.snippetFolder.filePath("missing.json")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(controller->editing().insertSnippet(path, {3, 500}).isEmpty());
        EXPECT_TRUE(project->nodes().isEmpty());
        EXPECT_EQ(undo.count(), 1);
    }

    const QList<Selectable *> views = controller->editing().insertSnippet(snippet, {3, 500});
    ASSERT_EQ(views.size(), 3);
    ASSERT_EQ(project->nodes().size(), 2);
    EXPECT_EQ(project->nodes()[0]->canvasOrigin(), QPointF(10, 500));
    EXPECT_EQ(project->nodes()[1]->canvasOrigin(), QPointF(70, 620));
    EXPECT_NE(project->nodes()[0]->id(), first->id());
    EXPECT_EQ(project->links().size(), 1);
    EXPECT_EQ(canvas()->selected(), views);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(host.edits, 1);

    // From the canvas menu, a drop and the node picker too.
    host.snippetItems = {{snippet, QStringLiteral("pair")}};
    press(QPointF(600, 100), {}, Qt::RightButton);
    QTRY_VERIFY(controller->menus().canvasMenu()->isVisible());
    controller->menus().canvasMenu()->close();
    release(QPointF(600, 100), {}, Qt::RightButton);
    QMenu *menu = controller->menus().snippetMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("pair"));
    menu->actions().first()->trigger();
    ASSERT_EQ(project->nodes().size(), 4);
    EXPECT_EQ(project->nodes()[2]->canvasOrigin(), QPointF(600, 100));

    CanvasDragData data;
    data.snippets = {{snippet, QStringLiteral("pair")}};
    QMimeData mime;
    data.writeTo(mime);
    QDragEnterEvent enter(at({300, 40}), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &enter);
    QDropEvent drop(QPointF(at({300, 40})), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &drop);
    ASSERT_EQ(project->nodes().size(), 6);
    EXPECT_EQ(project->nodes()[4]->canvasOrigin(), QPointF(300, 40));

    emit Notifications::shared().nodeSelectorDismissedWithSnippet(snippet,
                                                                  QStringLiteral("another"));
    EXPECT_EQ(project->nodes().size(), 6);
    emit Notifications::shared().nodeSelectorDismissedWithSnippet(snippet, project->transientId());
    EXPECT_EQ(project->nodes().size(), 8);
}

// The side panel is no themed area: its sheet buttons take the desktop's colours, and take them
// again when the desktop switches between light and dark (as the application passes it on).
TEST_F(CanvasEditingTest, TheSidePanelsSheetButtonsFollowTheDesktopSwitch)
{
    open();
    host.offersAll = true;
    CanvasSettingsController panel(host);
    panel.resize(300, 260);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(panel.projectSettingsButton()->isEnabled());
    const NamedColors::Appearance appearanceBefore = NamedColors::appearance();
    const QPalette desktopBefore = panel.palette();
    const QPalette darkDesktop = test::darkDesktopPalette(desktopBefore);
    const struct
    {
        const char *name;
        NamedColors::Appearance appearance;
        QPalette desktop;
    } switches[] = {{"dark", NamedColors::Appearance::Dark, darkDesktop},
                    {"light", NamedColors::Appearance::Light, desktopBefore}};
    for (const auto &to : switches) {
        SCOPED_TRACE(to.name);
        // Qt hands the running application's widgets the desktop's new palette.
        panel.setPalette(to.desktop);
        NamedColors::setAppearance(to.appearance);
        emit Notifications::shared().interfaceThemeChanged();
        const QImage shown = panel.grab().toImage();
        const QColor background = shown.pixelColor(2, shown.height() - 2);
        ASSERT_EQ(background, to.desktop.color(QPalette::Window));
        for (QPushButton *button :
             {panel.projectSettingsButton(), panel.environmentVariablesButton()}) {
            // The title, inside the button's outline.
            const QRect title = button->geometry().adjusted(4, 4, -4, -4);
            EXPECT_GT(test::strongestContrast(shown, title, background), 3.0)
                << button->text().toStdString();
        }
        grabToScreens(&panel, QStringLiteral("canvas-side-panel-") + QLatin1String(to.name));
    }
    NamedColors::setAppearance(appearanceBefore);
}

TEST_F(CanvasEditingTest, TheSidePanelEnablesAndDisablesTheSelectedNodesOnly)
{
    auto a = addNode(NodeType::Hash, {40, 40}, QStringLiteral("aaaaaa"));
    auto b = addNode(NodeType::Hash, {40, 200}, QStringLiteral("bbbbbb"));
    auto c = addNode(NodeType::Hash, {300, 200}, QStringLiteral("cccccc"));
    b->property<BooleanProperty>(QStringLiteral("node.enabled"))->setValue(false);
    addLink(a->output(), b->input());
    open();
    host.offersAll = true;
    CanvasSettingsController panel(host);
    panel.resize(300, 260);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // A new panel has no selection.
    EXPECT_FALSE(panel.enableButton()->isEnabled());

    panel.updateSelectionButtons({canvas()->links().first()});
    EXPECT_FALSE(panel.disableButton()->isEnabled()) << "a link alone";

    QSignalSpy announcements(&Notifications::shared(), &Notifications::enableStateChanged);
    panel.updateSelectionButtons({canvas()->links().first(), view(QStringLiteral("aaaaaa")),
                                  view(QStringLiteral("bbbbbb"))});
    ASSERT_TRUE(panel.disableButton()->isEnabled());
    const int edits = host.edits;
    QTest::mouseClick(panel.disableButton(), Qt::LeftButton);
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled()) << "every node gets the same value";
    EXPECT_TRUE(c->enabled());
    EXPECT_EQ(host.edits, edits + 1) << "the document knows its saved flags changed";
    QTest::mouseClick(panel.disableButton(), Qt::LeftButton);
    EXPECT_EQ(host.edits, edits + 1) << "nothing changed, nothing to save";
    QTest::mouseClick(panel.enableButton(), Qt::LeftButton);
    EXPECT_TRUE(a->enabled());
    EXPECT_TRUE(b->enabled());
    EXPECT_EQ(announcements.count(), 0);

    // The panel may outlive the views it was handed.
    click(view(QStringLiteral("aaaaaa"))->frame().center());
    QTest::keyClick(viewport(), Qt::Key_Delete);
    QTest::mouseClick(panel.disableButton(), Qt::LeftButton);
    EXPECT_FALSE(b->enabled());

    QTest::mouseClick(panel.projectSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(host.projectSettingsOpened, 1);
    grabToScreens(&panel, QStringLiteral("canvas-side-panel"));
}
