/*
 * Drives the snippet life cycle through a real document window, using synthetic mouse and key
 * events where a user would click or type. A selection on the canvas becomes a snippet through the
 * edit sheet, and the results are then read back from disk through a separate SnippetStore, so the
 * tests check what was written and not only what the widgets show. The later steps of the first
 * test build on the file its first save made, so their order matters. Sheets and confirmations
 * delete themselves on closing, which the tests observe as a QPointer turning null.
 */
#include "tests/support/QtTry.h"

#include "TestKinds.h"

#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "canvas/SnippetDeleteConfirmation.h"
#include "canvas/SnippetEditController.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/SnippetStore.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "graph/Project.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

namespace ulvo::test {
namespace {

using Command = MainController::Command;

// A document window of two linked nodes, whose canvas saves snippets into the user's snippets
// folder.
class SnippetWorkflowTest : public ::testing::Test
{
protected:
    // The order matters: the data folder, keychain and cipher are in place before the project and
    // window exist, so nothing built here starts out with the user's own.
    void SetUp() override
    {
        // A data folder of this test's own: other tests use the user's snippets folder at once.
        m_dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        project = std::make_shared<Project>();
        // Without a kind, makeNode gives NodeType::Hash; together with the Print node this is the
        // pair of kinds the saved snippet is expected to list.
        auto source = makeNode(QStringLiteral("source"));
        auto out = makeNode(QStringLiteral("out"), NodeType::Print);
        source->setCanvasOrigin(QPointF(60, 80));
        out->setCanvasOrigin(QPointF(360, 80));
        project->insert(source);
        project->insert(out);
        connect(*project, source, out);
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->resize(1100, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        folder = container().snippetsFolder();
        // Stops the test before it can write or delete anything if the snippets folder is not
        // inside the temporary directory.
        ASSERT_TRUE(folder.startsWith(dataHome.path()));
    }
    // The window goes first, while the cipher and keychain it may still use are installed; the
    // environment is put back last.
    void TearDown() override
    {
        window.reset();
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
        qputenv("XDG_DATA_HOME", m_dataHome);
    }

    ContainerController &container() { return *window->containerController(); }
    MainController &canvas() { return *container().mainController(); }
    QWidget *viewport() { return canvas().scroller()->viewport(); }
    // Turns a scene point into viewport coordinates, which mouse events need; the result depends
    // on the current scroll position.
    QPoint at(const QPointF &point) { return canvas().scroller()->mapFromScene(point); }

    // Clicks the middle of the node's frame. Without modifiers the node is selected alone; with
    // Control it joins the selection, as the two kinds in the saved snippet show.
    void clickNode(const QString &id, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers,
                          at(canvas().canvas()->nodeView(id)->frame().center()));
    }
    // Right-clicks the empty canvas: its menu opens where the pointer is.
    QMenu *openCanvasMenu()
    {
        // The point lies clear of both nodes, which start at x 60 and 360 with y 80. The selection
        // made beforehand has to survive this click, because the snippet is created from it.
        QTest::mousePress(viewport(), Qt::RightButton, {}, at({700, 500}));
        QTest::mouseRelease(viewport(), Qt::RightButton, {}, at({700, 500}));
        QMenu *menu = canvas().menus().canvasMenu();
        // The menu may appear only after events have been processed, so this waits; a null result
        // means it never became visible, and callers must check for it.
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
            return nullptr;
        return menu;
    }
    // Types `text` into `field` after clicking it, replacing what it held.
    static void type(QWidget *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, field->height() / 2));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // Finds the button by its object name, not its label. The assertion leaves only this helper,
    // so a missing button is reported but the calling test goes on.
    static void press(QWidget *sheet, const char *button)
    {
        auto *target = sheet->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(target) << button;
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // Waits until a sheet under the window is visible and returns it, or null on timeout. The
    // lambda looks it up anew on each try because the sheet may not exist yet at the first one.
    SnippetEditController *openSheet()
    {
        SnippetEditController *sheet = nullptr;
        if (!QTest::qWaitFor([&] {
                sheet = window->findChild<SnippetEditController *>();
                return sheet && sheet->isVisible();
            }))
            return nullptr;
        return sheet;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    // The window holds a pointer to this stack, so the stack must outlive it; TearDown destroys
    // the window before the members go.
    QUndoStack undoStack;
    std::shared_ptr<Project> project;
    std::unique_ptr<MainWindowController> window;
    // Each test gets a fresh fixture and so a fresh directory, which is why the store can be
    // expected to hold exactly the snippets that test saved.
    QTemporaryDir dataHome;
    QString folder;

private:
    // The variable's value before SetUp changed it, kept for TearDown.
    QByteArray m_dataHome;
};

// Follows one snippet from creation to deletion. The path read after the first save is reused by
// the edit, cancel and delete steps, so each step relies on the file state the one before it left.
TEST_F(SnippetWorkflowTest, SelectSnippetNameSaveEditAndDelete)
{
    clickNode(QStringLiteral("source"));
    clickNode(QStringLiteral("out"), Qt::ControlModifier);
    QMenu *menu = openCanvasMenu();
    ASSERT_TRUE(menu);
    QAction *create = canvas().action(Command::CreateSnippet);
    ASSERT_TRUE(create->isEnabled());
    // Clicks the entry where the menu draws it instead of triggering the action, so the menu's own
    // mouse handling is covered too.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(create).center());

    QPointer<SnippetEditController> sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->gridController()->nameField()->text().isEmpty());
    // The padding is deliberate: outer spaces are trimmed on saving, while the double space inside
    // the keywords stays, so " hello  world " is stored as "hello  world".
    type(sheet->gridController()->nameField(), QStringLiteral("  Greeting  "));
    type(sheet->gridController()->keywordField(), QStringLiteral(" hello  world "));
    QTest::keyClicks(sheet->editorController()->textView(), QStringLiteral("Says *hello*"));
    grabToScreens(sheet, QStringLiteral("snippet_editor"));
    press(sheet, "saveButton");
    // The sheet closes and is deleted only after a successful save, so a null pointer here also
    // means that the file can be read.
    QTRY_VERIFY(!sheet);

    // Listed by the store and offered in the canvas menu.
    SnippetStore store(folder);
    const QList<SnippetInfo> saved = store.list();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].title, QStringLiteral("Greeting"));
    EXPECT_EQ(saved[0].keywords, QStringLiteral("hello  world"));
    EXPECT_EQ(saved[0].doc, QStringLiteral("Says *hello*"));
    EXPECT_EQ(saved[0].kinds, (QList<NodeType>{NodeType::Hash, NodeType::Print}));
    const QString path = saved[0].path;
    menu = openCanvasMenu();
    ASSERT_TRUE(menu);
    QMenu *snippets = canvas().menus().snippetMenu();
    ASSERT_EQ(snippets->actions().size(), 1);
    EXPECT_EQ(snippets->actions().first()->text(), QStringLiteral("Greeting"));
    menu->close();

    // Edit: the sheet shows what the file holds and saves over it.
    sheet = SnippetEditController::forFile(path, folder, window.get());
    ASSERT_TRUE(sheet);
    // The test opens this sheet itself, so it has to ask for deletion on close; otherwise the
    // sheet would merely hide and the wait for a null pointer would time out.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->gridController()->nameField()->text(), QStringLiteral("Greeting"));
    EXPECT_EQ(sheet->editorController()->currentDocument().body, QStringLiteral("Says *hello*"));
    type(sheet->gridController()->keywordField(), QStringLiteral("greeting"));
    press(sheet, "saveButton");
    QTRY_VERIFY(!sheet);
    const QList<SnippetInfo> edited = store.list();
    ASSERT_EQ(edited.size(), 1);
    // Still one entry at the same path: saving an edit replaces the file and does not add a second
    // snippet.
    EXPECT_EQ(edited[0].path, path);
    EXPECT_EQ(edited[0].keywords, QStringLiteral("greeting"));

    // Cancel writes nothing.
    const QByteArray before = contentOf(path);
    sheet = SnippetEditController::forFile(path, folder, window.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    type(sheet->gridController()->nameField(), QStringLiteral("Changed"));
    press(sheet, "cancelButton");
    QTRY_VERIFY(!sheet);
    EXPECT_EQ(contentOf(path), before);

    // Delete: Cancel keeps the file, OK removes it, and a removal that fails is said.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        QPointer<SnippetDeleteConfirmation> ask =
            new SnippetDeleteConfirmation(path, QStringLiteral("Greeting"), folder, window.get());
        // The spy is attached before the dialog opens and keeps its count after the dialog is
        // deleted, so it can be read once the dialog has gone.
        QSignalSpy deleted(ask.data(), &SnippetDeleteConfirmation::deleted);
        ask->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ask));
        QTest::mouseClick(ask->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel),
                          Qt::LeftButton);
        QTRY_VERIFY(!ask);
        EXPECT_EQ(deleted.size(), confirm ? 1 : 0);
        EXPECT_EQ(QFile::exists(path), !confirm);
    }
    EXPECT_TRUE(container().snippets().isEmpty());

    // The file is already gone, so an attempted removal would fail and emit deleteFailed. Silence
    // after Escape therefore shows that no removal was tried.
    QPointer<SnippetDeleteConfirmation> ask =
        new SnippetDeleteConfirmation(path, QStringLiteral("Greeting"), folder, window.get());
    QSignalSpy failed(ask.data(), &SnippetDeleteConfirmation::deleteFailed);
    ask->open();
    QTest::keyClick(ask, Qt::Key_Escape);
    QTRY_VERIFY(!ask);
    EXPECT_TRUE(failed.isEmpty()) << "Escape is not OK";
    // The same missing file, now confirmed with OK: the removal fails, the signal is emitted once,
    // and the window gets a message box that outlasts the question.
    ask = new SnippetDeleteConfirmation(path, QStringLiteral("Greeting"), folder, window.get());
    QSignalSpy failedAgain(ask.data(), &SnippetDeleteConfirmation::deleteFailed);
    ask->open();
    QTest::mouseClick(ask->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_COMPARE(failedAgain.size(), 1);
    QTRY_VERIFY(window->findChild<QMessageBox *>(QStringLiteral("snippetDeleteFailed")));
}

// Takes one sheet through a refused save, a failed save and a successful one, without reopening it
// in between.
TEST_F(SnippetWorkflowTest, AFailedSaveKeepsTheSheetOpenAndSaysWhy)
{
    clickNode(QStringLiteral("source"));
    // Triggers the action directly; the way through the context menu is covered by the other test.
    canvas().action(Command::CreateSnippet)->trigger();
    QPointer<SnippetEditController> sheet = openSheet();
    ASSERT_TRUE(sheet);

    // An empty name is refused without a word.
    type(sheet->gridController()->nameField(), QStringLiteral("   "));
    press(sheet, "saveButton");
    EXPECT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(sheet->saveError()->text().isEmpty());

    // A file where the snippets folder should be: nothing can be written.
    QDir().mkpath(QFileInfo(folder).path());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    type(sheet->gridController()->nameField(), QStringLiteral("Source"));
    press(sheet, "saveButton");
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_FALSE(sheet->saveError()->text().isEmpty());
    grabToScreens(sheet, QStringLiteral("snippet_editor_failed_save"));

    // With the blocking file gone, the same sheet saves on a second press and nothing has to be
    // typed again.
    ASSERT_TRUE(QFile::remove(folder));
    press(sheet, "saveButton");
    QTRY_VERIFY(!sheet);
    // Exactly one snippet: neither the refused nor the failed attempt left an entry behind.
    ASSERT_EQ(SnippetStore(folder).list().size(), 1);
}

} // namespace
} // namespace ulvo::test
