// Help ▸ the web site, the social page and the video tutorials: each opens the address set for
// it in the desktop's browser, and says so when there is none or it is not a web address.
#include "tests/support/QtTry.h"

#include "app/HelpWebPage.h"
#include "app/MainWindowController.h"
#include "graph/Project.h"
#include "records/GlobalSettings.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

// Takes what the items open, in place of the desktop's browser, for every scheme the cases use.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    // Registers the object by slot name for the schemes below, so QDesktopServices::openUrl calls
    // open() instead of starting a browser. "file" and "ftp" are taken too: an address that should
    // be refused but is opened ends up in the list, where the test sees it.
    BrowserStandIn()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handler table belongs to the process and keeps a pointer to this object, so the schemes
    // must be released before the object goes.
    ~BrowserStandIn() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    // Called by name through the meta-object, so it must stay a slot named "open" that takes one
    // QUrl.
    void open(const QUrl &url) { opened.append(url); }

private:
    static QStringList schemes()
    {
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                QStringLiteral("ftp")};
    }
};

// Looks through the window's descendants by object name; null means that no alert exists.
QMessageBox *webPageAlert(QWidget *window)
{
    return window->findChild<QMessageBox *>(QStringLiteral("helpWebPageAlert"));
}

TEST(HelpWebPageTest, EachItemOpensItsAddressOrSaysWhyNot)
{
    QUndoStack undoStack;
    MainWindowController window(std::make_shared<Project>(), &undoStack);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto options = GlobalSettings::shared().options();

    struct Case
    {
        const char *name;
        const char *address;
        // Empty when the address is opened.
        const char *said;
    };
    const Case cases[] = {
        {"none set", "", "No address is set for %1 (\"%2\" in settings.json)."},
        {"blank", "   ", "No address is set for %1 (\"%2\" in settings.json)."},
        {"https", "https://127.0.0.1/ulvo", ""},
        {"http", " http://127.0.0.1:8080/videos?list=1 ", ""},
        {"local file", "file:///etc/passwd",
         "The address set for %1 is not an http or https address: file:///etc/passwd"},
        {"another scheme", "ftp://127.0.0.1/",
         "The address set for %1 is not an http or https address: ftp://127.0.0.1/"},
        {"no host", "https:///path",
         "The address set for %1 is not an http or https address: https:///path"},
    };
    for (const HelpWebPage &page : HelpWebPage::all()) {
        QAction *item = window.findChild<QAction *>(page.menuItem);
        ASSERT_TRUE(item) << page.menuItem.toStdString();
        EXPECT_EQ(item->text(), page.title);
        EXPECT_TRUE(item->isEnabled());
        for (const Case &c : cases) {
            SCOPED_TRACE(page.menuItem.toStdString() + ": " + c.name);
            options->setString(QString::fromUtf8(c.address), page.settingKey);
            // Made anew for each case before the item is triggered, so the list holds what this
            // one trigger opened.
            BrowserStandIn urls;
            item->trigger();
            QMessageBox *alert = webPageAlert(&window);
            if (!*c.said) {
                EXPECT_FALSE(alert);
                // Compares the whole list, so an address opened twice fails as well. The "http"
                // case has a space at both ends and must open without them.
                EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QString::fromUtf8(c.address).trimmed())});
                continue;
            }
            EXPECT_TRUE(urls.opened.isEmpty());
            ASSERT_TRUE(alert);
            EXPECT_TRUE(alert->isVisible());
            EXPECT_EQ(alert->text(), page.title);
            // Both places are filled in one call. The "not an http or https address" texts have no
            // %2 and leave the key unused.
            EXPECT_EQ(alert->informativeText(),
                      QString::fromUtf8(c.said).arg(page.name, QString(page.settingKey)));
            if (page.menuItem == HelpWebPage::all().first().menuItem && !*c.address)
                grabToScreens(alert, QStringLiteral("help-web-page-not-set"));
            alert->close();
            // The lookup goes by name, so an alert still alive here would be taken for the next
            // case's alert.
            QTRY_VERIFY(!webPageAlert(&window));
        }
        // The options are shared by the process, so the last case's address must not stay behind
        // for later tests.
        options->setString(QString(), page.settingKey);
    }
}

} // namespace
} // namespace ulvo::test

#include "HelpWebPageTest.moc"
