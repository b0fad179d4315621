// A file chosen in an untitled document comes back with it after the program is killed with
// SIGKILL: the child program chooses it and is killed, this process starts the application again
// and reopens the document. Both use the same real keychain (see CMakeLists.txt).
#include "app/AppDelegate.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "documents/UlvoDocument.h"
#include "graph/Project.h"
#include "nodes/data/FileNode.h"
#include "records/SecureValueCipher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

TEST(RecoveryKeyringTest, AFileChosenInAnUntitledDocumentComesBackAfterAKill)
{
    QTemporaryDir scratch;
    const QString chosen = scratch.filePath(QStringLiteral("data.txt"));
    {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(ULVO_RECOVERY_CHILD), {chosen});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    const QDeadlineTimer deadline(60000);
    while (!said.contains('\n') && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    ASSERT_EQ(said, QByteArray("kept\n"));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    {
        AppDelegate delegate(scratch.filePath(QStringLiteral("examples")),
                             scratch.filePath(QStringLiteral("snippets")));
        delegate.applicationDidFinishLaunching();
        QMessageBox *offer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (offer = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())), 30000);
        ASSERT_EQ(offer->objectName(), QStringLiteral("recoverDocumentsAlert"));
        QTest::mouseClick(offer->findChild<QPushButton *>(QStringLiteral("reopenButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(delegate.documents().size(), 1);
        const std::shared_ptr<Project> project = delegate.documents().first()->document().content();
        std::shared_ptr<FileNode> node;
        for (const auto &each : project->nodes()) {
            if (auto file = std::dynamic_pointer_cast<FileNode>(each))
                node = file;
        }
        ASSERT_TRUE(node);
        // The node runs with the file, without asking for it again.
        EXPECT_EQ(node->fileProperty()->value().resolvedPath(*project), chosen);
        EXPECT_NO_THROW((void)node->execute(*project, nullptr));
    }
    SecureValueCipher::install(nullptr);
}

} // namespace
} // namespace ulvo::test
