/*
 * Drives the networking pane through its widgets and compares what it shows with the value in
 * memory, the value in the settings file and the announced keys. The settings are written before a
 * pane is built, because its first texts and enabled states are taken from them. Acceptable typing
 * changes the memory value at once, and Return ends the edit, after which the file is checked.
 * Refused text leaves the stored value as it was and brings up a label with the reason.
 */
#include "documents/ui/UlvoNetworkingSettingsController.h"
#include "tests/documents/ui/SettingsPaneTestSupport.h"

#include <QLabel>

namespace ulvo::test {
namespace {

using namespace globaloptions;

class NetworkingSettingsPaneTest : public SettingsPaneTest
{
protected:
    // The proxy line edits have their option keys as object names, so one key finds the widget and
    // also reads its stored value.
    static QLineEdit *field(QWidget *pane, const QString &key)
    {
        return pane->findChild<QLineEdit *>(key);
    }
    // Builds the object name of the reason label from the field's key plus ".note". The time-out's
    // label is named "timeoutNote" instead and has to be looked up by that name.
    static QLabel *note(QWidget *pane, const QString &key)
    {
        return pane->findChild<QLabel *>(key + QStringLiteral(".note"));
    }
};

TEST_F(NetworkingSettingsPaneTest, TimeoutTakesFiveDigitsAndAnEmptyFieldStoresSixty)
{
    // A file without a time-out: the key stays absent and the field shows the placeholder.
    writeSettings({{kDrawsGrid, "1"}});
    auto pane = makePane<UlvoNetworkingSettingsController>();
    QLineEdit *timeout = pane->timeoutField();
    EXPECT_EQ(timeout->text(), QString());
    EXPECT_EQ(timeout->placeholderText(), QStringLiteral("60"));
    auto *refusal = pane->findChild<QLabel *>(QStringLiteral("timeoutNote"));
    ASSERT_TRUE(refusal);

    timeout->setFocus();
    QTest::keyClicks(timeout, QStringLiteral("12345"));
    EXPECT_EQ(memoryValue(kNetworkTimeout), QStringLiteral("12345"));
    EXPECT_FALSE(refusal->isVisible());
    // A sixth digit and a letter are both tried on the full text "12345". Either must be dropped,
    // leaving the five digits in the field, and must give the same reason.
    for (const QString &key : {QStringLiteral("6"), QStringLiteral("s")}) {
        QTest::keyClicks(timeout, key);
        EXPECT_EQ(timeout->text(), QStringLiteral("12345")) << key.toStdString();
        EXPECT_TRUE(refusal->isVisible()) << key.toStdString();
        EXPECT_EQ(refusal->text(),
                  QStringLiteral("The time-out is a whole number of seconds, at most 5 digits."));
    }
    grabToScreens(pane.get(), QStringLiteral("preferences-networking-timeout-refused"));

    // Emptying the field takes the reason away before the edit ends. Return then stores "60", the
    // number the placeholder shows, while the field's own text stays empty.
    timeout->selectAll();
    QTest::keyClick(timeout, Qt::Key_Backspace);
    EXPECT_FALSE(refusal->isVisible());
    QTest::keyClick(timeout, Qt::Key_Return);
    EXPECT_EQ(timeout->text(), QString());
    EXPECT_EQ(fileValue(kNetworkTimeout), QStringLiteral("60"));
    EXPECT_EQ(announcedKeys().constLast(), kNetworkTimeout);
}

TEST_F(NetworkingSettingsPaneTest, PopupsShowStoredNumbersAsTransfersReadThem)
{
    struct Row
    {
        const char *name;
        // Written to the settings before the pane of this row is built; an option left out here is
        // absent from the file.
        QList<std::pair<QString, QString>> stored;
        QString version;
        QString scheme;
    };
    // Stored numbers are not the shown texts: version "2" reads as "1.1", and "7" falls back to
    // "No preference". For the scheme an absent value gives http, while "1" and "5" both give
    // https.
    const Row rows[] = {
        {"nothing stored", {}, "No preference", "http"},
        {"version beyond the list", {{kPreferredHttpVersion, "7"}}, "No preference", "http"},
        {"version 1.1, https",
         {{kPreferredHttpVersion, "2"}, {kDefaultURLScheme, "1"}},
         "1.1",
         "https"},
        {"any other scheme number means https",
         {{kDefaultURLScheme, "5"}},
         "No preference",
         "https"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeSettings(row.stored);
        // A new pane for each row, built after the row's settings are written, so that the popups
        // are read in their initial state.
        auto pane = makePane<UlvoNetworkingSettingsController>();
        EXPECT_EQ(
            pane->findChild<QComboBox *>(QStringLiteral("preferredHttpVersion"))->currentText(),
            row.version);
        EXPECT_EQ(pane->findChild<QComboBox *>(QStringLiteral("defaultURLScheme"))->currentText(),
                  row.scheme);
    }

    // Starts from a number the popup cannot show, so the first pick must replace "7" in the file.
    // Going back to the first item writes "0" and does not remove the key.
    writeSettings({{kPreferredHttpVersion, "7"}});
    auto pane = makePane<UlvoNetworkingSettingsController>();
    auto *version = pane->findChild<QComboBox *>(QStringLiteral("preferredHttpVersion"));
    pick(version, 3);
    EXPECT_EQ(fileValue(kPreferredHttpVersion), QStringLiteral("3"));
    pick(version, 0);
    EXPECT_EQ(fileValue(kPreferredHttpVersion), QStringLiteral("0"));
    EXPECT_EQ(announcedKeys().constLast(), kPreferredHttpVersion);
    pick(pane->findChild<QComboBox *>(QStringLiteral("defaultURLScheme")), 1);
    EXPECT_EQ(fileValue(kDefaultURLScheme), QStringLiteral("1"));
}

TEST_F(NetworkingSettingsPaneTest, ProxyFieldsStoreOnlyWhatTransfersCanUse)
{
    // The proxy has to be switched on here, since the fields are disabled without it and would
    // take no typing.
    writeSettings({{kProxyEnabled, "1"},
                   {kHttpProxy, "10.1.1.1:3128"},
                   {kHttpsProxy, "10.1.1.1:3128"},
                   {kNoProxy, "localhost"}});
    auto pane = makePane<UlvoNetworkingSettingsController>();
    struct Row
    {
        const char *name;
        QString key;
        QString typed;
        // Empty when the text is stored; else a part of the reason shown under the field.
        QString refusal;
    };
    // The rows share one pane and depend on their order: a refused row is measured against what
    // the earlier rows left under the same key. After "[::1]:8080" is accepted, the seven refused
    // HTTP proxy texts must all leave it in place.
    const Row rows[] = {
        {"host and port", kHttpProxy, "127.0.0.1:8005", {}},
        {"host name and port", kHttpsProxy, "proxy.example.com:3128", {}},
        {"http URL", kHttpProxy, "http://proxy:8080", {}},
        {"socks URL with its slash", kHttpsProxy, "socks5h://127.0.0.1:1080/", {}},
        {"IPv6 host", kHttpProxy, "[::1]:8080", {}},
        {"emptied: no proxy", kHttpsProxy, "", {}},
        {"user and password", kHttpProxy, "user:secret@proxy:8080", "user name or password"},
        {"credentials in a URL", kHttpProxy, "http://u:p@proxy:8080", "user name or password"},
        {"no port", kHttpProxy, "proxy.example.com", "port"},
        {"port out of range", kHttpProxy, "proxy:99999", "from 1 to 65535"},
        {"other scheme", kHttpProxy, "ftp://proxy:21", "Only http, https and socks"},
        {"a path", kHttpProxy, "http://proxy:8080/pac", "no path"},
        {"a space in the host", kHttpProxy, "pro xy:80", "host:port"},
        {"hosts, domains and networks",
         kNoProxy,
         "localhost, .example.com, 10.0.0.0/8, ::1, 192.168.1.7, *",
         {}},
        {"an empty entry", kNoProxy, "localhost,,example.com", "Entry 2 is empty"},
        {"not a host", kNoProxy, "localhost, bad_host!", "“bad_host!” is not a host"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the paste, because this is the value a refusal must preserve.
        const std::optional<QString> before = memoryValue(row.key);
        paste(field(pane.get(), row.key), row.typed);
        // The field keeps the pasted text even when it is refused, so from here on the text and
        // the stored value may differ.
        ASSERT_EQ(field(pane.get(), row.key)->text(), row.typed);
        QLabel *reason = note(pane.get(), row.key);
        ASSERT_TRUE(reason);
        if (row.refusal.isEmpty()) {
            EXPECT_EQ(memoryValue(row.key), row.typed);
            EXPECT_EQ(announcedKeys().constLast(), row.key);
            EXPECT_FALSE(reason->isVisible());
        } else {
            EXPECT_EQ(memoryValue(row.key), before);
            EXPECT_TRUE(reason->isVisible());
            EXPECT_TRUE(reason->text().contains(row.refusal)) << reason->text().toStdString();
        }
        // Ending the edit writes the file with what is in effect.
        QTest::keyClick(field(pane.get(), row.key), Qt::Key_Return);
        // For a refused row this means the file receives the older value from memory, not the text
        // still standing in the field.
        EXPECT_EQ(fileValue(row.key), memoryValue(row.key));
        // Runs for every row, though it matters most for "user:secret@proxy:8080", whose password
        // must not reach the file when Return ends the edit.
        EXPECT_FALSE(fileValue(row.key).value_or(QString()).contains(QLatin1String("secret")));
    }
    grabToScreens(pane.get(), QStringLiteral("preferences-networking-proxy-refused"));
    // Loaded options give the last accepted texts: the IPv6 proxy and the six-entry list, not the
    // refused ones pasted after them.
    EXPECT_EQ(load().options()->stringValue(kHttpProxy), QStringLiteral("[::1]:8080"));
    EXPECT_EQ(load().options()->stringValue(kNoProxy),
              QStringLiteral("localhost, .example.com, 10.0.0.0/8, ::1, 192.168.1.7, *"));
}

TEST_F(NetworkingSettingsPaneTest, EnableProxyEnablesTheFieldsThatKeepTheirTextsMeanwhile)
{
    // Leaves out the enabling option, so the pane must start with its proxy fields disabled
    // although a proxy is stored.
    writeSettings({{kHttpProxy, "127.0.0.1:8005"}});
    auto pane = makePane<UlvoNetworkingSettingsController>();
    grabToScreens(pane.get(), QStringLiteral("preferences-networking-pane"));
    const QString keys[] = {kHttpProxy, kHttpsProxy, kNoProxy};
    for (const QString &key : keys)
        EXPECT_FALSE(field(pane.get(), key)->isEnabled()) << key.toStdString();
    EXPECT_EQ(field(pane.get(), kHttpProxy)->text(), QStringLiteral("127.0.0.1:8005"));

    click(pane->findChild<OptionHolderButton *>(kProxyEnabled));
    for (const QString &key : keys)
        EXPECT_TRUE(field(pane.get(), key)->isEnabled()) << key.toStdString();
    // The click alone writes the file; no Return or closing of the pane is needed.
    EXPECT_EQ(fileValue(kProxyEnabled), QStringLiteral("1"));
    EXPECT_EQ(announcedKeys().constLast(), kProxyEnabled);
    // A second pane shows that the enabled state also comes from the saved option and not just
    // from the click. This pane is a temporary that lives until the end of the expression, so the
    // field's pointer must not be kept beyond it.
    EXPECT_TRUE(makePane<UlvoNetworkingSettingsController>()
                    ->findChild<QLineEdit *>(kHttpProxy)
                    ->isEnabled());
}

} // namespace
} // namespace ulvo::test
