/*
 * Drives whole documents as a user would, through the toolbar selector, menu items, keys, dialogs
 * and node panels, and checks the outcome both in the session and in the file on disk. The fixture
 * installs a keychain, a cipher, a settings path and a data folder, and its AppDelegate opens the
 * sessions and lists them until their windows close. A save, close or open call can block in a
 * modal dialog, so a test registers its answer with whenModal before the call, or keeps a
 * ModalWatch alive where no dialog may come up. EditedText and giveEveryText plant texts with
 * chosen line breaks in a node's stored records; comparing records and file bytes afterwards shows
 * whether a panel rewrote them. Tests that make nodes call registerNodeFamilies first.
 */
#include "SessionTestSupport.h"
#include "TestKinds.h"

#include "app/AppDelegate.h"
#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/TabContainerController.h"
#include "base/AtomicFile.h"
#include "base/JsonText.h"
#include "base/WindowText.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/ProjectOptionKeys.h"
#include "documents/SavedVersionStore.h"
#include "graph/NodeFactory.h"
#include "graph/NodeType.h"
#include "graph/Project.h"
#include "graph/Property.h"
#include "nodes/request/AuthNode.h"
#include "nodes/request/RequestOptionKeys.h"
#include "panels/InspectableController.h"
#include "panels/UlvoTextField.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/ClientOptions.h"
#include "records/Document.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ScreenGrab.h"
#include "transfer/ClientNode.h"
#include "transfer/RunnerNodeProperty.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ulvo::test {
namespace {

// Closes every modal dialog that comes up while it lives and remembers their object names, so a
// test fails, instead of hanging, on an alert it must not see.
class ModalWatch
{
public:
    // A dialog run with exec() spins its own event loop, and the timer fires in that loop too, so
    // the watch can close a dialog that the test's own call is waiting on. The timer is a member,
    // so the polling ends with the watch.
    ModalWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A modal widget that is not a QDialog is left alone. A dialog without an object name
            // still adds an empty string, so shown() is not empty after it and the test's check
            // fails as it must.
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                m_shown.append(modal->objectName());
                modal->reject();
            }
        });
        m_timer.start(20);
    }
    const QStringList &shown() const { return m_shown; }

private:
    QTimer m_timer;
    QStringList m_shown;
};

// Gives the twelve permission bits without the file type: a regular file's 0100644 comes back as
// 0644. A file that cannot be read by stat gives 0, which matches none of the modes the tests
// expect.
unsigned fileMode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

class DocumentSessionTest : public ::testing::Test
{
protected:
    // Members are constructed before SetUp, so the delegate exists by now, but no document has
    // been opened yet. Keychain and cipher must be in place before the first session loads or
    // saves a secret.
    void SetUp() override
    {
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        // The recent files are this test's own, whatever else runs beside it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        // Just a name so far: the file comes into being when a test saves to it.
        path = folder.filePath(QStringLiteral("project.ulvo"));
        // Saved versions are this test's own too: one left behind would be offered at the next
        // start of any other test.
        previousDataHome = qgetenv("XDG_DATA_HOME");
        // The environment belongs to the whole process, so the old value is kept above and put
        // back in TearDown for the tests that follow.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    }
    // The order matters: the injected write error goes first, and the delegate with its sessions
    // ends while the keychain, the cipher and the temporary folders are still there for them. A
    // data home that was unset comes back as empty, which the XDG rules for base folders treat the
    // same way.
    void TearDown() override
    {
        atomicfile::injectFaultForTesting(std::nullopt);
        delegate.reset();
        qputenv("XDG_DATA_HOME", previousDataHome);
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // An untitled document with two configurations, edited by choosing the second.
    DocumentSession *editedUntitled()
    {
        // The session stays in delegate->documents() until its window has closed; the pointer must
        // not be followed after that.
        auto *session = delegate->openUntitled();
        auto project = session->document().content();
        auto staging =
            std::make_shared<Configuration>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                            QStringLiteral("Staging"), false, QvCollection());
        project->setConfigurations(project->configurations() << staging);
        // The configuration was added straight to the project, behind the window's back. Without
        // this refill the selector might have no entry at index 1 to choose.
        session->window()->reloadConfigurationSelector();
        QComboBox *selector = session->window()->configSelector();
        // Qt sends activated for a choice the user makes, not for setCurrentIndex, so the signal
        // is sent by hand after the index is set.
        selector->setCurrentIndex(1);
        emit selector->activated(1);
        return session;
    }

    // An edit the user makes: choosing a configuration in the toolbar.
    static void chooseConfiguration(DocumentSession *session, int index)
    {
        // Works like the end of editedUntitled: index 0 is the configuration the untitled document
        // came with, index 1 is Staging. Tests call it to give the document something new to save.
        QComboBox *selector = session->window()->configSelector();
        selector->setCurrentIndex(index);
        emit selector->activated(index);
    }

    static QAction *fileMenuItem(DocumentSession *session, const QString &name)
    {
        // Finds the action by object name, so a changed menu text does not matter. An unknown name
        // gives null, which a caller that triggers the action at once does not survive.
        return session->window()->fileMenu()->findChild<QAction *>(name);
    }

    // Keeps the secrets of a test in memory and away from the desktop's keychain. Two tests
    // replace it with null to see how saving behaves without one.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    // Declared before the temporary folders, so by member order alone it would be destroyed after
    // they are gone. TearDown resets it earlier for that reason; a test may also reset it to play
    // a process that ends.
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    QTemporaryDir folder;
    QTemporaryDir dataHome;
    QByteArray previousDataHome;
    QString path;
};

// Follows one project through its life: saved under a name, saved again by key, closed, opened by
// path, opened a second time, and opened from the recent files. The stored project is compared at
// the steps between, so a rewrite on opening would show.
TEST_F(DocumentSessionTest, SaveCloseAndReopenFromTheCommandLineAndTheRecentMenu)
{
    DocumentSession *session = editedUntitled();
    EXPECT_TRUE(session->document().isDocumentEdited());
    ASSERT_TRUE(session->saveAs(path));
    EXPECT_FALSE(session->document().isDocumentEdited());
    // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it as set, while
    // the title bar shows a star there when the window is modified and nothing otherwise.
    EXPECT_EQ(session->window()->windowTitle(), QStringLiteral("project.ulvo[*]"));
    const std::string saved = storedProject(path);
    ASSERT_FALSE(saved.empty());

    // Ctrl+S writes the current state.
    session->window()->configSelector()->setCurrentIndex(0);
    emit session->window()->configSelector()->activated(0);
    QTest::keyClick(session->window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!session->document().isDocumentEdited());
    const std::string resaved = storedProject(path);
    EXPECT_NE(resaved, saved);

    session->window()->close();
    // The session may leave the list some turns of the event loop after close() returns, so the
    // list is waited for. Otherwise the count of one after reopening could still include the old
    // session.
    QTRY_VERIFY(delegate->documents().isEmpty());

    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    EXPECT_EQ(delegate->documents().first()->document().filePath(), path);
    EXPECT_EQ(storedProject(path), resaved);
    // Opening it again brings the same window forward.
    delegate->openArguments({path});
    EXPECT_EQ(delegate->documents().size(), 1);
    delegate->documents().first()->window()->close();
    QTRY_VERIFY(delegate->documents().isEmpty());

    ASSERT_EQ(AppDelegate::recentFiles().value(0), path);
    DocumentSession *other = delegate->openUntitled();
    auto *recent =
        other->window()->fileMenu()->findChild<QMenu *>(QStringLiteral("openRecentMenu"));
    ASSERT_TRUE(recent);
    // The menu is not popped up here, so the signal Qt sends before showing a menu is sent by hand
    // to let it fill itself. Its first action then stands for the first recent file, checked above
    // to be this path.
    emit recent->aboutToShow();
    recent->actions().first()->trigger();
    // The untitled document stays open beside the reopened one, which is last in the list as the
    // newest.
    ASSERT_EQ(delegate->documents().size(), 2);
    auto reopened = delegate->documents().last()->document().content();
    // Index 0 was chosen before the Ctrl+S save, so that is the configuration the file must bring
    // back as selected, not the Staging one of the first save.
    EXPECT_EQ(reopened->configurations().value(0)->selected(), true);
}

// Checks the timer's settings first and then its effect, so the test covers the ten seconds
// without spending them.
TEST_F(DocumentSessionTest, ADocumentWithAFileAutosavesInPlace)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    const QByteArray before = readFile(path);
    session->window()->configSelector()->setCurrentIndex(0);
    emit session->window()->configSelector()->activated(0);
    EXPECT_TRUE(session->document().isDocumentEdited());
    // Due ten seconds after the change; cut short here, so the test need not wait them out.
    auto *timer = session->findChild<QTimer *>(QStringLiteral("autosaveTimer"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10000);
    // A fresh timer has close to 10000 ms left. Asking for more than 5000 leaves a slow machine
    // five seconds between the edit and this line, and still fails for a timer that was started
    // long before the edit.
    EXPECT_GT(timer->remainingTime(), 5000);
    EXPECT_EQ(readFile(path), before);
    // Starting a running timer again replaces its interval, so with 0 it fires on the next turn of
    // the event loop, which the wait below provides.
    timer->start(0);
    QTRY_VERIFY(readFile(path) != before);
    // A document with a file counts as saved after an autosave, the same as after a save by hand.
    EXPECT_FALSE(session->document().isDocumentEdited());
}

// A project the user shared with a group (0644, or 0640 in a group folder) stays shared through
// every write of the document; a new one is the user's alone.
TEST_F(DocumentSessionTest, SavingKeepsTheFilesPermissionsAndANewFileIsPrivate)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    EXPECT_EQ(fileMode(path), 0600u);

    // Plays the user sharing the file from outside while the document stays open, so the mode has
    // to be taken from the file at the next write and not from the first save.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    chooseConfiguration(session, 0);
    session->autosave();
    // An autosave that wrote nothing would leave 0644 as well. The cleared edited mark shows that
    // a write took place, which gives the mode check below its meaning.
    ASSERT_FALSE(session->document().isDocumentEdited());
    EXPECT_EQ(fileMode(path), 0644u) << "after an autosave";

    // A second mode through the other way of writing: 0640 differs both from the private 0600 of a
    // new file and from the 0644 just kept, so neither a default nor a remembered mode can pass.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    chooseConfiguration(session, 1);
    ASSERT_TRUE(session->save());
    EXPECT_EQ(fileMode(path), 0640u) << "after a save";
}

// A title of any length reaches the window system bounded: the X server ends the connection, and
// every window with it, on a request beyond its limit.
TEST_F(DocumentSessionTest, AProjectWithAHugeTitleOpensWithItsWindowTitleBounded)
{
    auto document = std::make_unique<UlvoDocument>();
    // 16 * 1024 * 1024 is 16777216 characters, twice that in bytes as UTF-16. The title is stored
    // as a project option and saved like any other, so the file itself is valid.
    const QString huge(16 * 1024 * 1024, QLatin1Char('T'));
    document->content()->options()->setString(huge, projectoptions::kTitle);
    ASSERT_TRUE(document->save(path).ok());
    document.reset();

    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    DocumentSession *session = delegate->documents().first();
    EXPECT_EQ(session->document().displayTitle(), huge) << "the project keeps its title";
    const QString title = session->window()->windowTitle();
    // The bound covers the text, and the three characters of [*] come on top. With a limit of 100,
    // for example, the title would be 99 letters, the ellipsis and the placeholder: 103
    // characters.
    EXPECT_EQ(title.size(), kWindowTextLimit + 3);
    EXPECT_TRUE(title.endsWith(QStringLiteral("T…[*]")));
}

// A node whose stored settings cannot be read is named as the file opens, and the file keeps what
// it held for the node through later saves.
TEST_F(DocumentSessionTest, ANodeWhoseSettingsCannotBeReadIsNamedAndItsSettingsKept)
{
    // The factory and the reading of the file both need the node kinds, so they are registered
    // before the first node is made.
    registerNodeFamilies();
    auto document = std::make_unique<UlvoDocument>();
    const std::shared_ptr<Node> node = NodeFactory::makeNode(NodeType::Hash);
    ASSERT_TRUE(node);
    node->setId(QStringLiteral("hash1"));
    node->property<StringProperty>(Node::labelKey)->setValue(QStringLiteral("Signature"));
    document->content()->insert(node);
    // An ordinary save would write settings that can be read. So the test takes the container a
    // save is built from, spoils one value in it, and encodes and writes the bytes itself.
    auto container = UlvoDocumentFormat::makeContainer(*document->content(), false);
    ASSERT_TRUE(container.ok());
    // A reference into the container, so that the assignment below changes what encodeProject
    // writes. The same place, the last property of the first node, is read back at the end.
    PropertyFileEntry &settings = container.value().data->nodeEntries.first().nodeProperties.last();
    settings.value = QStringLiteral("{not json");
    const auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
    ASSERT_TRUE(bytes.ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.value());
    file.close();

    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    DocumentSession *session = delegate->documents().first();
    QMessageBox *alert = nullptr;
    // openArguments has returned by now and the alert comes up after it, so nothing blocks and the
    // test can wait for the alert itself instead of using whenModal. The assignment inside the
    // condition is repeated with each try.
    QTRY_VERIFY((alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
    EXPECT_EQ(alert->objectName(), QStringLiteral("unreadableSettingsAlert"));
    EXPECT_EQ(alert->parentWidget(), session->window());
    // The alert must give both the label and the id: labels can repeat within a project, and the
    // id tells such nodes apart.
    EXPECT_TRUE(alert->text().contains(QStringLiteral("“Signature” (id hash1)")))
        << alert->text().toStdString();
    grabToScreens(alert, QStringLiteral("app-unreadable-settings"));
    alert->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // Marks the document edited without touching any node. The save that follows then has a reason
    // to write, and what it writes for the damaged node is what was kept from loading.
    session->document().updateChangeCount(UlvoDocument::ChangeType::done);
    ASSERT_TRUE(session->save());
    auto saved = UlvoDocumentFormat::decodeContainer(readFile(path), std::nullopt);
    ASSERT_TRUE(saved.ok());
    // Compared as text: the setting has to come back character for character, neither dropped nor
    // replaced by a default value.
    EXPECT_EQ(saved.value().data->nodeEntries.first().nodeProperties.last().value,
              QStringLiteral("{not json"));
}

TEST_F(DocumentSessionTest, AnUntitledDocumentWithEditsAsksBeforeClosing)
{
    DocumentSession *session = editedUntitled();
    // Registered before close(), because close() does not return until the alert is answered. An
    // ASSERT inside the function leaves that function alone and not the test.
    whenModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("saveChangesAlert"));
        box->button(QMessageBox::Cancel)->click();
    });
    // Cancel makes the window refuse the close event, which QWidget::close() reports as false, and
    // the session stays in the list.
    EXPECT_FALSE(session->window()->close());
    EXPECT_EQ(delegate->documents().size(), 1);

    whenModal([](QWidget *modal) {
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Discard)->click();
    });
    // Discard lets the window close with the edits unsaved. The document has no file, so there is
    // nothing on disk to compare.
    EXPECT_TRUE(session->window()->close());
    QTRY_VERIFY(delegate->documents().isEmpty());
}

TEST_F(DocumentSessionTest, AFailedSaveSaysSoAndKeepsTheEdits)
{
    DocumentSession *session = editedUntitled();
    QString message;
    // The name is copied out because the box may be gone once accepted. If no alert comes up, the
    // string stays empty and the comparison below fails.
    whenModal([&message](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        message = box->objectName();
        box->accept();
    });
    // The folder "missing" was not created, so the file cannot be written there.
    EXPECT_FALSE(session->saveAs(folder.filePath(QStringLiteral("missing/project.ulvo"))));
    EXPECT_EQ(message, QStringLiteral("saveFailedAlert"));
    EXPECT_TRUE(session->document().isDocumentEdited());
    // A failed first save must not give the document its new path. It stays untitled, so a later
    // save asks for a place again and no autosave goes to a file that does not exist.
    EXPECT_TRUE(session->document().filePath().isEmpty());
}

// The key goes two ways here: saving puts it in the keychain, and after its removal from there the
// user has to type it. The copy taken in between serves as the right answer and as the key for
// reading the file in the test.
TEST_F(DocumentSessionTest, AnEncryptedProjectAsksForItsKeyAgainAfterAWrongOne)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->document().setFullEncryption(true));
    ASSERT_TRUE(session->saveAs(path));
    const QString id = session->document().content()->id();
    const auto secret = documentSecret(id);
    ASSERT_TRUE(secret.secret);
    const std::string saved = storedProject(path, secret.secret);
    ASSERT_FALSE(saved.empty());
    session->window()->close();
    QTRY_VERIFY(delegate->documents().isEmpty());
    // With the key still in the keychain the project would open without asking, and the dialogs
    // this test is about would not come up.
    ASSERT_TRUE(removeDocumentSecret(id));

    // The second answer is registered from inside the first, after the wrong key has been typed,
    // so it meets the dialog that comes up next and not the one being answered. Both run inside
    // the openArguments call below.
    whenModal([&](QWidget *modal) {
        typeKey(modal, QStringLiteral("wrong key"), false);
        whenModal([&](QWidget *again) { typeKey(again, *secret.secret, false); });
    });
    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    DocumentSession *reopened = delegate->documents().first();
    // The session holds on to the typed key, which is what lets the save below encrypt again
    // although the keychain has none.
    EXPECT_EQ(reopened->document().providedSecret(), secret.secret);
    // Saved again with the typed key, the project is as it was.
    ASSERT_TRUE(reopened->save());
    EXPECT_EQ(storedProject(path, secret.secret), saved);
    // Typing a key opens the project but does not put the key into the keychain, not even when the
    // project is saved with it.
    EXPECT_TRUE(documentSecret(id).notFound());

    // Cancel opens nothing and says nothing.
    reopened->window()->close();
    QTRY_VERIFY(delegate->documents().isEmpty());
    whenModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    delegate->openArguments({path});
    EXPECT_TRUE(delegate->documents().isEmpty());
}

TEST_F(DocumentSessionTest, AClientNodeSavesWithoutAKeychainUntilItsPassphraseNeedsOne)
{
    // The session's real Secret Service, on a bus that does not exist: no keychain at all.
    Keychain::install(nullptr);
    registerNodeFamilies();
    DocumentSession *session = delegate->openUntitled();
    auto client = Node::make<ClientNode>();
    session->document().content()->insert(client);
    {
        // Any alert during the save would be closed and named in the failure message. The scope
        // ends here because a watch still alive further down would reject the alert that whenModal
        // is waiting for.
        const ModalWatch alerts;
        ASSERT_TRUE(session->saveAs(path)) << alerts.shown().join(' ').toStdString();
    }
    session->window()->close();
    QTRY_VERIFY(delegate->documents().isEmpty());

    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    session = delegate->documents().first();
    // The reopened document has node objects of its own, so the node is looked up by the id of the
    // old one, which the test's pointer keeps alive.
    auto reopened =
        std::dynamic_pointer_cast<ClientNode>(session->document().content()->node(client->id()));
    ASSERT_TRUE(reopened);
    const auto options = reopened->clientOptions()->optionHolder();
    // QString counts null and empty as equal, so this accepts a passphrase that is missing and one
    // that is empty. The option must still be marked secure after loading, or a passphrase set
    // later could be stored in the clear.
    EXPECT_EQ(options->stringValue(ClientOptions::clientCertificatePassphrase), QString());
    EXPECT_TRUE(options->isSecure(ClientOptions::clientCertificatePassphrase));

    // A passphrase that cannot be sealed stops the save, in the user's words.
    options->setString(QStringLiteral("hunter2"), ClientOptions::clientCertificatePassphrase);
    // The passphrase was set on the options directly, not through a panel. Choosing a
    // configuration gives the document an edit by the user's own route, so that there is something
    // to save.
    chooseConfiguration(session, 0);
    const QByteArray before = readFile(path);
    QString message;
    // The message is copied for the checks after the trigger. The alert must speak of the
    // passphrase and name the node as the user sees it.
    whenModal([&message](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("saveFailedAlert"));
        message = box->text();
        grabToScreens(box, QStringLiteral("app-save-needs-keychain"));
        box->accept();
    });
    // Uses the menu action, so the alert is seen where a user meets it. The call returns once the
    // alert has been accepted.
    fileMenuItem(session, QStringLiteral("saveMenuItem"))->trigger();
    EXPECT_TRUE(message.contains(QStringLiteral("certificate passphrase")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("“%1”").arg(reopened->defaultLabel())));
    // Words from the stored format and the code. A user can do nothing with them, so an error text
    // passed through unchanged from a lower layer fails here.
    for (const char *internal : {"damaged", "runner.options", "runnernode", "holder"})
        EXPECT_FALSE(message.contains(QLatin1String(internal))) << message.toStdString();
    // The save stops before the file is touched: the old bytes stay and the document remains
    // edited, so nothing is lost while the user sorts out the keychain.
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(session->document().isDocumentEdited());
}

TEST_F(DocumentSessionTest, WithoutAKeychainADocumentHoldingASecretStillClosesAndQuits)
{
    // The session's real Secret Service, on a bus that does not exist: no keychain at all.
    Keychain::install(nullptr);
    registerNodeFamilies();
    DocumentSession *session = delegate->openUntitled();
    auto auth = Node::make<AuthNode>();
    session->document().content()->insert(auth);
    {
        const ModalWatch alerts;
        // The node holds no password yet, so this save needs no keychain. It gives the document a
        // file, whose bytes show later that nothing more was written.
        ASSERT_TRUE(session->saveAs(path)) << alerts.shown().join(' ').toStdString();
    }
    const QByteArray saved = readFile(path);

    // The user types a password into the Auth node's panel.
    MainWindowController *window = session->window();
    window->activateWindow();
    // Typed keys need a focused field, and a field gets the focus in an active window. Activation
    // comes through the event loop, hence the wait.
    QTRY_VERIFY(window->isActiveWindow());
    TabContainerController *tabs = window->containerController()->tabContainer();
    tabs->inspect(auth);
    UlvoTextField *password = nullptr;
    // The panel is built and shown over some turns of the event loop, so the wait looks the field
    // up anew with each try and stops when it is visible. The field's object name is the option
    // key it edits.
    QTRY_VERIFY(
        tabs->currentPanel() &&
        (password = tabs->currentPanel()->findChild<UlvoTextField *>(AuthOptions::basicPassword)) &&
        password->isVisible());
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("hunter2"));
    QTRY_VERIFY(session->document().isDocumentEdited());

    // Closing cannot write the secret: it asks, as for any unsaved document, and says why.
    QString reason;
    whenModal([&reason](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("saveChangesAlert"));
        reason = box->informativeText();
        grabToScreens(box, QStringLiteral("app-close-without-keychain"));
        box->button(QMessageBox::Cancel)->click();
    });
    // A document with a file would normally save itself on closing. Here that cannot work, so it
    // falls back to the question an untitled document asks, with the cause in the informative
    // text.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(reason.contains(QStringLiteral("keychain is not available")))
        << reason.toStdString();
    EXPECT_EQ(delegate->documents().size(), 1);

    // Quit asks the same, and Don't Save lets the application quit. (A desktop hands activation
    // back to the window when the alert closes; the offscreen platform does not.)
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    QString dontSave;
    whenModal([&dontSave](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        // Read before the click, since the click closes the box and its button may go with it.
        dontSave = box->button(QMessageBox::Discard)->text();
        box->button(QMessageBox::Discard)->click();
    });
    // The offscreen platform binds no key to Quit; a desktop binds Ctrl+Q.
    auto *quit = window->findChild<QAction *>(QStringLiteral("quitMenuItem"));
    ASSERT_TRUE(quit);
    quit->trigger();
    QTRY_VERIFY(delegate->documents().isEmpty());
    EXPECT_EQ(dontSave, QStringLiteral("Don't Save"));
    // Nothing was written, least of all the password in the clear.
    EXPECT_EQ(readFile(path), saved);
    // Follows from the bytes being unchanged, but names the worse failure on its own: a password
    // written unsealed because no keychain could seal it.
    EXPECT_FALSE(readFile(path).contains("hunter2"));
}

// Text typed into a node's editor the moment before the window closes, before typing paused, is
// an edit like any other: a document with a file saves it, an untitled one asks.
TEST_F(DocumentSessionTest, TextTypedJustBeforeTheWindowClosesIsNotLost)
{
    registerNodeFamilies();
    const QString typed = QStringLiteral("typed_just_before_closing");
    // The order counts: the document with a file closes and leaves the list, while the untitled
    // one stays open after Cancel and is left for TearDown to end.
    for (const bool hasFile : {true, false}) {
        SCOPED_TRACE(hasFile ? "with a file" : "untitled");
        DocumentSession *session = delegate->openUntitled();
        const std::shared_ptr<Node> node = NodeFactory::makeNode(NodeType::Script);
        session->document().content()->insert(node);
        if (hasFile) {
            ASSERT_TRUE(session->saveAs(path));
        }
        ManagedEditorController *editor =
            inspectedEditor(*session, node, QStringLiteral("editorController"));
        ASSERT_TRUE(editor);
        editor->textView()->setFocus();
        // Keys are delivered directly to the editor, so the text is in it at once while the node
        // has not received it yet. Closing must fetch it from the editor.
        QTest::keyClicks(editor->textView(), typed);
        // No turn of the event loop since: the typing pause has not passed.
        ASSERT_FALSE(session->document().isDocumentEdited());

        QString asked;
        if (!hasFile) {
            whenModal([&asked](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                ASSERT_TRUE(box);
                asked = box->objectName();
                box->button(QMessageBox::Cancel)->click();
            });
        }
        // With a file the window saves the text and closes, so close() gives true; the untitled
        // document asks, gets Cancel and gives false.
        EXPECT_EQ(session->window()->close(), hasFile);
        if (hasFile) {
            EXPECT_NE(storedProject(path).find(typed.toStdString()), std::string::npos);
        } else {
            EXPECT_EQ(asked, QStringLiteral("saveChangesAlert"));
            EXPECT_TRUE(session->document().isDocumentEdited());
        }
    }
}

// Where a node keeps the text one editor of its panel shows: the Document at `path` in the stored
// record of one of its properties (the panels' kinds are reached through the stored records only,
// so the test needs none of their classes).
struct EditedText
{
    // Null when no property of the node has the path. read() and write() follow it without a
    // check, so callers test it first.
    std::shared_ptr<PropertyProtocol> property;
    // Member names from the root of the record inwards: {"queryHolder", "query"} means
    // record["queryHolder"]["query"].
    std::vector<std::string> path;

    // Walks down one member at a time and gives null as soon as a part is no object or lacks the
    // member. The check comes before the [] because that operator would add a missing member to
    // the record. The result points into `record` and is good while that lives unchanged.
    static OrderedJson *at(OrderedJson &record, const std::vector<std::string> &path)
    {
        OrderedJson *part = &record;
        for (const std::string &member : path) {
            if (!part->is_object() || !part->contains(member))
                return nullptr;
            part = &(*part)[member];
        }
        return part;
    }
    // Gives nothing both for a property without a stored value and for one whose value does not
    // parse as JSON, so callers have one case to handle.
    static std::optional<OrderedJson> record(const PropertyProtocol &property)
    {
        const std::optional<QString> text = property.encodedValue();
        return text ? parseJson(text->toUtf8()) : std::nullopt;
    }
    // Takes the first property whose record has the path. No match gives an EditedText with a null
    // property.
    static EditedText of(const Node &node, const std::vector<std::string> &path)
    {
        for (const auto &property : node.properties()) {
            std::optional<OrderedJson> stored = record(*property);
            if (stored && at(*stored, path))
                return {property, path};
        }
        return {};
    }

    std::optional<Document> read() const
    {
        // Encodes the property anew on each call, so the result shows what the node holds now. The
        // part points into the local record, which is why a Document is built from it before
        // returning.
        std::optional<OrderedJson> stored = record(*property);
        const OrderedJson *part = stored ? at(*stored, path) : nullptr;
        if (!part)
            return std::nullopt;
        auto document = Document::fromJson(*part);
        return document ? std::optional(document.value()) : std::nullopt;
    }
    bool write(const Document &document) const
    {
        // Replaces one part of a fresh copy of the record and hands the whole record back, so its
        // other members keep their values. False means that the path is gone or that the property
        // refused the new value.
        std::optional<OrderedJson> stored = record(*property);
        OrderedJson *part = stored ? at(*stored, path) : nullptr;
        if (!part)
            return false;
        *part = document.toJson();
        return property->setEncodedValue(QString::fromUtf8(compactJson(*stored)));
    }
};

// Opening a node in its panel and leaving it untouched (for another node, for another pane, or
// by closing the window) edits nothing, whatever line breaks its stored text has: a Document
// node filled by a run keeps the server's CR LF under its LF line ending, and a project may hold
// lone CRs or a mix. Typing still stores at once after the pause.
TEST_F(DocumentSessionTest, ANodeOpenedAndLeftUntouchedInItsPanelKeepsItsTextByteForByte)
{
    registerNodeFamilies();
    struct Editor
    {
        // `name` goes into the failure trace, `editor` is the object name by which the panel's
        // editor is found, and `path` leads to its text in the stored record. GraphQL has two rows
        // because its panel has two editors with a text each.
        const char *name;
        NodeType kind;
        const char *editor;
        std::vector<std::string> path;
    };
    const Editor editors[] = {
        {"Document", NodeType::Document, "documentEditorController", {"document"}},
        {"GraphQL query", NodeType::GraphQL, "queryEditorController", {"queryHolder", "query"}},
        {"GraphQL variables",
         NodeType::GraphQL,
         "variableEditorController",
         {"queryHolder", "variables"}},
        {"Script", NodeType::Script, "editorController", {"script"}},
        {"Browser exit condition", NodeType::Browser, "editorController", {"exitCondition"}},
        {"WebSocket exit condition", NodeType::WebSocket, "editorController", {"exitCondition"}},
    };
    struct Breaks
    {
        // `body` is what the node stores and `lineEnding` what the Document declares; the rows
        // make the two disagree on purpose.
        const char *name;
        QString body;
        DocumentLineEnding lineEnding;
    };
    // A text editor holds plain LF, so writing its text back would change each of these: the first
    // two would lose their CRs, and the third, declared as CR LF, would get that between all four
    // of its lines. An unwanted store therefore shows up as a changed record.
    const Breaks breaks[] = {
        {"CR LF under LF", QStringLiteral("// one\r\n// two\r\n"), DocumentLineEnding::LF},
        {"lone CR under LF", QStringLiteral("// one\r// two\r"), DocumentLineEnding::LF},
        {"mixed under CR LF", QStringLiteral("// one\r\n// two\r// three\n// four"),
         DocumentLineEnding::CRLF},
    };
    // The text goes into the node before the node joins the document, and the save follows, so the
    // session starts clean and with a file. It returns a value, where gtest's ASSERT cannot be
    // used, so it reports with EXPECT and the callers assert on `stored` again.
    const auto openWith = [&](const Editor &row, const Breaks &text, std::shared_ptr<Node> &node,
                              EditedText &stored) {
        DocumentSession *session = delegate->openUntitled();
        node = NodeFactory::makeNode(row.kind);
        stored = EditedText::of(*node, row.path);
        // The kind's own new document, with the text in question.
        std::optional<Document> document = stored.property ? stored.read() : std::nullopt;
        EXPECT_TRUE(document);
        if (document) {
            document->body = text.body;
            document->lineEnding = text.lineEnding;
            EXPECT_TRUE(stored.write(*document));
        }
        session->document().content()->insert(node);
        EXPECT_TRUE(session->saveAs(path));
        return session;
    };
    ModalWatch modals;
    const QString typed = QStringLiteral("typed");

    for (const Editor &row : editors) {
        SCOPED_TRACE(row.name);
        for (const Breaks &text : breaks) {
            SCOPED_TRACE(text.name);
            std::shared_ptr<Node> node;
            EditedText stored;
            DocumentSession *session = openWith(row, text, node, stored);
            ASSERT_TRUE(stored.property);
            const std::optional<QString> before = stored.property->encodedValue();
            // Makes sure the odd line breaks really reached the property. Had they been evened out
            // here, the comparisons below would pass without testing anything.
            ASSERT_TRUE(stored.read() && stored.read()->body == text.body);
            const QByteArray saved = readFile(path);
            const auto other = NodeFactory::makeNode(NodeType::Hash);
            // Put straight into the project after the save. This does not mark the document
            // edited, as the checks below require, so it is not in the file and closing must not
            // write it there.
            session->document().content()->insert(other);
            TabContainerController *tabs = session->window()->containerController()->tabContainer();
            // `left` names the way the panel was left and shows up in the trace. The edited mark
            // and the stored value are checked apart, since a value could change without the mark.
            const auto untouched = [&](const char *left) {
                SCOPED_TRACE(left);
                EXPECT_FALSE(session->document().isDocumentEdited());
                EXPECT_EQ(stored.property->encodedValue(), before);
            };

            ASSERT_TRUE(inspectedEditor(*session, node, QLatin1String(row.editor)));
            tabs->inspect(other);
            // Waits until the panel on screen has no such editor. Leaving is the moment when an
            // editor hands over text not stored yet, so checking earlier would miss a store.
            QTRY_VERIFY(tabs->currentPanel() &&
                        !tabs->currentPanel()->findChild<QWidget *>(QLatin1String(row.editor)));
            untouched("for another node");

            ManagedEditorController *editor =
                inspectedEditor(*session, node, QLatin1String(row.editor));
            ASSERT_TRUE(editor);
            // The Output pane is the second tab. It is clicked at the centre of the rectangle the
            // control reports for it, so it must have one.
            const TabSelectItem output = tabs->tabControl()->items().value(1);
            ASSERT_TRUE(output.rect);
            QTest::mouseClick(tabs->tabControl(), Qt::LeftButton, {},
                              output.rect->center().toPoint());
            // The editor is hidden, not gone, when the pane changes, so the pointer from before
            // the click can still be asked.
            QTRY_VERIFY(!editor->isVisible());
            untouched("for the Output pane");

            // The third way out needs the editor on screen again: closing while it shows is what
            // could make it hand its text over.
            ASSERT_TRUE(inspectedEditor(*session, node, QLatin1String(row.editor)));
            EXPECT_TRUE(session->window()->close());
            QTRY_VERIFY(delegate->documents().isEmpty());
            // Compared inside EXPECT_TRUE, so a failure prints the message instead of the bytes of
            // two files.
            EXPECT_TRUE(readFile(path) == saved) << "closing the window wrote the project";
        }

        // Typing stores once it pauses, the whole text then in the document's line ending.
        std::shared_ptr<Node> node;
        EditedText stored;
        // A new document for typing, with the first kind of breaks: CR LF stored under LF.
        DocumentSession *session = openWith(row, breaks[0], node, stored);
        ManagedEditorController *editor =
            inspectedEditor(*session, node, QLatin1String(row.editor));
        ASSERT_TRUE(editor);
        editor->textView()->setFocus();
        // Ctrl+End puts the cursor behind the last line break, so the typed word lands at the very
        // end of the body.
        QTest::keyClick(editor->textView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor->textView(), typed);
        QTRY_VERIFY(session->document().isDocumentEdited());
        // Storing the typed text must not rebuild or hide the panel while the user is still in it.
        EXPECT_TRUE(editor->isVisible());
        ASSERT_TRUE(stored.read());
        // An edit does rewrite the breaks: "// one\r\n// two\r\n" plus the typed word is stored as
        // "// one\n// two\ntyped", since the document's line ending is LF.
        EXPECT_EQ(stored.read()->body, QStringLiteral("// one\n// two\n") + typed);
        if (row.kind == NodeType::Browser)
            grabToScreens(session->window(), QStringLiteral("app-left-untouched-typed"));
        EXPECT_TRUE(session->window()->close());
        QTRY_VERIFY(delegate->documents().isEmpty());
    }
    EXPECT_TRUE(modals.shown().isEmpty()) << modals.shown().join(u' ').toStdString();
}

// Gives every string of `property`'s stored record that the property keeps as given the text
// `text`; an option value (Base64 in its holder) gets it as the text it encodes. A UUID keeps its
// value, and so does a string the property reads as something else (a name it parses, bytes it
// decodes), since no panel shows it as text. Says how many strings it set.
int giveEveryText(PropertyProtocol &property, const QString &text)
{
    std::optional<OrderedJson> record = EditedText::record(property);
    if (!record)
        return 0;
    using Pointer = OrderedJson::json_pointer;
    // The places are gathered first and tried afterwards, so the record is not changed while it is
    // being walked.
    std::vector<Pointer> strings;
    // A std::function because the lambda calls itself. It passes the pointer down extended by a
    // member name or an array index, and so ends with the full path to each string.
    const std::function<void(const OrderedJson &, const Pointer &)> walk =
        [&](const OrderedJson &part, const Pointer &at) {
            if (part.is_string()) {
                strings.push_back(at);
            } else if (part.is_object()) {
                for (const auto &member : part.items())
                    walk(member.value(), at / member.key());
            } else if (part.is_array()) {
                for (std::size_t index = 0; index < part.size(); ++index)
                    walk(part[index], at / index);
            }
        };
    walk(*record, Pointer());
    // The plain text is tried first, then the Base64 of its UTF-8 bytes, as "hi" would become
    // "aGk=". A string that keeps the plain form is not tried with the other.
    const std::string candidates[] = {text.toStdString(), text.toUtf8().toBase64().toStdString()};
    int given = 0;
    for (const Pointer &at : strings) {
        // Ids tie records together, so a UUID is passed over even where the property would accept
        // some other text.
        if (!QUuid::fromString(QString::fromStdString(record->at(at).get<std::string>())).isNull())
            continue;
        for (const std::string &candidate : candidates) {
            // One string is changed at a time, on a copy, so a refusal says something about that
            // string alone and the ones accepted before stay in `record`.
            OrderedJson tried = *record;
            tried[at] = candidate;
            // Being accepted is not enough: the property must also give back the same record. One
            // that parses the text into something else, or drops it, may take the value but fails
            // the comparison.
            if (property.setEncodedValue(QString::fromUtf8(compactJson(tried))) &&
                EditedText::record(property) == tried) {
                *record = std::move(tried);
                ++given;
                break;
            }
        }
        // Puts the property back to the last good record. This is needed after a refused
        // candidate, which may have left a changed value behind; after an accepted one it sets the
        // same value again.
        EXPECT_TRUE(property.setEncodedValue(QString::fromUtf8(compactJson(*record))));
    }
    return given;
}

// Every kind's panel, shown with CR LF in every text its node stores and left without typing (for
// another node, for the empty canvas, by closing the window), writes nothing: its editors and
// fields hold LF, and a stored text they give back with other line breaks is no edit. Typing in
// the panel's first editor still stores.
TEST_F(DocumentSessionTest, EveryKindsPanelOpenedAndLeftUntouchedKeepsItsCRLFTexts)
{
    registerNodeFamilies();
    const QString text = QStringLiteral("line one\r\nline two");
    const QString typed = QStringLiteral("typed");
    const QString shownId = QStringLiteral("shown");
    const QString otherId = QStringLiteral("other");
    const ModalWatch modals;

    // The project file opened in a window, the node `shownId` selected on the canvas.
    struct Opened
    {
        // `edited` stays true once set, so an edit that is saved and cleared again before the
        // check is still noticed. The node is shared, so its properties can be read after the
        // window has closed.
        DocumentSession *session = nullptr;
        std::shared_ptr<Node> node;
        bool edited = false;
    };
    // An ASSERT in here leaves this lambda and not the test, so callers check `session`
    // afterwards. The connection keeps a reference to `opened`, which therefore has to stay in
    // place while the document lives.
    const auto open = [&](Opened &opened) {
        delegate->openArguments({path});
        ASSERT_EQ(delegate->documents().size(), 1);
        opened.session = delegate->documents().first();
        QObject::connect(&opened.session->document(), &UlvoDocument::documentEditedChanged,
                         [&opened](bool edited) { opened.edited = opened.edited || edited; });
        opened.node = opened.session->document().content()->node(shownId);
        ASSERT_TRUE(opened.node);
        opened.session->window()->activateWindow();
        QTRY_VERIFY(opened.session->window()->isActiveWindow());
    };
    // The panel may be deleted when the selection changes. QPointer turns null then, so the
    // comparison in `select` does not rest on a dead address.
    QPointer<InspectableController> shown;
    // Selects `id` with a click on the canvas and waits for its panel's controls on screen; an
    // empty id clicks the canvas between the two nodes.
    const auto select = [&](Opened &opened, const QString &id) {
        ContainerController *container = opened.session->window()->containerController();
        MainController *canvas = container->mainController();
        const auto centreOf = [canvas](const QString &of) {
            NodeView *view = canvas->canvas()->nodeView(of);
            return view ? view->frame().center() : QPointF();
        };
        // With an empty id the click goes halfway between the centres of the two nodes: with
        // centres at y 120 and 460, say, at y 290. The nodes must lie far enough apart for that
        // point to hit neither of them.
        const QPointF at =
            id.isEmpty() ? (centreOf(shownId) + centreOf(otherId)) / 2 : centreOf(id);
        const QPoint point = canvas->scroller()->mapFromScene(at);
        // The window does not scroll by itself here. A node outside the visible part would be
        // missed by the click, and the wait below would fail without saying why.
        ASSERT_TRUE(canvas->scroller()->viewport()->rect().contains(point));
        const QPointer<InspectableController> before = shown;
        QTest::mouseClick(canvas->scroller()->viewport(), Qt::LeftButton, {}, point);
        TabContainerController *tabs = container->tabContainer();
        if (id.isEmpty()) {
            QTRY_VERIFY(!tabs->currentPanel());
            return;
        }
        // Waits for a panel other than the one before the click; the old one could still be
        // current for a moment and would pass as the new.
        QTRY_VERIFY((shown = tabs->currentPanel()) && shown != before && shown->isVisible());
        // Qt shows the controls of a layout that is on screen already a turn later.
        QTRY_VERIFY(std::ranges::none_of(shown->findChildren<QWidget *>(), [](QWidget *control) {
            // A control counts as pending when it is hidden without the attribute Qt sets on an
            // explicit show or hide. Controls the panel hides on purpose carry it and do not hold
            // up the wait; separate windows do not count either.
            return !control->isWindow() && control->isHidden() &&
                   !control->testAttribute(Qt::WA_WState_ExplicitShowHide);
        }));
    };
    const auto close = [&](Opened &opened) {
        EXPECT_TRUE(opened.session->window()->close());
        QTRY_VERIFY(delegate->documents().isEmpty());
    };

    int kinds = 0;
    for (const NodeType kind : allNodeTypes()) {
        // A type without a registered maker is skipped here and noticed at the end, where the
        // count must be one less than the number of types.
        if (!NodeFactory::isRegistered(kind))
            continue;
        ++kinds;
        SCOPED_TRACE(nodeTypeCaseName(kind).toStdString());
        {
            const std::shared_ptr<Node> node = NodeFactory::makeNode(kind);
            const std::shared_ptr<Node> other = NodeFactory::makeNode(NodeType::Hash);
            ASSERT_TRUE(node && other);
            node->setId(shownId);
            other->setId(otherId);
            // The two origins are 340 apart in height, which leaves the empty canvas between the
            // nodes that `select` clicks for an empty id.
            node->setCanvasOrigin(QPointF(60, 80));
            other->setCanvasOrigin(QPointF(60, 420));
            int given = 0;
            for (const auto &property : node->properties())
                given += giveEveryText(*property, text);
            // A kind in which no string took the text would pass the rest of the test without
            // proving anything.
            EXPECT_GT(given, 0) << "no text of the kind took line breaks";
            UlvoDocument document;
            document.content()->insert(node);
            document.content()->insert(other);
            ASSERT_TRUE(document.save(path).ok());
        }
        const QByteArray saved = readFile(path);

        Opened untouched;
        open(untouched);
        ASSERT_TRUE(untouched.session);
        // Taken after loading and before the first click, one entry per property in their order,
        // so the values can be matched by index at the end.
        std::vector<std::optional<QString>> stored;
        for (const auto &property : untouched.node->properties())
            stored.push_back(property->encodedValue());
        // The panel is left once for another node, once for the empty canvas, and the last time by
        // closing the window. It is opened anew in between, since a store could also happen on
        // opening.
        select(untouched, shownId);
        select(untouched, otherId);
        select(untouched, shownId);
        select(untouched, QString());
        select(untouched, shownId);
        if (kind == NodeType::Path)
            grabToScreens(untouched.session->window(), QStringLiteral("app-untouched-crlf-panel"));
        close(untouched);
        EXPECT_FALSE(untouched.edited) << "the document was marked edited";
        // The session is gone by now and the node lives on through `untouched.node`. Checking
        // after the close includes whatever the closing itself might have stored.
        for (std::size_t index = 0; index < stored.size(); ++index) {
            const auto &property = untouched.node->properties().at(qsizetype(index));
            EXPECT_EQ(property->encodedValue(), stored.at(index)) << property->key().toStdString();
        }
        EXPECT_TRUE(readFile(path) == saved) << "closing the window wrote the project";

        Opened typing;
        open(typing);
        ASSERT_TRUE(typing.session);
        select(typing, shownId);
        // Looks for the first editor a user could type in. Hidden and read-only ones are passed
        // over, and a panel made of fields alone has none, so the typing part is skipped for that
        // kind.
        const QList<QPlainTextEdit *> editors = shown->findChildren<QPlainTextEdit *>();
        const auto editor = std::ranges::find_if(editors, [](const QPlainTextEdit *candidate) {
            return candidate->isVisible() && !candidate->isReadOnly();
        });
        if (editor != editors.end()) {
            QTest::mouseClick((*editor)->viewport(), Qt::LeftButton);
            QTRY_VERIFY((*editor)->hasFocus());
            QTest::keyClick(*editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(*editor, typed);
            // Looks through all properties, as the test does not know which one an editor belongs
            // to. The wait covers the pause after which typed text is stored.
            QTRY_VERIFY(std::ranges::any_of(typing.node->properties(), [&typed](const auto &held) {
                return held->encodedValue().value_or(QString()).contains(typed);
            }));
            EXPECT_TRUE(typing.edited);
        }
        close(typing);
    }
    // Guards against a loop that tests too little: if a kind lost its maker, it would be skipped
    // above without a sign.
    EXPECT_EQ(kinds, int(allNodeTypes().size()) - 1) << "a kind has no maker";
    EXPECT_TRUE(modals.shown().isEmpty()) << modals.shown().join(u' ').toStdString();
}

TEST_F(DocumentSessionTest, AFailedAutosaveSaysSoOnceInTheWindowAndWaitsForASave)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    const QByteArray saved = readFile(path);
    // Stays in force until it is cleared, so both rounds of the loop meet the full disk. No real
    // disk has to be filled.
    atomicfile::injectFaultForTesting(atomicfile::Fault{atomicfile::Fault::Step::write, ENOSPC});

    // No alert takes the mouse from a drag in progress: the window says it.
    const ModalWatch alerts;
    // The second round shows that a repeated failure keeps the message in the window and still
    // raises no alert. The watch would have closed one and listed it.
    for (int edit = 0; edit < 2; ++edit) {
        chooseConfiguration(session, 0);
        session->autosave();
        EXPECT_TRUE(session->autosaveFailed());
        EXPECT_TRUE(session->window()->documentProblem().contains(QStringLiteral("disk is full")))
            << session->window()->documentProblem().toStdString();
    }
    EXPECT_TRUE(alerts.shown().isEmpty()) << alerts.shown().join(' ').toStdString();
    EXPECT_EQ(readFile(path), saved);
    EXPECT_TRUE(session->document().isDocumentEdited());
    grabToScreens(session->window(), QStringLiteral("app-autosave-failed"));

    atomicfile::injectFaultForTesting(std::nullopt);
    // The save is made by key, and a shortcut reaches its window when that window is active.
    session->window()->activateWindow();
    QTRY_VERIFY(session->window()->isActiveWindow());
    QTest::keyClick(session->window(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!session->document().isDocumentEdited());
    // One successful save clears both signs of the trouble, the flag and the text in the window;
    // otherwise the user would go on reading about a full disk.
    EXPECT_FALSE(session->autosaveFailed());
    EXPECT_TRUE(session->window()->documentProblem().isEmpty());
    EXPECT_NE(readFile(path), saved);
}

TEST_F(DocumentSessionTest, ASaveErrorNamesItsCause)
{
    struct Case
    {
        // `fault` gives the step that fails and its errno, `says` the words the user must find in
        // the alert.
        atomicfile::Fault fault;
        const char *says;
    };
    // A full disk and a used-up quota get the same words, because the user's remedy is the same:
    // free some space. A disk mounted read-only and a folder closed to this user are told apart,
    // as they call for different steps.
    const Case cases[] = {
        {{atomicfile::Fault::Step::write, ENOSPC}, "disk is full"},
        {{atomicfile::Fault::Step::write, EDQUOT}, "disk is full"},
        {{atomicfile::Fault::Step::create, EROFS}, "read-only disk"},
        {{atomicfile::Fault::Step::create, EACCES}, "read-only for you"},
    };
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    for (const Case &row : cases) {
        atomicfile::injectFaultForTesting(row.fault);
        // The alert is expected from save() itself, so the edit is made before the answer is
        // registered.
        chooseConfiguration(session, 1);
        QString message;
        whenModal([&message](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_TRUE(box);
            message = box->text();
            box->accept();
        });
        EXPECT_FALSE(session->save());
        EXPECT_TRUE(message.contains(QLatin1String(row.says))) << message.toStdString();
        // The message has to say where it failed, in the form the platform writes paths.
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder.path())));
        // The text the C library gives for an error number it does not know; finding it would mean
        // the cause was lost on the way.
        EXPECT_FALSE(message.contains(QStringLiteral("Unknown error")));
    }
    atomicfile::injectFaultForTesting(std::nullopt);
    // Nothing of the failed writes is left beside the file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("project.ulvo")});

    // A real read-only folder, where the system enforces one (root writes anywhere).
    if (::geteuid() != 0) {
        QDir(folder.path()).mkdir(QStringLiteral("locked"));
        const QString locked = folder.filePath(QStringLiteral("locked"));
        // 0500 lets the owner list and enter the folder but not create files in it, so the error
        // comes from the system and not from injection. Write permission is given back afterwards.
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
        QString message;
        whenModal([&message](QWidget *modal) {
            message = qobject_cast<QMessageBox *>(modal)->text();
            qobject_cast<QMessageBox *>(modal)->accept();
        });
        EXPECT_FALSE(session->saveAs(locked + QStringLiteral("/project.ulvo")));
        EXPECT_TRUE(message.contains(QStringLiteral("read-only for you"))) << message.toStdString();
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST_F(DocumentSessionTest, RevertToSavedBringsBackTheVersionLastSaved)
{
    registerNodeFamilies();
    DocumentSession *session = editedUntitled();
    // A client certificate chosen before the save: the version written back is the
    // application's own, so the choice holds in it.
    const QString certificate = folder.filePath(QStringLiteral("client.pem"));
    {
        // The inner scope closes the file, so its content is on disk before the client node refers
        // to it.
        QFile file(certificate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("certificate");
    }
    auto client = Node::make<ClientNode>();
    session->document().content()->insert(client);
    client->clientOptions()->saveCertificateBookmark(QUrl::fromLocalFile(certificate),
                                                     *session->document().content());
    ASSERT_TRUE(session->saveAs(path));
    const std::string saved = storedProject(path);
    // The autosave moves the file away from the version last saved. Without that difference there
    // would be nothing to revert to, and the comparisons with `saved` would prove little.
    chooseConfiguration(session, 0);
    session->autosave();
    ASSERT_NE(storedProject(path), saved);

    QAction *revert = fileMenuItem(session, QStringLiteral("revertMenuItem"));
    ASSERT_TRUE(revert);
    // The menu is not shown here, so the signal that comes before showing is sent by hand, letting
    // the item take its current state before it is read.
    emit session->window()->fileMenu()->aboutToShow();
    EXPECT_TRUE(revert->isEnabled());

    // Cancel changes nothing.
    whenModal([](QWidget *modal) {
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Cancel)->click();
    });
    revert->trigger();
    EXPECT_NE(storedProject(path), saved);
    ASSERT_EQ(delegate->documents().size(), 1);

    whenModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("revertAlert"));
        grabToScreens(box, QStringLiteral("app-revert-to-saved"));
        // Found by object name: the box's button() knows the standard buttons alone, and this one
        // is the application's own.
        box->findChild<QPushButton *>(QStringLiteral("revertButton"))->click();
    });
    // The file shared meanwhile stays shared.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    revert->trigger();
    EXPECT_EQ(storedProject(path), saved);
    EXPECT_EQ(fileMode(path), 0644u);
    // Reverting replaces the session, so for a moment the list may hold both or neither. The test
    // goes on when one is left.
    QTRY_COMPARE(delegate->documents().size(), 1);
    DocumentSession *reverted = delegate->documents().first();
    // The old pointer is compared as an address and not followed, since its session may be gone.
    EXPECT_NE(reverted, session);
    EXPECT_EQ(reverted->document().filePath(), path);
    EXPECT_FALSE(reverted->document().isDocumentEdited());
    // Staging was selected when the user saved, and index 0 was chosen after that. Seeing index 1
    // again shows that the window has the saved state, not just the file.
    EXPECT_TRUE(reverted->document().content()->configurations().value(1)->selected());
    const auto revertedClient =
        std::dynamic_pointer_cast<ClientNode>(reverted->document().content()->node(client->id()));
    ASSERT_TRUE(revertedClient);
    // Resolved against the reverted document, whose node and options are new objects. An empty URL
    // would mean the choice of certificate did not survive the way through the kept version.
    EXPECT_EQ(
        revertedClient->clientOptions()->resolvedCertificateURL(*reverted->document().content()),
        QUrl::fromLocalFile(certificate));
}

TEST_F(DocumentSessionTest, AfterACrashTheAutosavedChangesAreOfferedAndTheSavedVersionKept)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    const std::string saved = storedProject(path);
    chooseConfiguration(session, 0);
    // The first autosave over a version the user saved: the earlier content is put aside in the
    // store, where the checks below look for it.
    session->autosave();
    const std::string autosaved = storedProject(path);
    ASSERT_NE(autosaved, saved);

    // The saved version is private to the user.
    const SavedVersionStore versions;
    EXPECT_EQ(versions.documents(), QStringList{path});
    const auto mode = [](const QString &entry) {
        struct stat st = {};
        // Masks with 0777, so special bits such as set-group-ID on the folder do not count. An
        // entry that cannot be read gives 0 and fails the comparison.
        return ::stat(QFile::encodeName(entry).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(versions.folder()), 0700u);
    for (const QString &entry : QDir(versions.folder()).entryList(QDir::Files))
        EXPECT_EQ(mode(QDir(versions.folder()).filePath(entry)), 0600u) << entry.toStdString();

    // The process ends without closing its windows.
    delegate.reset();
    // Plays the next start: a new delegate with no memory of the old one, so what it offers can
    // come from disk alone. `session` points nowhere until it is set again below.
    delegate = std::make_unique<AppDelegate>();
    whenModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("autosavedDocumentAlert"));
        EXPECT_TRUE(box->text().contains(QStringLiteral("project.ulvo")));
        box->findChild<QPushButton *>(QStringLiteral("openAutosavedButton"))->click();
    });
    // Blocks in the alert until the answer registered above has clicked, so the document is open
    // when it returns.
    delegate->offerAutosavedDocuments();
    ASSERT_EQ(delegate->documents().size(), 1);
    session = delegate->documents().first();
    // Choosing the autosaved changes must not write the file; they are in it already.
    EXPECT_EQ(storedProject(path), autosaved);

    whenModal([](QWidget *modal) {
        qobject_cast<QMessageBox *>(modal)
            ->findChild<QPushButton *>(QStringLiteral("revertButton"))
            ->click();
    });
    // The version put aside before the crash still serves the reopened document: the user can look
    // at the autosaved changes first and go back afterwards.
    fileMenuItem(session, QStringLiteral("revertMenuItem"))->trigger();
    EXPECT_EQ(storedProject(path), saved);

    // A clean close keeps the file as it is and the saved version goes.
    QTRY_COMPARE(delegate->documents().size(), 1);
    delegate->documents().first()->window()->close();
    QTRY_VERIFY(delegate->documents().isEmpty());
    // With the kept version gone, the next start has nothing to offer for this document.
    EXPECT_TRUE(versions.documents().isEmpty());
    EXPECT_EQ(storedProject(path), saved);
}

TEST_F(DocumentSessionTest, TheSaveDialogStartsBesideTheDocumentElseInTheHomeFolder)
{
    DocumentSession *session = delegate->openUntitled();
    // Calls saveAs without a path, notes the folder the dialog opens in and cancels it. Cancelling
    // must count as not saved, so false is expected, and the document is unchanged for the next
    // call.
    const auto startFolder = [session] {
        QString shown;
        whenModal([&shown](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_TRUE(dialog);
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
        EXPECT_FALSE(session->saveAs());
        return shown;
    };
    // An untitled document has no folder of its own yet. After the save below the same call has to
    // start in the folder of the file.
    EXPECT_EQ(startFolder(), QDir::homePath());
    ASSERT_TRUE(session->saveAs(path));
    EXPECT_EQ(startFolder(), folder.path());
}

// Ctrl+Shift+S asks where to save, beside the document, and saves there, also for a document
// that has a file already.
TEST_F(DocumentSessionTest, CtrlShiftSSavesUnderTheNameChosenInTheDialog)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    session->window()->activateWindow();
    // The shortcut is sent to the window and needs it active, or the dialog would not come up.
    ASSERT_TRUE(QTest::qWaitForWindowActive(session->window()));
    const QString copy = folder.filePath(QStringLiteral("copy.ulvo"));
    QString shownFolder;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        shownFolder = dialog->directory().absolutePath();
        dialog->selectFile(copy);
        // accept() is protected in QFileDialog and public in QDialog. The call is virtual, so the
        // file dialog's own handling of the chosen name still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::keyClick(session->window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The document moves to the new name: the path, the title and later saves belong to the copy
    // from here on.
    QTRY_COMPARE(session->document().filePath(), copy);
    EXPECT_EQ(shownFolder, folder.path());
    EXPECT_FALSE(session->document().isDocumentEdited());
    EXPECT_EQ(session->window()->windowTitle(), QStringLiteral("copy.ulvo[*]"));
    EXPECT_FALSE(storedProject(copy).empty());
}

TEST_F(DocumentSessionTest, TheSplitBetweenCanvasAndPaneComesBackWithTheDocument)
{
    // Drags the divider so that the canvas takes `share` of the width, as a user does.
    const auto dragSplit = [](DocumentSession *session, double share) {
        // As wide as the window opens on a large screen: it opens no wider than the test's
        // screen, where the pane's least width would leave the canvas less than 70 %.
        session->window()->resize(1100, 720);
        auto *container = session->window()->containerController();
        // A splitter numbers its handles by the widget to their right, so handle 1 is the divider
        // between canvas and pane; handle 0 is hidden.
        QSplitterHandle *handle = container->handle(1);
        const QPoint from = handle->rect().center();
        const int total = container->sizes().value(0) + container->sizes().value(1);
        // The position is relative to the handle. With sizes 600 and 500, a share of 0.3 and the
        // press at x 2, it is 330 - 600 + 2 = -268, which moves the divider 270 to the left.
        const QPoint to(int(share * total) - container->sizes().value(0) + from.x(), from.y());
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // Built by hand so that it carries the held left button; a splitter handle ignores moves
        // without it.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    };
    const auto canvasShare = [](DocumentSession *session) {
        // The widths leave out the divider, as the total used for dragging does: 330 of 1100 gives
        // 0.3. The tolerance of 0.02 is about 22 pixels at that width, room for rounding.
        const QList<int> sizes = session->window()->containerController()->sizes();
        return double(sizes.value(0)) / (sizes.value(0) + sizes.value(1));
    };

    DocumentSession *first = editedUntitled();
    ASSERT_TRUE(first->saveAs(path));
    dragSplit(first, 0.3);
    ASSERT_NEAR(canvasShare(first), 0.3, 0.02);
    first->window()->close();

    // A second document gets the opposite split and closes last. If the split were remembered for
    // the application and not for the document, the first one would come back with 0.7.
    DocumentSession *other = editedUntitled();
    ASSERT_TRUE(other->saveAs(folder.filePath(QStringLiteral("other.ulvo"))));
    dragSplit(other, 0.7);
    ASSERT_NEAR(canvasShare(other), 0.7, 0.02);
    other->window()->close();
    // Both windows must be gone, so that the document opened next is the single one in the list
    // and is read from its file.
    QTRY_VERIFY(delegate->documents().isEmpty());

    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    EXPECT_NEAR(canvasShare(delegate->documents().first()), 0.3, 0.02);
}

} // namespace
} // namespace ulvo::test
