// A shown panel completes what its node can see now: a link drawn on the canvas into its Aux
// input, or another configuration picked in the window, reaches its editor without the node
// being selected again.
#include "DataPanelTestSupport.h"

#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "canvas/PortView.h"
#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/PathNode.h"
#include "nodes/data/ui/CollectionNodeProperties.h"
#include "nodes/data/ui/DocumentNodeProperties.h"
#include "nodes/data/ui/PathNodeProperties.h"
#include "panels/CollectionEditorModel.h"
#include "panels/RowEditTextField.h"
#include "records/Configuration.h"
#include "tests/support/ScreenGrab.h"

#include <QUndoStack>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Opens completion popups inside shown panels with real key and mouse events, then reads the
// offered values from the popup's own controller. The first test keeps a whole window open on one
// node while the project around it changes, and asks the same editor again after each change. The
// other two show a single panel through the fixture's show() and follow a chosen entry from the
// popup into the field and on into the node's stored property. Each node property is read straight
// from the node, so a value that only reached the widget fails the test.
class AuxContextTest : public DataPanelFixture
{
protected:
    static void SetUpTestSuite()
    {
        // This static method hides the base one and googletest calls only this name, so the base
        // must be called by hand; otherwise no node kinds or panels would be registered.
        DataPanelFixture::SetUpTestSuite();
        CompletionPopup::install();
    }

    std::shared_ptr<Configuration> configuration(const QString &name, const QString &variable,
                                                 bool selected)
    {
        QvCollection variables;
        variables.elements.append(
            std::make_shared<QvCollectionElement>(variable, QStringLiteral("1"), QString()));
        return std::make_shared<Configuration>(name, name, selected, variables);
    }

    // The centre of a node's port on the canvas, in the canvas viewport's coordinates.
    QPoint portPoint(MainController *canvas, const Node &node, PortType type,
                     PortDirection direction) const
    {
        // A port without a frame is skipped, since it has no place on the canvas to click. The
        // result is the view's origin plus the centre of the port's frame, mapped from scene to
        // viewport coordinates, so mouse events at this point must go to the scroller's viewport.
        NodeView *view = canvas->canvas()->nodeView(node.id());
        EXPECT_TRUE(view);
        const auto &ports = direction == PortDirection::input ? view->inlets() : view->outlets();
        for (const auto &port : ports) {
            if (port->port() && port->port()->portType() == type && port->frame())
                return canvas->scroller()->mapFromScene(view->frameOrigin() +
                                                        port->frame()->center());
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the caller goes on with the point (0, 0).
        ADD_FAILURE() << "no such port";
        return {};
    }

    // What the editor's completion popup offers after `typed`.
    static QStringList offered(EditorView *editor, const QString &typed)
    {
        // Return starts a fresh line first, so that `typed` is not joined to text left by an
        // earlier call. The typed text stays in the editor afterwards; calling this three times
        // with "{{" leaves three such lines.
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, typed);
        auto *popup = dynamic_cast<CompletionPopup *>(editor->completer());
        // An empty list means either that there is no such completer or that nothing opened within
        // three seconds. A check that a value is absent therefore proves little unless another
        // check finds a value in the same list.
        if (!popup || !QTest::qWaitFor([&] { return popup->isOpen(); }, 3000))
            return {};
        QStringList values;
        for (const auto &row : popup->window()->controller()->entries())
            values << row.entry.value;
        QTest::keyClick(editor, Qt::Key_Escape);
        return values;
    }
};

bool anyStartsWith(const QStringList &values, const QString &prefix)
{
    return std::any_of(values.begin(), values.end(),
                       [&](const QString &value) { return value.startsWith(prefix); });
}

} // namespace

TEST_F(AuxContextTest, ALinkAddedOnTheCanvasAndAnotherConfigurationReachTheShownEditor)
{
    // The source is given its document and its place before the window exists. Only its id matters
    // later: the entries it contributes to completion are recognised by starting with that id.
    auto source = addNode<DocumentNode>(*project);
    DocumentPropertyWrapper json = source->documentProperty()->value();
    json.document =
        Document(DocumentLang::JSON, QStringLiteral(R"({"token": "t"})"), StringEncoding::utf8);
    source->documentProperty()->setValue(json);
    source->setCanvasOrigin(QPointF(40, 60));
    auto shown = addNode<DocumentNode>(*project);
    shown->setCanvasOrigin(QPointF(320, 60));
    // Just one configuration is selected at the start. The unselected one sits at index 1, which
    // is the index checked after the selector is used.
    project->setConfigurations(
        {configuration(QStringLiteral("staging"), QStringLiteral("stagingHost"), true),
         configuration(QStringLiteral("live"), QStringLiteral("liveHost"), false)});

    // Declared before the window that receives its address, so it is destroyed after the window.
    QUndoStack undo;
    MainWindowController window(project, &undo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Keyboard focus needs an active window, and the completion popup depends on focus, so the
    // test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TabContainerController *tabs = window.containerController()->tabContainer();
    tabs->inspect(shown);
    auto *panel = dynamic_cast<DocumentNodeProperties *>(tabs->currentPanel());
    ASSERT_TRUE(panel);
    EditorView *editor = panel->editorController()->textView();

    QStringList values = offered(editor, QStringLiteral("{{"));
    // This would also pass on an empty list; the next check, which needs the configuration's
    // variable in the same list, shows that the popup did open.
    EXPECT_FALSE(anyStartsWith(values, source->id())) << "nothing linked yet";
    EXPECT_TRUE(values.contains(QStringLiteral("env.stagingHost")));

    // The user draws the link from the source's output to the shown node's Aux input.
    MainController *canvas = window.containerController()->mainController();
    QWidget *viewport = canvas->scroller()->viewport();
    const QPoint from = portPoint(canvas, *source, PortType::Document, PortDirection::output);
    const QPoint to = portPoint(canvas, *shown, PortType::Aux, PortDirection::input);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The pointer travels in four moves so that the canvas sees a drag and not a jump. Multiplying
    // before dividing makes the last move land exactly on `to`: for a distance of 10, 10 * 4 / 4
    // is 10, while a rounded quarter of 3 taken four times would give 12.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, from + (to - from) * step / 4);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // Stops here if the drag missed a port, since the completion checks below would then fail for
    // a misleading reason.
    ASSERT_EQ(project->links().size(), 1);
    ASSERT_EQ(tabs->currentPanel(), panel) << "the node was not selected again";

    // `editor` is still the pointer taken before the link was drawn, so the new entries must come
    // from the panel that was already open.
    values = offered(editor, QStringLiteral("{{"));
    EXPECT_TRUE(anyStartsWith(values, source->id())) << values.join(' ').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("env.stagingHost")));

    // Another configuration picked in the window's selector.
    QComboBox *selector = window.configSelector();
    selector->setFocus();
    // Down on the closed selector moves to its next entry; the assertion below confirms that this
    // is the configuration at index 1.
    QTest::keyClick(selector, Qt::Key_Down);
    ASSERT_TRUE(project->configurations().at(1)->selected());
    values = offered(editor, QStringLiteral("{{"));
    EXPECT_TRUE(values.contains(QStringLiteral("env.liveHost")));
    // Variables come from the selected configuration alone, so the old name has to disappear,
    // while the linked node's entries stay.
    EXPECT_FALSE(values.contains(QStringLiteral("env.stagingHost")));
    EXPECT_TRUE(anyStartsWith(values, source->id()));
    grabToScreens(&window, QStringLiteral("document-panel-aux-context"));
}

TEST_F(AuxContextTest, CollectionCellsCompleteTheConfigurationsVariablesAndStoreTheChoice)
{
    auto node = addNode<CollectionNode>(*project);
    project->setConfigurations(
        {configuration(QStringLiteral("staging"), QStringLiteral("stagingHost"), true)});
    auto *shown = show<CollectionNodeProperties>(node);
    ASSERT_TRUE(shown);
    CollectionEditorTable *table = shown->editorController()->tableView();
    const auto edit = [&](int column) {
        // The collection is empty, yet the table still offers a row 0 to type into.
        const QRect cell = table->visualRect(table->model()->index(0, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // The click opens an editor inside the table and that editor takes the focus, which is how
        // it is found. The result may be null, so callers assert on it.
        auto *field = qobject_cast<RowEditTextField *>(QApplication::focusWidget());
        EXPECT_TRUE(field && table->isAncestorOf(field));
        return field;
    };
    // Types "{{st" into the cell, checks what the popup offers, and picks the row with Return.
    const auto complete = [&](RowEditTextField *field) {
        QTest::keyClicks(field, QStringLiteral("{{st"));
        auto *popup = dynamic_cast<CompletionPopup *>(field->completer());
        EXPECT_TRUE(popup);
        if (!popup || !QTest::qWaitFor([&] { return popup->isOpen(); }, 3000))
            return;
        QStringList values;
        for (const auto &row : popup->window()->controller()->entries())
            values << row.entry.value;
        // An exact comparison: "st" must narrow the list to the one variable whose name starts
        // with it.
        EXPECT_EQ(values, QStringList{QStringLiteral("env.stagingHost")});
        grabToScreens(shown, QStringLiteral("collection-panel-completion"));
        grabToScreens(popup->window(), QStringLiteral("collection-panel-completion-popup"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(popup->isOpen());
        EXPECT_EQ(QApplication::focusWidget(), field) << "choosing keeps the cell in edit";
    };
    // Reads the rows from the node, not from the table, so a match proves that the edit was
    // stored.
    const auto storedRows = [&] {
        QStringList rows;
        for (const auto &row : node->collectionProperty()->value().collection.elements)
            rows << row->key() + QLatin1Char('=') + row->value();
        return rows;
    };

    // Keys and descriptions are never substituted: they offer nothing.
    RowEditTextField *key = edit(CollectionEditorModel::KeyColumn);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->enableAutoComplete());
    QTest::keyClicks(key, QStringLiteral("host"));
    // The key is stored while its cell is still being edited, with nothing after the equals sign
    // because no value exists yet.
    EXPECT_EQ(storedRows(), QStringList{QStringLiteral("host=")});

    QTest::keyClick(key, Qt::Key_Tab);
    auto *value = qobject_cast<RowEditTextField *>(QApplication::focusWidget());
    ASSERT_TRUE(value);
    complete(value);
    // Choosing replaces the typed "st" with the full name and adds the closing braces too.
    EXPECT_EQ(value->text(), QStringLiteral("{{env.stagingHost}}"));
    EXPECT_EQ(storedRows(), QStringList{QStringLiteral("host={{env.stagingHost}}")});

    QTest::keyClick(value, Qt::Key_Tab);
    auto *description = qobject_cast<RowEditTextField *>(QApplication::focusWidget());
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->enableAutoComplete());
}

TEST_F(AuxContextTest, ThePathQueryCompletesTheConfigurationsVariables)
{
    auto node = addNode<PathNode>(*project);
    project->setConfigurations(
        {configuration(QStringLiteral("staging"), QStringLiteral("stagingKey"), true)});
    auto *shown = show<PathNodeProperties>(node);
    ASSERT_TRUE(shown);
    AutoHeightEditorView *editor = shown->queryEditor();
    editor->setFocus();
    // The braces follow "$.", so completion has to start in the middle of a query, not only at its
    // beginning.
    QTest::keyClicks(editor, QStringLiteral("$.{{st"));
    auto *popup = dynamic_cast<CompletionPopup *>(editor->completer());
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
    QStringList values;
    for (const auto &row : popup->window()->controller()->entries())
        values << row.entry.value;
    EXPECT_EQ(values, QStringList{QStringLiteral("env.stagingKey")});
    grabToScreens(shown, QStringLiteral("path-panel-completion"));

    // Chosen with Return; the braces typed after it close the variable once.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(popup->isOpen());
    QTest::keyClicks(editor, QStringLiteral("}}.id"));
    EXPECT_EQ(editor->text(), QStringLiteral("$.{{env.stagingKey}}.id"));
    // Nothing is committed before this read: the stored query already matches the editor while the
    // panel is open.
    EXPECT_EQ(node->pathProperty()->value().path.body, QStringLiteral("$.{{env.stagingKey}}.id"));
}
