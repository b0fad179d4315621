/*
 * Runs update checks against a local HTTPS server and inspects the alerts they end in. The feed
 * address lives in the global settings, so each check first stores a feed and then asks a
 * controller to read it; the feed's query tells the server which version and status to answer
 * with. The fixture's controllers accept the test's certificate authority, while the menu test
 * goes through the shared controller, which does not. Alerts are found by object name under the
 * window, so one must be gone before the next is awaited.
 */
#include "app/UpdateCheckController.h"
#include "app/MainWindowController.h"
#include "base/Bundle.h"
#include "graph/Project.h"
#include "records/GlobalSettings.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

// Takes the links the alerts open, in place of the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Links in the order they were opened; the list carries over from one alert to the next within
    // a test.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, "open", so it has to remain a slot taking a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// The reply travels inside the address: version "999.0" gives a body of {"version":"999.0", ...},
// and `code` sets the HTTP status. Full encoding keeps the JSON's quotes and braces intact within
// the query.
QUrl feedAt(const TestHttpServer &server, const QString &version, int code = 200)
{
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("body"),
        QStringLiteral("{\"version\":\"%1\",\"updateUrl\":\"https://127.0.0.1/get\"}")
            .arg(version));
    query.addQueryItem(QStringLiteral("code"), QString::number(code));
    return server.url(QStringLiteral("/reply?") + query.toString(QUrl::FullyEncoded));
}

// The setting is shared by the whole process, so tests must clear it afterwards. An empty QUrl
// stores an empty string, which turns update checks off.
void setFeed(const QUrl &feed)
{
    GlobalSettings::shared().options()->setString(feed.toString(), globaloptions::kUpdateFeedUrl);
}

// Null when no alert exists, which the tests also use to wait until a closed alert has been
// deleted.
QMessageBox *shownAlert(QWidget *window)
{
    return window->findChild<QMessageBox *>(QStringLiteral("updateAlert"));
}

QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts << button->text();
    return texts;
}

class UpdateCheckControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        window.resize(640, 420);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Leaves no feed behind that points at a server which stops with the fixture.
    void TearDown() override { setFeed(QUrl()); }

    // Checks the feed for the window and waits for the alert it ends in.
    QMessageBox *alertFor(UpdateCheckController &controller, const QUrl &feed)
    {
        setFeed(feed);
        controller.requestVersionInfo(&window, false);
        QMessageBox *box = nullptr;
        // The QTRY macro returns from its enclosing function without a value, which a method
        // returning a pointer cannot do; the lambda confines that return. After a timeout the box
        // may be null, so callers assert on it.
        [&] { QTRY_VERIFY_WITH_TIMEOUT((box = shownAlert(&window)) && box->isVisible(), 20000); }();
        return box;
    }

    // Limits that name the test's own authority, so the local server's certificate is accepted and
    // the checks get as far as reading the feed.
    UpdateCheck::Limits trusted() const
    {
        UpdateCheck::Limits limits;
        limits.caCertificatesFile = certificates.caCertificate;
        return limits;
    }

    // Declaration order matters from here on: the certificates are written into this folder, and
    // the server is built from the certificates.
    QTemporaryDir folder;
    TestCertificates certificates = TestCertificates::make(folder.path());
    TestHttpServer server{
        TestHttpServer::Tls{certificates.serverCertificate, certificates.serverKey, {}}};
    QWidget window;
};

TEST_F(UpdateCheckControllerTest, AlertsTellTheOutcomeInPlainText)
{
    UpdateCheckController controller(trusted());
    const QString running = Bundle::shortVersionString();

    // The feed offers the running version itself, so there is nothing newer to report.
    QMessageBox *upToDate = alertFor(controller, feedAt(server, running));
    ASSERT_TRUE(upToDate);
    EXPECT_EQ(upToDate->text(), QStringLiteral("Up-to-date"));
    EXPECT_EQ(upToDate->informativeText(),
              QStringLiteral("Your version (%1) is up-to-date.").arg(running));
    EXPECT_TRUE(upToDate->isModal());
    grabToScreens(upToDate, QStringLiteral("update-alert-up-to-date"));
    // Return activates the default button, which closes the alert.
    QTest::keyClick(upToDate, Qt::Key_Return);
    QTRY_VERIFY(!shownAlert(&window));

    // The body is still a valid feed; the 404 status alone makes the check fail, and it is named
    // only in the detailed text.
    QMessageBox *failed = alertFor(controller, feedAt(server, running, 404));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text(), QStringLiteral("Software Update"));
    EXPECT_EQ(failed->informativeText(),
              QStringLiteral("Could not reach the update server. Please try again later."));
    EXPECT_EQ(failed->detailedText(),
              QStringLiteral("The update server answered with HTTP status 404."));
    grabToScreens(failed, QStringLiteral("update-alert-failed"));
    failed->close();
    QTRY_VERIFY(!shownAlert(&window));

    // The newer release: "What's new?" opens the change log beside the feed.
    QMessageBox *available = alertFor(controller, feedAt(server, QStringLiteral("999.0")));
    ASSERT_TRUE(available);
    EXPECT_EQ(available->text(), QStringLiteral("Update Available"));
    EXPECT_EQ(available->informativeText(),
              QStringLiteral("There's an update available. The new version is: 999.0. You have "
                             "version %1.")
                  .arg(running.toLower()));
    // The order counts as well as the wording: the clicks below pick the buttons by index, 0 for
    // the change log and 1 for the reminder.
    EXPECT_EQ(buttonTexts(available),
              (QStringList{QStringLiteral("What's new?"), QStringLiteral("Remind me later")}));
    // Version text comes from the feed, so no label may interpret it as markup.
    for (QLabel *label : available->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    grabToScreens(available, QStringLiteral("update-alert-available"));
    UrlCatcher catcher;
    // The handler is global to the process, so it is installed only around the click and removed
    // before anything else can open a link.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(available->buttons().at(0), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The address is derived from the feed's own: /reply?... becomes /changelog.html on the same
    // server, without the query. The feed's updateUrl is not what gets opened.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{server.url(QStringLiteral("/changelog.html"))}));
    QTRY_VERIFY(!shownAlert(&window));

    // "Remind me later" opens nothing.
    available = alertFor(controller, feedAt(server, QStringLiteral("999.0")));
    ASSERT_TRUE(available);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(available->buttons().at(1), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QTRY_VERIFY(!shownAlert(&window));
    // The one link is from the earlier "What's new?" click; the reminder added none.
    EXPECT_EQ(catcher.opened.size(), 1);
}

// A silent check that finds nothing newer ends without an alert, while one that finds 999.0 still
// shows it.
TEST_F(UpdateCheckControllerTest, SilentChecksShowOnlyAnUpdate)
{
    UpdateCheckController controller(trusted());
    setFeed(feedAt(server, Bundle::shortVersionString()));
    controller.requestVersionInfo(&window, true);
    EXPECT_TRUE(controller.isChecking());
    // A second request while one runs is ignored.
    controller.requestVersionInfo(&window, false);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isChecking(), 20000);
    // The ignored request was not silent, so had it run it would have ended in an "Up-to-date"
    // alert; its absence proves that it was dropped.
    EXPECT_FALSE(shownAlert(&window));

    setFeed(feedAt(server, QStringLiteral("999.0")));
    controller.requestVersionInfo(&window, true);
    QTRY_VERIFY_WITH_TIMEOUT(shownAlert(&window), 20000);
    EXPECT_EQ(shownAlert(&window)->text(), QStringLiteral("Update Available"));
}

// Exercises the real menu item and the shared controller in a full application window, so it sets
// up its own server instead of using the fixture.
TEST(UpdateCheckMenuTest, TheMenuItemChecksTheConfiguredFeed)
{
    QTemporaryDir folder;
    const TestCertificates certificates = TestCertificates::make(folder.path());
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    TestHttpServer server({certificates.serverCertificate, certificates.serverKey, {}});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    QUndoStack undoStack;
    MainWindowController window(std::make_shared<Project>(), &undoStack);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.validateActions();
    QAction *item = window.action(QStringLiteral("checkForUpdatesMenuItem"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("Check for Updates…"));

    // No feed set: the item says checks are off and no network object is ever made.
    setFeed(QUrl());
    item->trigger();
    // Looked up without waiting: with no feed there is no request to wait for, and the alert is
    // there as soon as the trigger returns.
    QMessageBox *off = shownAlert(&window);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->informativeText(),
              QStringLiteral("Update checks are off: no update feed address is set."));
    EXPECT_FALSE(UpdateCheckController::shared().isChecking());
    EXPECT_FALSE(UpdateCheckController::shared().findChild<QNetworkAccessManager *>());
    grabToScreens(off, QStringLiteral("update-alert-off"));
    off->close();
    QTRY_VERIFY(!shownAlert(&window));

    // The application's own check trusts only the system's authorities, not the test's.
    setFeed(feedAt(server, QStringLiteral("999.0")));
    item->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shownAlert(&window), 20000);
    // Although the feed offers 999.0, the TLS handshake fails first, so the alert reports a failed
    // check and no update.
    EXPECT_EQ(shownAlert(&window)->text(), QStringLiteral("Software Update"));
    EXPECT_TRUE(shownAlert(&window)->detailedText().contains(QLatin1String("SSL")))
        << shownAlert(&window)->detailedText().toStdString();
    // Nothing of the check's network stack outlives it.
    QTRY_VERIFY(!UpdateCheckController::shared().findChild<QNetworkAccessManager *>());
    // There is no fixture TearDown here, so the shared setting is cleared by hand.
    setFeed(QUrl());
}

} // namespace
} // namespace ulvo::test

#include "UpdateCheckControllerTest.moc"
