#include "SessionTestSupport.h"
#include "TestKinds.h"

#include "app/AppDelegate.h"
#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "graph/Project.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/SecureValueCipher.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

class DocumentSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        // The recent files are this test's own, whatever else runs beside it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        path = folder.filePath(QStringLiteral("project.ulvo"));
    }
    void TearDown() override
    {
        delegate.reset();
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // An untitled document with two configurations, edited by choosing the second.
    DocumentSession *editedUntitled()
    {
        auto *session = delegate->openUntitled();
        auto project = session->document().content();
        auto staging =
            std::make_shared<Configuration>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                            QStringLiteral("Staging"), false, QvCollection());
        project->setConfigurations(project->configurations() << staging);
        session->window()->reloadConfigurationSelector();
        QComboBox *selector = session->window()->configSelector();
        selector->setCurrentIndex(1);
        emit selector->activated(1);
        return session;
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    QTemporaryDir folder;
    QString path;
};

TEST_F(DocumentSessionTest, SaveCloseAndReopenFromTheCommandLineAndTheRecentMenu)
{
    DocumentSession *session = editedUntitled();
    EXPECT_TRUE(session->document().isDocumentEdited());
    ASSERT_TRUE(session->saveAs(path));
    EXPECT_FALSE(session->document().isDocumentEdited());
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
    emit recent->aboutToShow();
    recent->actions().first()->trigger();
    ASSERT_EQ(delegate->documents().size(), 2);
    auto reopened = delegate->documents().last()->document().content();
    EXPECT_EQ(reopened->configurations().value(0)->selected(), true);
}

TEST_F(DocumentSessionTest, ADocumentWithAFileAutosavesInPlace)
{
    DocumentSession *session = editedUntitled();
    ASSERT_TRUE(session->saveAs(path));
    const QByteArray before = readFile(path);
    session->window()->configSelector()->setCurrentIndex(0);
    emit session->window()->configSelector()->activated(0);
    EXPECT_TRUE(session->document().isDocumentEdited());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(path) != before, 3 * DocumentSession::kAutosaveDelayMs);
    EXPECT_FALSE(session->document().isDocumentEdited());
}

TEST_F(DocumentSessionTest, AnUntitledDocumentWithEditsAsksBeforeClosing)
{
    DocumentSession *session = editedUntitled();
    whenModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("saveChangesAlert"));
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(session->window()->close());
    EXPECT_EQ(delegate->documents().size(), 1);

    whenModal([](QWidget *modal) {
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Discard)->click();
    });
    EXPECT_TRUE(session->window()->close());
    QTRY_VERIFY(delegate->documents().isEmpty());
}

TEST_F(DocumentSessionTest, AFailedSaveSaysSoAndKeepsTheEdits)
{
    DocumentSession *session = editedUntitled();
    QString message;
    whenModal([&message](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        message = box->objectName();
        box->accept();
    });
    EXPECT_FALSE(session->saveAs(folder.filePath(QStringLiteral("missing/project.ulvo"))));
    EXPECT_EQ(message, QStringLiteral("saveFailedAlert"));
    EXPECT_TRUE(session->document().isDocumentEdited());
    EXPECT_TRUE(session->document().filePath().isEmpty());
}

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
    ASSERT_TRUE(removeDocumentSecret(id));

    whenModal([&](QWidget *modal) {
        typeKey(modal, QStringLiteral("wrong key"), false);
        whenModal([&](QWidget *again) { typeKey(again, *secret.secret, false); });
    });
    delegate->openArguments({path});
    ASSERT_EQ(delegate->documents().size(), 1);
    DocumentSession *reopened = delegate->documents().first();
    EXPECT_EQ(reopened->document().providedSecret(), secret.secret);
    // Saved again with the typed key, the project is as it was.
    ASSERT_TRUE(reopened->save());
    EXPECT_EQ(storedProject(path, secret.secret), saved);
    EXPECT_TRUE(documentSecret(id).notFound());

    // Cancel opens nothing and says nothing.
    reopened->window()->close();
    QTRY_VERIFY(delegate->documents().isEmpty());
    whenModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    delegate->openArguments({path});
    EXPECT_TRUE(delegate->documents().isEmpty());
}

} // namespace
} // namespace ulvo::test
