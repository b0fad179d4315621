#include "tests/support/ScreenGrab.h"
#include "tests/support/TestHttpServer.h"
#include "tests/transfer/TransferTestSupport.h"

#include "editor/ui/Popover.h"
#include "graph/Notifications.h"
#include "transfer/CookieJar.h"
#include "transfer/ui/CookieDateValueController.h"
#include "transfer/ui/CookieJarEditController.h"
#include "transfer/ui/CookieTableModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class CookieEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errors().toStdString(); }

    // curl stores what /set-cookie sets, as libcurl's engine writes the file.
    void curlStores(const QString &cookies)
    {
        QProcess curl;
        curl.start(
            QStringLiteral("curl"),
            {QStringLiteral("--silent"), QStringLiteral("-b"), path, QStringLiteral("-c"), path,
             server.url(QStringLiteral("/set-cookie?") + cookies).toString(QUrl::FullyEncoded)});
        ASSERT_TRUE(curl.waitForFinished(30000));
        ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    }
    // The Cookie header curl sends from the file.
    QString curlSends()
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("--silent"), QStringLiteral("-b"), path,
                    server.url(QStringLiteral("/echo")).toString(QUrl::FullyEncoded)});
        EXPECT_TRUE(curl.waitForFinished(30000));
        return parseEcho(curl.readAllStandardOutput()).header(QStringLiteral("Cookie"));
    }

    void open()
    {
        editor = std::make_unique<CookieJarEditController>(path);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        QTRY_VERIFY(!editor->isLoading());
    }

    QStringList names() const
    {
        QStringList list;
        for (const Cookie &cookie : editor->model()->cookies())
            list.append(cookie.name);
        return list;
    }
    // curl writes the file in its own order.
    QStringList sortedNames() const
    {
        QStringList list = names();
        list.sort();
        return list;
    }
    int row(const QString &name) const { return int(names().indexOf(name)); }
    QPoint cell(int row, int column) const
    {
        return editor->tableView()->visualRect(editor->model()->index(row, column)).center();
    }
    QWidget *viewport() const { return editor->tableView()->viewport(); }
    void click(const QString &button)
    {
        QTest::mouseClick(editor->findChild<QPushButton *>(button), Qt::LeftButton);
    }
    // Types into the cell's editor and commits with Return.
    void typeInto(int row, int column, const QString &text)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(row, column));
        QTest::keyClick(editor->tableView(), Qt::Key_F2);
        QWidget *field = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit *>(field) && field->parentWidget() == viewport());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // The view commits a closed editor's text from its event loop.
        QTRY_COMPARE(editor->model()->index(row, column).data().toString(), text);
    }

    PrivateFolders folders;
    TestHttpServer server;
    QString path = folders.path(QStringLiteral("cookies.dat"));
    std::unique_ptr<CookieJarEditController> editor;
};

} // namespace

TEST_F(CookieEditorTest, EditsWhatCurlStoredAndCurlSendsTheSavedFile)
{
    curlStores(QStringLiteral("c=sid%3Dabc%3B%20Path%3D%2F&c=lang%3Dfr&c=old%3D1"));
    open();
    ASSERT_EQ(sortedNames(), (QStringList{"lang", "old", "sid"}));
    EXPECT_FALSE(editor->model()->cookie(row("lang")).expires);

    // The expiry popover: a session cookie gets an expiry, then a year more.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(row("lang"), CookieTableModel::Expires));
    QTRY_VERIFY(editor->expiryPopover() && editor->expiryPopover()->isVisible());
    auto *date = qobject_cast<CookieDateValueController *>(editor->expiryPopover()->content());
    ASSERT_TRUE(date);
    EXPECT_FALSE(date->datePicker()->isVisible());
    QTest::mouseClick(date->expiresCheckbox(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(date->datePicker()->isVisible());
    date->datePicker()->setFocus();
    date->datePicker()->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(date->datePicker(), Qt::Key_Up);
    const auto expires = editor->model()->cookie(row("lang")).expires;
    ASSERT_TRUE(expires);
    EXPECT_GT(*expires, QDateTime::currentDateTimeUtc().addDays(300));
    grabToScreens(editor.get(), QStringLiteral("cookie-editor-expiry"));
    editor->expiryPopover()->close();
    QTRY_VERIFY(!editor->expiryPopover());
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));

    typeInto(row("sid"), CookieTableModel::Value, QStringLiteral("xyz"));
    EXPECT_EQ(editor->model()->cookie(row("sid")).value, QStringLiteral("xyz"));

    // A new row takes its name at once, then value and domain.
    click(QStringLiteral("addButton"));
    QWidget *field = QApplication::focusWidget();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("added"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(editor->model()->cookie(3).name, QStringLiteral("added"));
    typeInto(3, CookieTableModel::Value, QStringLiteral("1"));
    typeInto(3, CookieTableModel::Domain, QStringLiteral("127.0.0.1"));

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(row("old"), CookieTableModel::Name));
    click(QStringLiteral("removeButton"));
    EXPECT_EQ(sortedNames(), (QStringList{"added", "lang", "sid"}));
    EXPECT_TRUE(editor->hasUnsavedEdits());

    click(QStringLiteral("saveButton"));
    EXPECT_FALSE(editor->hasUnsavedEdits());
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QString sent = curlSends();
    for (const char *pair : {"sid=xyz", "lang=fr", "added=1"})
        EXPECT_TRUE(sent.contains(QLatin1String(pair))) << pair << " in " << sent.toStdString();
    EXPECT_FALSE(sent.contains(QLatin1String("old="))) << sent.toStdString();
    for (const Cookie &cookie : CookieJar(path).cookies) {
        if (cookie.name == QLatin1String("lang")) {
            EXPECT_EQ(cookie.expires, expires->toUTC()) << "whole seconds survive the file";
        }
    }
}

TEST_F(CookieEditorTest, ReloadKeepsUnsavedEditsAndSaveKeepsWhatCurlStoredMeanwhile)
{
    curlStores(QStringLiteral("c=a%3D1&c=b%3D2"));
    open();
    ASSERT_EQ(sortedNames(), (QStringList{"a", "b"}));

    // Without edits a finished run's cookies come in.
    curlStores(QStringLiteral("c=c%3D3"));
    emit Notifications::shared().cookieJarUpdated();
    QTRY_COMPARE(sortedNames(), (QStringList{"a", "b", "c"}));

    // With edits they wait; nothing the user did is lost.
    typeInto(row("a"), CookieTableModel::Value, QStringLiteral("edited"));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(row("b"), CookieTableModel::Name));
    click(QStringLiteral("removeButton"));
    curlStores(QStringLiteral("c=late%3D4"));
    emit Notifications::shared().cookieJarUpdated();
    EXPECT_EQ(sortedNames(), (QStringList{"a", "c"}));
    EXPECT_EQ(editor->model()->cookie(row("a")).value, QStringLiteral("edited"));

    // Saving merges: the rows win, the removed cookie goes, curl's new cookie stays.
    click(QStringLiteral("saveButton"));
    QTRY_VERIFY(!editor->isLoading());
    QStringList stored;
    for (const Cookie &cookie : CookieJar(path).cookies)
        stored.append(cookie.name + QLatin1Char('=') + cookie.value);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"a=edited", "c=3", "late=4"}));
    EXPECT_EQ(sortedNames(), (QStringList{"a", "c", "late"}));
}

TEST_F(CookieEditorTest, ClearAllAsksAndOnlyOKEmptiesTheFile)
{
    curlStores(QStringLiteral("c=a%3D1&c=b%3D2&c=c%3D3"));
    open();
    ASSERT_EQ(editor->model()->rowCount(), 3);

    // Several rows removed at once: exactly those.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(0, CookieTableModel::Name));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier,
                      cell(2, CookieTableModel::Name));
    click(QStringLiteral("removeButton"));
    EXPECT_EQ(names(), QStringList{"b"});

    for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        click(QStringLiteral("clearButton"));
        QTRY_VERIFY(editor->clearAlert() && editor->clearAlert()->isVisible());
        EXPECT_EQ(editor->clearAlert()->text(), QStringLiteral("Clear all cookies?"));
        QTest::mouseClick(editor->clearAlert()->button(answer), Qt::LeftButton);
        QTRY_VERIFY(!editor->clearAlert());
        if (answer == QMessageBox::Cancel) {
            EXPECT_EQ(names(), QStringList{"b"});
            EXPECT_EQ(CookieJar(path).cookies.size(), 3) << "nothing written";
        }
    }
    EXPECT_EQ(editor->model()->rowCount(), 0);
    EXPECT_TRUE(CookieJar(path).cookies.isEmpty());
    EXPECT_TRUE(curlSends().isEmpty());
}

TEST_F(CookieEditorTest, ClickedRowGrowsToItsTextAndExpiryClicksRestoreEveryRow)
{
    CookieJar jar(path);
    jar.cookies = {
        Cookie(QStringLiteral("long"), false, QString(400, QLatin1Char('v')),
               QStringLiteral("127.0.0.1"), QStringLiteral("/"), false, false, std::nullopt),
        Cookie(QStringLiteral("short"), false, QStringLiteral("1"), QStringLiteral("127.0.0.1"),
               QStringLiteral("/"), false, false, std::nullopt)};
    ASSERT_TRUE(jar.save(false));
    open();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(0, CookieTableModel::Name));
    EXPECT_GT(editor->tableView()->rowHeight(0), 32);
    EXPECT_EQ(editor->tableView()->rowHeight(1), 32);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(1, CookieTableModel::Expires));
    EXPECT_EQ(editor->tableView()->rowHeight(0), 32);
    QTRY_VERIFY(editor->expiryPopover());
    editor->expiryPopover()->close();
}
