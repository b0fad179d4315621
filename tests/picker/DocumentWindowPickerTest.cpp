// Add Node in a document window: the picker opens over that window, takes the keys typed into
// it, and its picks, snippet edits and deletions go through that window's wiring.

#include "PickerFixture.h"

#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/PreferencesWindow.h"
#include "canvas/SnippetDeleteConfirmation.h"
#include "canvas/SnippetEditController.h"
#include "documents/DefaultSecretValueCipher.h"
#include "picker/NodePickerWindowController.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTextBrowser>
#include <QToolButton>
#include <QWindow>

#include <functional>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A document window whose snippets folder is this test's own.
class DocumentWindowPickerTest : public ::testing::Test
{
protected:
    // Everything the window may look up as it is built is put in place before it: the node kinds,
    // the data folder, the keychain and the cipher. A failed ASSERT here leaves SetUp at once and
    // the test body does not run, but TearDown still does.
    void SetUp() override
    {
        registerShippedKinds();
        // Kept for TearDown. An unset variable reads as an empty array and goes back as an empty
        // value, which the XDG rules treat like an unset one.
        m_dataHome = qgetenv("XDG_DATA_HOME");
        // Has to come before the window is made, or its snippets folder would not lie under
        // dataHome.
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        window = std::make_unique<MainWindowController>(project, &undo);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        files.folder = window->containerController()->snippetsFolder();
        // Stops the test before anything is saved or deleted if the window looks at another
        // folder, such as the snippets of the user who runs the tests.
        ASSERT_TRUE(files.folder.startsWith(dataHome.path()));
    }
    void TearDown() override
    {
        // The window goes first, while the keychain and cipher it was made with are still
        // installed. Only then are the process-wide settings taken back, so that the next test
        // starts without them.
        window.reset();
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
        qputenv("XDG_DATA_HOME", m_dataHome);
    }

    // Goes through the toolbar's action, which is a toggle: call this only while no picker is
    // open, otherwise it closes the one there. The result is null if no picker came up or if it
    // was not exposed in time, so callers assert on it before use.
    NodePickerWindowController *openPicker()
    {
        window->action(QStringLiteral("addButton"))->trigger();
        NodePickerWindowController *panel = window->nodePicker();
        // The null check stands first because the wait needs a real widget.
        if (panel && !QTest::qWaitForWindowExposed(panel))
            return nullptr;
        return panel;
    }
    // Type names in the order of the project's node list. A test can therefore read the latest
    // pick from the last entry, and a kind picked twice is listed twice.
    QStringList kinds() const
    {
        QStringList names;
        for (const auto &node : project->nodes())
            names.append(nodeTypeName(node->nodeType()));
        return names;
    }
    // Keys as the window system delivers them: to the panel's focused widget.
    static void typeInto(NodePickerWindowController *panel, const QString &text)
    {
        // The key goes to the native window, not to a widget, so it reaches the field only if the
        // field really has the focus. toLatin1 turns a character outside Latin-1 into 0, so texts
        // must keep to Latin-1.
        for (const QChar letter : text)
            QTest::keyClick(panel->windowHandle(), letter.toLatin1());
    }
    // For keys that are not text, or that need a modifier such as Ctrl+A; they take the same way
    // through the window as typeInto.
    static void press(NodePickerWindowController *panel, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(panel->windowHandle(), key, modifiers);
    }

    QTemporaryDir dataHome;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<Project> project = std::make_shared<Project>();
    // Declared before the window, which is given a plain pointer to it. Members are destroyed in
    // reverse order, so the stack outlives the window even without TearDown.
    QUndoStack undo;
    std::unique_ptr<MainWindowController> window;
    // SetUp points its folder at the one the window reads, so a snippet saved here is one the
    // window can list.
    SnippetFolder files;

private:
    QByteArray m_dataHome;
};

} // namespace

TEST_F(DocumentWindowPickerTest, AddNodeTogglesThePickerAndItsPicksGoToItsOwnWindow)
{
    // A second document is on show so that a pick sent to the wrong window would leave a node in
    // this project, where it can be seen.
    const auto otherProject = std::make_shared<Project>();
    QUndoStack otherUndo;
    MainWindowController other(otherProject, &otherUndo);
    other.show();

    QAction *menuItem = window->action(QStringLiteral("openNodePickerMenuItem"));
    ASSERT_TRUE(menuItem);
    EXPECT_TRUE(menuItem->isEnabled());
    menuItem->trigger();
    NodePickerWindowController *panel = window->nodePicker();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // Being the parent is what ties the panel to one document window when several are open.
    EXPECT_EQ(panel->parentWidget(), window.get());

    // While it is open, Project ▸ Add Node… is disabled as the menu opens.
    QMenu *projectMenu = qobject_cast<QMenu *>(menuItem->parent());
    // The menu is found as the parent of its action, and is used right below, so the test cannot
    // go on without it.
    ASSERT_TRUE(projectMenu);
    // A real click on the menu's title, because the item's state is brought up to date as the menu
    // opens. actionGeometry gives the title's rectangle in the menu bar's own coordinates, as
    // mouseClick wants them.
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {},
                      window->menuBar()->actionGeometry(projectMenu->menuAction()).center());
    QTRY_VERIFY(projectMenu->isVisible());
    EXPECT_FALSE(menuItem->isEnabled());
    // The item opened the picker a moment ago, so if it still reacted it could toggle it away. The
    // same pointer afterwards shows that the panel was neither closed nor replaced.
    QTest::mouseClick(projectMenu, Qt::LeftButton, {},
                      projectMenu->actionGeometry(menuItem).center());
    EXPECT_EQ(window->nodePicker(), panel) << "the disabled item closes nothing";
    projectMenu->close();

    // Keys go straight to the field here, so this test does not depend on which of the two
    // document windows the system made active.
    QLineEdit *field = panel->picker()->filterTextField();
    QTest::keyClicks(field, QStringLiteral("hash"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(kinds(), QStringList({"hash"}));
    EXPECT_TRUE(otherProject->nodes().isEmpty());
    EXPECT_EQ(window->nodePicker(), panel) << "the panel stays open after a pick";

    // The toolbar's Add Node closes it again, and the menu item is offered again.
    QAction *button = window->action(QStringLiteral("addButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    button->trigger();
    // Polled, because the panel may be gone only after a further turn of the event loop; the menu
    // item is waited for in the same way.
    QTRY_VERIFY(window->nodePicker() == nullptr);
    QTRY_VERIFY(menuItem->isEnabled());
}

// The panel belongs to its document window: taking the focus itself, or giving it back to its
// window, keeps it open; any other window becoming the active one closes it.
TEST_F(DocumentWindowPickerTest, ThePickerClosesWhenAnyOtherWindowBecomesActive)
{
    const auto otherProject = std::make_shared<Project>();
    QUndoStack otherUndo;
    MainWindowController otherDocument(otherProject, &otherUndo);
    PreferencesWindow preferences;
    // The pane is built by a callback that hands over a new widget; an empty one is enough, as
    // only the window's activation matters here.
    preferences.addPane(QStringLiteral("General"), {}, [] { return new QWidget; });
    // The windows a user moves to, each opened as the application opens it.
    const auto topLevelTitled = [](const QString &title) -> QWidget * {
        // Takes the first visible window with that title; hidden ones left from earlier do not
        // count. Null if there is none, which the ASSERT after row.open() reports.
        for (QWidget *shown : QApplication::topLevelWidgets()) {
            if (shown->isVisible() && shown->windowTitle() == title)
                return shown;
        }
        return nullptr;
    };
    const struct
    {
        const char *name;
        // Opens the window and returns it. The functions refer to the locals above by reference,
        // so they are good only within this test.
        std::function<QWidget *()> open;
    } rows[] = {
        {"another document window",
         [&] {
             otherDocument.show();
             return &otherDocument;
         }},
        {"a help window",
         [&] {
             window->action(QStringLiteral("helpMenuItem"))->trigger();
             return topLevelTitled(QStringLiteral("Ulvo Help"));
         }},
        {"a cookies window",
         [&] {
             window->action(QStringLiteral("cookiesMenuItem"))->trigger();
             return topLevelTitled(QStringLiteral("Ulvo Cookies"));
         }},
        {"the preferences window",
         [&] {
             preferences.showWindow();
             return &preferences;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the document window, since the row before left some other window
        // active or has just closed it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A QPointer turns null when the panel is destroyed, which is how the row sees that it has
        // closed. A plain pointer would be left dangling.
        QPointer<NodePickerWindowController> panel = openPicker();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        // The focus goes to the document window and back to the panel, and the picker must outlive
        // both moves. The casts give the two elements one type for the list.
        for (QWidget *activated :
             {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(panel)}) {
            activated->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(activated));
            EXPECT_EQ(window->nodePicker(), panel);
        }

        // Opening a window may already activate it and so close the panel; from here on the panel
        // is tested for null but not used.
        QPointer<QWidget> other = row.open();
        ASSERT_TRUE(other);
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other));
        QTRY_VERIFY(!panel);
        EXPECT_EQ(window->nodePicker(), nullptr);
        QTRY_VERIFY(window->action(QStringLiteral("openNodePickerMenuItem"))->isEnabled());
        // The two windows that live on this test's stack are merely hidden; those the application
        // opened itself are closed.
        if (other != &otherDocument && other != &preferences)
            other->close();
        else
            other->hide();
    }
}

TEST_F(DocumentWindowPickerTest, TypingIntoTheNewPickerAddsTheBestMatchAndEscapeClosesIt)
{
    // Last left off the screen.
    QSettings().remove(NodePickerWindowController::frameSettingsKey);
    NodePickerWindowController *panel = openPicker();
    ASSERT_TRUE(panel);
    // Read once and used three times: to check the first opening, to push the panel off the screen
    // and to check the second opening.
    const QRect screen = panel->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(panel->frameGeometry())) << "a first opening is on the screen";
    QTRY_VERIFY(panel->picker()->filterTextField()->hasFocus());

    struct Case
    {
        // One row of the table: the text typed, whether Down is pressed before Return, and the
        // kind of node that must come out. "client" appears twice: Return alone adds "client",
        // while Down and Return add "browser".
        const char *typed;
        bool down;
        const char *added;
    };
    // Down moves on from the best match to the next entry.
    const QList<Case> cases = {
        {"client", false, "client"},   {"client", true, "browser"},   {"query", false, "query"},
        {"request", false, "request"}, {"graphql", false, "graphql"}, {"outp", false, "out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The field keeps its text after a pick, so it is selected and erased first. Otherwise the
        // second row would search for "clientclient".
        press(panel, Qt::Key_A, Qt::ControlModifier);
        press(panel, Qt::Key_Backspace);
        typeInto(panel, QString::fromLatin1(c.typed));
        if (c.down)
            press(panel, Qt::Key_Down);
        press(panel, Qt::Key_Return);
        // last() on an empty list is not allowed, so a pick that added nothing has to end the test
        // here.
        ASSERT_FALSE(project->nodes().isEmpty());
        EXPECT_EQ(kinds().last(), QString::fromLatin1(c.added));
    }
    // Six cases, six nodes. Looking at the last kind alone would not notice a Return that added
    // its node twice.
    EXPECT_EQ(project->nodes().size(), cases.size());
    grabToScreens(panel, QStringLiteral("picker-typed"));

    // Only the panel's top left corner stays visible. On a screen 1920 wide that starts at 0,
    // right() is 1919, so the panel begins at 1879 and runs off the edge. This is the position it
    // closes with.
    panel->move(screen.right() - 40, screen.bottom() - 40);
    press(panel, Qt::Key_Escape);
    // The old panel must be gone before openPicker is called again, as the action would otherwise
    // act on it instead of opening a new one.
    QTRY_VERIFY(window->nodePicker() == nullptr);

    panel = openPicker();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(screen.contains(panel->frameGeometry())) << "reopened on the screen";
    QTRY_VERIFY(panel->picker()->filterTextField()->hasFocus());
}

TEST_F(DocumentWindowPickerTest, SnippetsAreEditedAndDeletedThroughTheWindowsWiring)
{
    // Saved before the picker is opened, so that the list it builds on opening has it. The
    // arguments are name, description and keywords; the path returned is used to check the
    // deletion at the end.
    const QString path = files.save(QStringLiteral("Greeting"), QStringLiteral("Says *hello*."),
                                    QStringLiteral("hello"));
    ASSERT_FALSE(path.isEmpty());
    NodePickerWindowController *panel = openPicker();
    ASSERT_TRUE(panel);
    NodePickerCollectionController *picker = panel->picker();
    // Looks up the selection anew at each call, so it can be used before and after the edit. With
    // nothing selected the index is -1 and the result is an empty string instead of an access
    // outside the list.
    const auto selectedTitle = [picker] {
        const int index = picker->selectedItemIndex();
        return index < 0 ? QString() : picker->filteredItems()[index].title;
    };
    typeInto(panel, QStringLiteral("greeting"));
    ASSERT_EQ(selectedTitle(), QStringLiteral("Greeting"));
    // The description is markdown: the asterisks around "hello" become emphasis and are not part
    // of the plain text.
    EXPECT_EQ(picker->descriptionTextView()->toPlainText(), QStringLiteral("Says hello."));
    grabToScreens(panel, QStringLiteral("picker-snippet-tile"));

    // Edit: the window opens the snippet's sheet over the picker; saving shows the new texts.
    auto *controls = picker->snippetEditControls();
    QTest::mouseClick(controls->findChild<QToolButton *>(QStringLiteral("editSnippetButton")),
                      Qt::LeftButton);
    QPointer<SnippetEditController> sheet;
    // The search is repeated at each poll until the sheet exists and is shown. The assignment sits
    // inside the condition so that the visibility is asked only of a sheet that was found.
    QTRY_VERIFY((sheet = panel->findChild<SnippetEditController *>()) && sheet->isVisible());
    QLineEdit *name = sheet->gridController()->nameField();
    EXPECT_EQ(name->text(), QStringLiteral("Greeting"));
    // Selects the old name so that the typing replaces it; without this the two names would run
    // together.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QStringLiteral("Salute"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    // The entry is selected under its new name, although it was found by typing the old one.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Salute"));
    EXPECT_EQ(picker->descriptionTextView()->toPlainText(), QStringLiteral("Says hello."));
    // Reads the folder afresh through a store of its own, which shows that the new name reached
    // the file and not just the list on screen.
    EXPECT_EQ(SnippetStore(files.folder).list().first().title, QStringLiteral("Salute"));

    // Delete: the window's picker asks, removes the file and lists what is left.
    QTest::mouseClick(controls->findChild<QToolButton *>(QStringLiteral("deleteSnippetButton")),
                      Qt::LeftButton);
    QPointer<SnippetDeleteConfirmation> ask;
    // The question is a child of the picker itself, whereas the edit sheet was found under the
    // panel.
    QTRY_VERIFY((ask = picker->findChild<SnippetDeleteConfirmation *>()) && ask->isVisible());
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("Salute"));
    QTest::mouseClick(ask->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!ask);
    EXPECT_FALSE(QFile::exists(path));
    // Only the node kinds are left: 22 entries. The headings of the list are not counted among the
    // items.
    EXPECT_EQ(picker->items().size(), 22);
    EXPECT_EQ(picker->selectedItemIndex(), -1);
}
