#include "transfer/UpdateCheck.h"

#include "records/GlobalSettings.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace ulvo::test {
namespace {

using Outcome = UpdateCheckResult::Outcome;
using namespace std::chrono_literals;

// Runs one check to its end. The loop's own limit only keeps a broken check from hanging the
// suite; every check ends well before it.
UpdateCheckResult runCheck(UpdateCheck &check, const QUrl &feed, const QString &running)
{
    std::optional<UpdateCheckResult> result;
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::finished, &loop, [&](const UpdateCheckResult &ended) {
        EXPECT_FALSE(result) << "one report per check";
        result = ended;
        loop.quit();
    });
    EXPECT_TRUE(check.start(feed, running));
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    if (!result)
        loop.exec();
    EXPECT_TRUE(result) << "the check never ended";
    EXPECT_FALSE(check.isRunning());
    return result.value_or(UpdateCheckResult{});
}

QString feed(const QString &version)
{
    return QStringLiteral(R"({"version":"%1","updateUrl":"https://127.0.0.1/get"})").arg(version);
}

// /reply answering `body` with `code`; `length=none` leaves the length to the connection's end.
QString replyPath(const QString &body, int code = 200, bool withLength = true)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), body);
    query.addQueryItem(QStringLiteral("code"), QString::number(code));
    if (!withLength)
        query.addQueryItem(QStringLiteral("length"), QStringLiteral("none"));
    return QStringLiteral("/reply?") + query.toString(QUrl::FullyEncoded);
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    }

    UpdateCheck::Limits trusted() const
    {
        UpdateCheck::Limits limits;
        limits.caCertificatesFile = certificates.caCertificate;
        return limits;
    }

    QTemporaryDir folder;
    TestCertificates certificates = TestCertificates::make(folder.path());
    TestHttpServer server{
        TestHttpServer::Tls{certificates.serverCertificate, certificates.serverKey, {}}};
};

TEST_F(UpdateCheckTest, OnlyAnOkFeedWithAReleaseVersionDecides)
{
    struct Row
    {
        const char *name;
        QString path;
        QString running;
        Outcome outcome;
        const char *reason;
    };
    const QString redirected =
        QStringLiteral("/redirect?to=") +
        QString::fromLatin1(QUrl::toPercentEncoding(replyPath(feed(QStringLiteral("3.0")))));
    const Row rows[] = {
        {"newer", replyPath(feed("2.1.0")), "2.0.9", Outcome::UpdateAvailable, ""},
        {"same", replyPath(feed("2.0.1")), "2.0.1", Outcome::UpToDate, ""},
        {"numbers, not text order", replyPath(feed("2.0.10")), "2.0.9", Outcome::UpdateAvailable,
         ""},
        {"older", replyPath(feed("2.0.0")), "2.0.1", Outcome::UpToDate, ""},
        {"trailing zero", replyPath(feed("2.1")), "2.1.0", Outcome::UpToDate, ""},
        {"redirect within https", redirected, "2.0", Outcome::UpdateAvailable, ""},
        {"body ends with the connection", replyPath(feed("2.2"), 200, false), "2.0",
         Outcome::UpdateAvailable, ""},
        {"404 with a valid feed", replyPath(feed("9.0"), 404), "2.0", Outcome::Failed,
         "HTTP status 404"},
        {"204", replyPath(QString(), 204), "2.0", Outcome::Failed, "HTTP status 204"},
        {"markup as version", replyPath(feed("<b>9.0</b>")), "2.0", Outcome::Failed,
         "not a version number"},
        {"no updateUrl", replyPath(R"({"version":"9.0"})"), "2.0", Outcome::Failed, "not valid"},
        {"version not text", replyPath(R"({"version":9,"updateUrl":"u"})"), "2.0", Outcome::Failed,
         "not valid"},
        {"not JSON", replyPath("<html>9.0</html>"), "2.0", Outcome::Failed, "not JSON"},
    };
    UpdateCheck check(trusted());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const UpdateCheckResult result = runCheck(check, server.url(row.path), row.running);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_TRUE(result.reason.contains(QLatin1String(row.reason)))
            << result.reason.toStdString();
        EXPECT_EQ(result.changelogUrl, server.url(QStringLiteral("/changelog.html")));
        if (row.outcome != Outcome::Failed) {
            EXPECT_TRUE(parseReleaseVersion(result.publishedVersion));
        }
    }
}

TEST_F(UpdateCheckTest, ReleaseVersionsAreShortDottedNumbers)
{
    for (const char *good : {"0", "2.0", "2.0.10", "1.2.3.4", "999999.0"})
        EXPECT_TRUE(parseReleaseVersion(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "v2.0", "2.0-beta", " 2.0", "2..0", "2.0.", "1.2.3.4.5", "1000000",
                            "2.0.pro", "<i>2</i>", "٣.٠"})
        EXPECT_FALSE(parseReleaseVersion(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(isNewerVersion(QStringLiteral("10.0"), QStringLiteral("9.99")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("9.0"), QStringLiteral("x")));
}

TEST_F(UpdateCheckTest, RefusesEverythingButHttpsWithATrustedCertificate)
{
    TestHttpServer plain;
    ASSERT_TRUE(plain.isRunning()) << plain.errors().toStdString();
    const QString plainFeed = plain.url(replyPath(feed("9.0"))).toString();

    // Without an https address the check fails before any network object exists.
    for (const QUrl &address : {QUrl(plainFeed), QUrl(), QUrl(QStringLiteral("https:///x"))}) {
        UpdateCheck check(trusted());
        const UpdateCheckResult result = runCheck(check, address, QStringLiteral("1.0"));
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_TRUE(result.reason.contains(QLatin1String("not an https address")))
            << result.reason.toStdString();
        EXPECT_EQ(check.findChild<QNetworkAccessManager *>(), nullptr)
            << address.toString().toStdString();
    }

    UpdateCheck check(trusted());
    const UpdateCheckResult offHttps =
        runCheck(check,
                 server.url(QStringLiteral("/redirect?to=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(plainFeed))),
                 QStringLiteral("1.0"));
    EXPECT_EQ(offHttps.outcome, Outcome::Failed);
    EXPECT_TRUE(offHttps.reason.contains(QLatin1String("not https")))
        << offHttps.reason.toStdString();

    // The system's authorities do not know the test's: the certificate is checked.
    UpdateCheck untrusting;
    const UpdateCheckResult unknown =
        runCheck(untrusting, server.url(replyPath(feed("9.0"))), QStringLiteral("1.0"));
    EXPECT_EQ(unknown.outcome, Outcome::Failed);
    EXPECT_TRUE(unknown.reason.contains(QLatin1String("SSL"))) << unknown.reason.toStdString();
}

TEST_F(UpdateCheckTest, AnUnreachableServerGivesTheConnectionsReason)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    UpdateCheck check(trusted());
    const UpdateCheckResult result = runCheck(
        check, QUrl(QStringLiteral("https://127.0.0.1:%1/version.json").arg(closedPort)), "1.0");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.reason.contains(QLatin1String("refused"), Qt::CaseInsensitive))
        << result.reason.toStdString();
}

TEST_F(UpdateCheckTest, TimeAndBodyAreBounded)
{
    UpdateCheck::Limits limits = trusted();
    limits.timeout = 300ms;
    UpdateCheck slow(limits);
    const UpdateCheckResult late =
        runCheck(slow, server.url(QStringLiteral("/slow?pieces=3&size=1&interval=20")), "1.0");
    EXPECT_EQ(late.outcome, Outcome::Failed);
    EXPECT_TRUE(late.reason.contains(QLatin1String("within 0.3 seconds")))
        << late.reason.toStdString();

    // Exactly the bound is read (and is no feed); one byte more is refused by its length.
    UpdateCheck check(trusted());
    const UpdateCheckResult atBound =
        runCheck(check, server.url(QStringLiteral("/bytes?n=65536")), "1.0");
    EXPECT_TRUE(atBound.reason.contains(QLatin1String("not JSON"))) << atBound.reason.toStdString();
    const UpdateCheckResult over =
        runCheck(check, server.url(QStringLiteral("/bytes?n=65537")), "1.0");
    EXPECT_TRUE(over.reason.contains(QLatin1String("larger than 65536 bytes")))
        << over.reason.toStdString();

    // A body without a declared length is cut off while it streams.
    limits = trusted();
    limits.maxBodyBytes = 40;
    UpdateCheck small(limits);
    const UpdateCheckResult streamed =
        runCheck(small, server.url(replyPath(feed("9.0"), 200, false)), "1.0");
    EXPECT_EQ(streamed.outcome, Outcome::Failed);
    EXPECT_TRUE(streamed.reason.contains(QLatin1String("larger than 40 bytes")))
        << streamed.reason.toStdString();
}

TEST_F(UpdateCheckTest, OneCheckAtATime)
{
    UpdateCheck check(trusted());
    QList<UpdateCheckResult> reports;
    QObject::connect(&check, &UpdateCheck::finished,
                     [&](const UpdateCheckResult &ended) { reports.append(ended); });
    ASSERT_TRUE(check.start(server.url(replyPath(feed("9.0"))), QStringLiteral("1.0")));
    EXPECT_TRUE(check.isRunning());
    EXPECT_FALSE(check.start(server.url(replyPath(feed("8.0"))), QStringLiteral("1.0")));
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reports.size(), 1) << "the refused start reported nothing";
    EXPECT_EQ(reports[0].publishedVersion, QStringLiteral("9.0"));

    // Once it has ended, the next check runs on its own.
    EXPECT_EQ(
        runCheck(check, server.url(replyPath(feed("8.0"))), QStringLiteral("1.0")).publishedVersion,
        QStringLiteral("8.0"));
    EXPECT_EQ(reports.size(), 2);
}

TEST(UpdateCheckSettingTest, FeedComesFromTheSettings)
{
    const std::shared_ptr<OptionHolder> options = GlobalSettings::shared().options();
    options->setString(QString(), globaloptions::kUpdateFeedUrl);
    EXPECT_TRUE(UpdateCheck::configuredFeedUrl().isEmpty()) << "set empty: checks are off";
    options->setString(QStringLiteral(" https://updates.invalid:8443/ulvo/version.json "),
                       globaloptions::kUpdateFeedUrl);
    const QUrl feed = UpdateCheck::configuredFeedUrl();
    EXPECT_EQ(feed, QUrl(QStringLiteral("https://updates.invalid:8443/ulvo/version.json")));
    EXPECT_EQ(UpdateCheck::changelogUrl(feed),
              QUrl(QStringLiteral("https://updates.invalid:8443/changelog.html")));
}

} // namespace
} // namespace ulvo::test
