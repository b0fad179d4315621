#include "tests/support/ScreenGrab.h"

#include "base/AtomicFile.h"
#include "documents/DocumentKeyStore.h"
#include "documents/ui/CreateKeyDialog.h"
#include "documents/ui/DocumentKeysPane.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cerrno>

using namespace ulvo;

// Every test runs in its own private D-Bus session with a fresh, unlocked gnome-keyring (see
// run-in-keyring-session.sh), and drives the pane with real mouse and key events.

namespace {

class DocumentKeysPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Keychain::install(std::make_shared<SecretServiceKeychain>());
    }
    void TearDown() override
    {
        pane.reset();
        Keychain::install(nullptr);
    }

    // Shows a new pane and waits for its first list.
    void openPane()
    {
        pane = std::make_unique<DocumentKeysPane>();
        QObject::connect(pane.get(), &DocumentKeysPane::keysReloaded, [this] { ++reloads; });
        pane->resize(640, 560);
        pane->show();
        QTRY_COMPARE(reloads, 1);
    }

    QStringList labels() const
    {
        QStringList shown;
        for (int row = 0; row < pane->tableView()->rowCount(); ++row)
            shown.append(pane->tableView()->item(row, 0)->text());
        return shown;
    }

    void clickRow(int row) const
    {
        QTableWidget *table = pane->tableView();
        const QRect cell = table->visualItemRect(table->item(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Types `text` into `widget`, each line feed as the Return key.
    static void type(QWidget *widget, const QString &text)
    {
        const QStringList lines = text.split('\n');
        for (qsizetype line = 0; line < lines.size(); ++line) {
            if (line > 0)
                QTest::keyClick(widget, Qt::Key_Return);
            QTest::keyClicks(widget, lines[line]);
        }
    }

    // Chooses `path` in the pane's open file dialog, or cancels it for an empty path.
    void choose(const QString &path) const
    {
        QPointer<QFileDialog> dialog = pane->fileDialog();
        ASSERT_NE(dialog, nullptr);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        QPushButton *accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave
                                                  ? QDialogButtonBox::Save
                                                  : QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        click(accept);
        QTRY_VERIFY(dialog == nullptr || !dialog->isVisible());
    }

    // The alert the pane shows, once it shows one: its text and informative text.
    QString alertText() const
    {
        QMessageBox *box = pane->alert();
        if (!box || !box->isVisible())
            return {};
        return box->text() + QStringLiteral(" / ") + box->informativeText();
    }

    void answerAlert(QMessageBox::StandardButton answer) const
    {
        QPointer<QMessageBox> box = pane->alert();
        ASSERT_NE(box, nullptr);
        click(box->button(answer));
        QTRY_VERIFY(box == nullptr || !box->isVisible());
    }

    static QByteArray openssl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().data();
        return process.readAllStandardOutput();
    }

    QTemporaryDir dir;
    std::unique_ptr<DocumentKeysPane> pane;
    int reloads = 0;
};

TEST_F(DocumentKeysPaneTest, ListsKeysByLabelAndShowsTheSelectedOnesDetails)
{
    for (const char *label : {"b", "a", "A"})
        ASSERT_TRUE(createDocumentKey(label, label == QString("a") ? "the small a" : "").ok());
    // A key stored without a date or comment (by another program, say).
    const QByteArray hash(20, 'h');
    KeychainAttributes undated = documentkeys::keyMatch(hash);
    undated.insert("label", "No date");
    ASSERT_TRUE(Keychain::shared()->add({"No date", undated, "pem"}, undated).ok());

    ASSERT_NO_FATAL_FAILURE(openPane());
    EXPECT_EQ(labels(), (QStringList{"A", "No date", "a", "b"}));
    EXPECT_FALSE(pane->statusLabel()->isVisible());
    EXPECT_FALSE(pane->exportButton()->isEnabled());
    EXPECT_FALSE(pane->deleteButton()->isEnabled());

    clickRow(1);
    ASSERT_TRUE(pane->currentSelectedKey().has_value());
    EXPECT_EQ(pane->currentSelectedKey()->hash, hash);
    EXPECT_EQ(pane->textView()->toPlainText(), "\nLabel\nNo date\n\nHash\n" + hash.toBase64() +
                                                   "\n\nCreated at\nunknown\n\nComment\n-\n");

    clickRow(2);
    const QString details = pane->textView()->toPlainText();
    EXPECT_TRUE(details.contains("\nComment\nthe small a\n")) << details.toStdString();
    EXPECT_TRUE(details.contains(
        QRegularExpression("\nCreated at\n\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n")))
        << details.toStdString();
    EXPECT_TRUE(pane->exportButton()->isEnabled());
    ASSERT_FALSE(test::grabToScreens(pane.get(), "documents-keys-pane").isEmpty());

    // A selection that goes away is no key: nothing to export or delete.
    QTest::keyClick(pane->tableView(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(pane->currentSelectedKey().has_value());
    EXPECT_TRUE(pane->textView()->toPlainText().isEmpty());
    EXPECT_FALSE(pane->deleteButton()->isEnabled());
}

TEST_F(DocumentKeysPaneTest, NewKeyDialogRefusesABlankLabelThenCreatesTheKey)
{
    ASSERT_TRUE(createDocumentKey("m", {}).ok());
    ASSERT_NO_FATAL_FAILURE(openPane());
    click(pane->newKeyButton());
    QPointer<CreateKeyDialog> dialog = pane->createDialog();
    ASSERT_NE(dialog, nullptr);
    QTRY_VERIFY(dialog->isVisible());
    ASSERT_FALSE(test::grabToScreens(dialog, "documents-create-key-dialog").isEmpty());

    // Cancel closes and leaves the list as it was.
    click(dialog->cancelButton());
    QTRY_VERIFY(dialog == nullptr);
    QTRY_COMPARE(reloads, 2);
    EXPECT_EQ(labels(), QStringList{"m"});

    click(pane->newKeyButton());
    dialog = pane->createDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->keyLabelTextField(), "   ");
    click(dialog->okButton());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->messageLabel()->text(), "A key needs a label.");

    dialog->keyLabelTextField()->clear();
    QTest::keyClicks(dialog->keyLabelTextField(), "  Zebra key ");
    QTest::keyClicks(dialog->keyCommentTextView(), "signs the nightly build");
    click(dialog->okButton());
    // Escape while the key is made does not dismiss the dialog behind the key's back.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(dialog == nullptr, 30000);
    QTRY_COMPARE(reloads, 3);
    EXPECT_EQ(labels(), (QStringList{"Zebra key", "m"}));
    ASSERT_TRUE(pane->currentSelectedKey().has_value()) << "the new key is selected";
    EXPECT_EQ(pane->currentSelectedKey()->label, "Zebra key");
    EXPECT_EQ(pane->currentSelectedKey()->comment, QString("signs the nightly build"));
}

// Closing the pane while its key is being made must not call back into the dead pane; the key
// is still stored.
TEST_F(DocumentKeysPaneTest, PaneClosedWhileAKeyIsMadeIsLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(openPane());
    click(pane->newKeyButton());
    ASSERT_NE(pane->createDialog(), nullptr);
    QTest::keyClicks(pane->createDialog()->keyLabelTextField(), "Orphan");
    click(pane->createDialog()->okButton());
    pane.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const auto listed = listDocumentKeys();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value().front().label, "Orphan");
}

TEST_F(DocumentKeysPaneTest, ExportDeleteAndImportTheFileKeepTheKey)
{
    const auto created = createDocumentKey("My signing key", "kept in the file");
    ASSERT_TRUE(created.ok());
    ASSERT_NO_FATAL_FAILURE(openPane());
    clickRow(0);

    click(pane->exportButton());
    ASSERT_NE(pane->fileDialog(), nullptr);
    const QStringList proposed = pane->fileDialog()->selectedFiles();
    ASSERT_EQ(proposed.size(), 1);
    EXPECT_TRUE(proposed.front().endsWith("/My-signing-key.key")) << proposed.front().toStdString();
    const QString file = dir.filePath("exported.key");
    choose(file);
    QTRY_VERIFY(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto record = decodeKeyFile(saved.readAll());
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->label, "My signing key");
    const QString pem = dir.filePath("key.pem");
    QFile pemFile(pem);
    ASSERT_TRUE(pemFile.open(QIODevice::WriteOnly));
    pemFile.write(record->key.toUtf8());
    pemFile.close();
    EXPECT_TRUE(openssl({"rsa", "-check", "-noout", "-in", pem}).contains("RSA key ok"));

    // Cancel keeps the key; OK deletes it.
    click(pane->deleteButton());
    QTRY_VERIFY(!alertText().isEmpty());
    EXPECT_EQ(alertText(), "Delete key 'My signing key' / Are you sure you want to delete this "
                           "key? Documents encrypted with this key will no longer be accessible!");
    ASSERT_FALSE(test::grabToScreens(pane->alert(), "documents-delete-key-alert").isEmpty());
    answerAlert(QMessageBox::Cancel);
    EXPECT_EQ(labels(), QStringList{"My signing key"});
    click(pane->deleteButton());
    QTRY_VERIFY(!alertText().isEmpty());
    answerAlert(QMessageBox::Ok);
    QTRY_VERIFY(labels().isEmpty());
    EXPECT_FALSE(pane->currentSelectedKey().has_value());

    click(pane->importButton());
    choose(file);
    QTRY_COMPARE(labels(), QStringList{"My signing key"});
    ASSERT_TRUE(pane->currentSelectedKey().has_value());
    EXPECT_EQ(pane->currentSelectedKey()->hash, created.value().hash);
    EXPECT_EQ(pane->currentSelectedKey()->createdAt, created.value().createdAt);

    click(pane->importButton());
    choose(file);
    QTRY_VERIFY(!alertText().isEmpty());
    EXPECT_EQ(alertText(), "Key could not be imported / Key already exists");
    answerAlert(QMessageBox::Ok);

    const QString notJson = dir.filePath("not-json.key");
    QFile garbage(notJson);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{ not json");
    garbage.close();
    click(pane->importButton());
    choose(notJson);
    QTRY_VERIFY(!alertText().isEmpty());
    EXPECT_TRUE(alertText().startsWith("Key could not be imported / Could not import key: "))
        << alertText().toStdString();
    answerAlert(QMessageBox::Ok);
}

TEST_F(DocumentKeysPaneTest, FailedExportWriteIsReported)
{
    ASSERT_TRUE(createDocumentKey("Disk full", {}).ok());
    ASSERT_NO_FATAL_FAILURE(openPane());
    clickRow(0);
    atomicfile::injectFaultForTesting(atomicfile::Fault{atomicfile::Fault::Step::write, ENOSPC});
    click(pane->exportButton());
    choose(dir.filePath("full.key"));
    QTRY_VERIFY(!alertText().isEmpty());
    atomicfile::injectFaultForTesting(std::nullopt);
    EXPECT_TRUE(alertText().startsWith("Key could not be exported / "))
        << alertText().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("full.key")));
}

TEST_F(DocumentKeysPaneTest, PastedKeyImportsWithItsLabelOrSaysWhyNot)
{
    // A short key keeps the typing short; any RSA key size imports.
    const QString keyFile = dir.filePath("pasted.pem");
    openssl({"genrsa", "-out", keyFile, "1024"});
    QFile in(keyFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString pem = QString::fromLatin1(in.readAll());
    ASSERT_NO_FATAL_FAILURE(openPane());

    const struct
    {
        const char *name;
        QString label;
        QString text;
        QString message;
    } failures[] = {
        {"blank label", " ", pem, "A key needs a label."},
        {"markers only", "x", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----",
         "The key holds nothing but its BEGIN and END lines."},
        {"not Base64", "x",
         "-----BEGIN RSA PRIVATE KEY-----\nno key\n-----END RSA PRIVATE KEY-----",
         "The key's text between its BEGIN and END lines is not valid Base64."},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        pane->keyLabelField()->clear();
        pane->keyInputTextField()->clear();
        QTest::keyClicks(pane->keyLabelField(), failure.label);
        type(pane->keyInputTextField(), failure.text);
        click(pane->importPastedButton());
        QTRY_COMPARE(pane->importMessageLabel()->text(), failure.message);
        EXPECT_TRUE(labels().isEmpty());
    }

    pane->keyLabelField()->clear();
    pane->keyInputTextField()->clear();
    QTest::keyClicks(pane->keyLabelField(), "Pasted");
    type(pane->keyInputTextField(), pem);
    click(pane->importPastedButton());
    QTRY_COMPARE(pane->importMessageLabel()->text(), "Imported the key 'Pasted'.");
    QTRY_COMPARE(labels(), QStringList{"Pasted"});
    EXPECT_TRUE(pane->keyInputTextField()->toPlainText().isEmpty());
    ASSERT_TRUE(pane->currentSelectedKey().has_value());
    EXPECT_EQ(pane->currentSelectedKey()->label, "Pasted");
}

// Locks the session's default keyring over the Secret Service's own D-Bus interface.
bool lockDefaultKeyring()
{
    QDBusInterface service("org.freedesktop.secrets", "/org/freedesktop/secrets",
                           "org.freedesktop.Secret.Service", QDBusConnection::sessionBus());
    const QDBusReply<QDBusObjectPath> alias = service.call("ReadAlias", "default");
    if (!alias.isValid())
        return false;
    const QDBusMessage locked =
        service.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{alias.value()}));
    return locked.type() == QDBusMessage::ReplyMessage;
}

TEST_F(DocumentKeysPaneTest, LockedKeyringIsShownNotAnEmptyList)
{
    ASSERT_TRUE(createDocumentKey("Behind the lock", {}).ok());
    ASSERT_TRUE(lockDefaultKeyring());
    ASSERT_NO_FATAL_FAILURE(openPane());
    EXPECT_TRUE(pane->statusLabel()->isVisible());
    EXPECT_TRUE(pane->statusLabel()->text().contains("locked"))
        << pane->statusLabel()->text().toStdString();
    EXPECT_FALSE(pane->tableView()->isEnabled());
    ASSERT_FALSE(test::grabToScreens(pane.get(), "documents-keys-pane-locked").isEmpty());
}

} // namespace
