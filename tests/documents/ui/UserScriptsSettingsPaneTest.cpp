/*
 * Shows the user scripts settings pane on folders inside a temporary directory and checks its
 * lines of text and its buttons that open a folder. A handler for file URLs takes the desktop's
 * place and records what would be opened, so a test can also prove that nothing was. Neither
 * folder exists at the start; the tests rely on this to see which one the pane makes and how a
 * button acts on a missing one.
 */
#include "documents/ui/UlvoUserScriptsSettingsController.h"
#include "tests/support/ScreenGrab.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

// Receives what the desktop would be asked to open, in place of the file manager.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by the slot's name, so the string must match open below, which has to
    // remain a slot known to moc.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is registered for the whole process, so it is removed before this object is
    // gone.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Repeats are kept, so comparing with a list of one URL also proves that the folder was opened
    // only once.
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class UserScriptsSettingsPaneTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(data.isValid()); }

    QString javascript() const { return data.filePath(QStringLiteral("javascript")); }
    QString scripts() const { return data.filePath(QStringLiteral("scripts")); }

    QTemporaryDir data;
    OpenedUrls opened;
};

TEST_F(UserScriptsSettingsPaneTest, ShowsBothFoldersAndMakesOnlyTheJavaScriptOne)
{
    UlvoUserScriptsSettingsController pane(javascript(), scripts());
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    grabToScreens(&pane, QStringLiteral("preferences-user-scripts-pane"));

    EXPECT_TRUE(QFileInfo(javascript()).isDir());
    EXPECT_FALSE(QFileInfo::exists(scripts()));
    const auto *first = pane.findChild<QLabel *>(QStringLiteral("scriptEntry0"));
    const auto *second = pane.findChild<QLabel *>(QStringLiteral("scriptEntry1"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->text().startsWith(QStringLiteral("Place your JavaScript files in ")));
    // The path stands in quotes and ends with a slash, so the text must hold the folder followed
    // by /".
    EXPECT_TRUE(first->text().contains(javascript() + QStringLiteral("/\"")));
    EXPECT_TRUE(
        first->text().endsWith(QStringLiteral(" for them to be accessible in Script nodes")));
    EXPECT_TRUE(second->text().startsWith(QStringLiteral("Place your Shell scripts in ")));
    EXPECT_TRUE(second->text().contains(scripts() + QStringLiteral("/\"")));
    EXPECT_TRUE(
        second->text().endsWith(QStringLiteral(" for them to become available in Task nodes")));

    QTest::mouseClick(pane.findChild<QPushButton *>(QStringLiteral("openFolder0")), Qt::LeftButton);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(javascript())});
}

// Puts four things in turn at the same path: nothing, a plain file, a link and a real folder. Each
// is removed before the next is made, and only the last may be opened.
TEST_F(UserScriptsSettingsPaneTest, OpenFolderOpensOnlyARealFolderOfItsOwn)
{
    UlvoUserScriptsSettingsController pane(javascript(), scripts());
    auto *button = pane.findChild<QPushButton *>(QStringLiteral("openFolder1"));
    ASSERT_TRUE(button);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    // Not there yet: nothing opens.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(opened.urls.isEmpty());

    // A file planted under the folder's name is never handed to the desktop (it might run it),
    // nor a link to a folder elsewhere.
    {
        QFile planted(scripts());
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QFile::remove(scripts()));
    // The target is a real folder, so a check that merely follows the link would accept it.
    ASSERT_TRUE(QFile::link(QDir::tempPath(), scripts()));
    QTest::mouseClick(button, Qt::LeftButton);
    // The list is never cleared, so this covers the clicks on the file and on the link together.
    EXPECT_TRUE(opened.urls.isEmpty());
    ASSERT_TRUE(QFile::remove(scripts()));

    ASSERT_TRUE(QDir().mkdir(scripts()));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(scripts())});
    // The pane has entries 0 and 1, so 2 and -1 lie just outside the range and must be refused.
    EXPECT_FALSE(pane.openFolder(2));
    EXPECT_FALSE(pane.openFolder(-1));
}

TEST_F(UserScriptsSettingsPaneTest, WithoutAShellScriptsFolderOnlyTheJavaScriptLineShows)
{
    UlvoUserScriptsSettingsController pane(javascript(), std::nullopt);
    // Stops the test on a wrong count, since the next line reads entry 0.
    ASSERT_EQ(pane.scriptEntries().size(), 1);
    EXPECT_EQ(pane.scriptEntries().at(0).folder, javascript());
    EXPECT_TRUE(pane.findChild<QPushButton *>(QStringLiteral("openFolder0")));
    EXPECT_FALSE(pane.findChild<QPushButton *>(QStringLiteral("openFolder1")));
}

} // namespace
} // namespace ulvo::test

#include "UserScriptsSettingsPaneTest.moc"
