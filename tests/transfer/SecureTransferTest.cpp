#include "TransferTestSupport.h"

#include "platform/keychain/InMemoryKeychain.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestNginx.h"
#include "transfer/CurlRunner.h"

#include "transfer/RunnerNodeProperty.h"
#include "transfer/UlvoRequestTransfer.h"
#include <curl/curl.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class SecureTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
        // Client certificates are sealed under a key of the keychain.
        Keychain::install(std::make_shared<InMemoryKeychain>());
    }

    QvCurlResponse perform(UlvoRequest &request)
    {
        CurlRunner runner;
        return runner.curlPerform(request, project, *settings);
    }

    PrivateFolders folders;
    TestCertificates certificates = TestCertificates::make(folders.path(QString()));
    Project project;
    std::shared_ptr<OptionHolder> settings = makeDefaultGlobalOptions();
};

} // namespace

TEST_F(SecureTransferTest, UnknownCertificateIsRefusedUnlessValidationIsOff)
{
    TestHttpServer server({certificates.serverCertificate, certificates.serverKey, {}});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    auto request = makeRequest(server.url(QStringLiteral("/echo")));
    const QvCurlResponse refused = perform(*request);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->err, std::uint32_t(CURLE_PEER_FAILED_VERIFICATION));

    request->properties()->setBool(false, ClientOptions::sslEnabled);
    const QvCurlResponse accepted = perform(*request);
    ASSERT_FALSE(accepted.error) << accepted.error->description.toStdString();
    EXPECT_EQ(accepted.code, 200);
    EXPECT_EQ(accepted.scheme, QStringLiteral("HTTPS"));
}

TEST_F(SecureTransferTest, ClientCertificateInPemOrPkcs12WithItsPassphrase)
{
    TestHttpServer server(
        {certificates.serverCertificate, certificates.serverKey, certificates.caCertificate});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    const struct
    {
        const char *name;
        QString certificate;
        QString passphrase;
        bool accepted;
    } cases[] = {
        {"no certificate", QString(), QString(), false},
        // Before the right one: a connection made with a certificate is reused by later
        // transfers presenting the same certificate file.
        {"wrong passphrase", certificates.clientP12, QStringLiteral("wrong"), false},
        {"pem", certificates.clientPem, certificates.passphrase, true},
        {"pkcs12", certificates.clientP12, certificates.passphrase, true},
    };
    for (const auto &c : cases) {
        RunnerNodePropertyWrapper options;
        options.optionHolder()->setBool(false, ClientOptions::sslEnabled);
        options.optionHolder()->setString(c.passphrase, ClientOptions::clientCertificatePassphrase);
        if (!c.certificate.isEmpty())
            options.saveCertificateBookmark(QUrl::fromLocalFile(c.certificate), project);
        auto request = makeRequest(server.url(QStringLiteral("/echo")));
        EXPECT_FALSE(adoptClientOptions(*request, options, project));
        const QvCurlResponse response = perform(*request);
        EXPECT_EQ(!response.error, c.accepted) << c.name;
        // The passphrase never shows.
        EXPECT_FALSE(response.verbose.contains(certificates.passphrase)) << c.name;
    }
}

TEST_F(SecureTransferTest, Http2WhenPreferred)
{
    TestNginx nginx({certificates.serverCertificate, certificates.serverKey});
    ASSERT_TRUE(nginx.isRunning()) << nginx.errors().toStdString();
    ASSERT_TRUE(nginx.addFile(QStringLiteral("hello.txt"), "hello over h2"));
    const struct
    {
        int preferred;
        const char *statusLine;
    } cases[] = {{3, "HTTP/2 200"}, {2, "HTTP/1.1 200"}};
    for (const auto &c : cases) {
        settings->setInt(c.preferred, globaloptions::kPreferredHttpVersion);
        auto request =
            makeRequest(nginx.url(QStringLiteral("/hello.txt")), QvHttpMethod::Get, nullptr,
                        {{QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")}});
        request->properties()->setBool(false, ClientOptions::sslEnabled);
        const QvCurlResponse response = perform(*request);
        ASSERT_FALSE(response.error) << response.error->description.toStdString();
        EXPECT_TRUE(response.headers.first().startsWith(QLatin1String(c.statusLine)))
            << response.headers.first().toStdString();
        EXPECT_EQ(readFile(response.output), "hello over h2");
        EXPECT_FALSE(response.verbose.contains(QStringLiteral("s3cret")))
            << response.verbose.toStdString();
    }
}

// Letting credentials follow redirects keeps a secure header on a redirect to another https
// server, never on one that leaves https.
TEST_F(SecureTransferTest, SecureHeadersFollowRedirectsOnlyBetweenHttpsServers)
{
    const TestHttpServer::Tls tls{certificates.serverCertificate, certificates.serverKey, {}};
    TestHttpServer first(tls);
    TestHttpServer second(tls);
    TestHttpServer plain;
    ASSERT_TRUE(first.isRunning() && second.isRunning() && plain.isRunning());
    const struct
    {
        const char *name;
        QUrl target;
        bool redirectAuth;
        bool seen;
    } cases[] = {
        {"another https server", second.url(QStringLiteral("/echo")), false, false},
        {"another https server, credentials may follow", second.url(QStringLiteral("/echo")), true,
         true},
        {"http, credentials may follow", plain.url(QStringLiteral("/echo")), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = makeRequest(
            first.url(QStringLiteral("/redirect?to=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(c.target.toString()))),
            QvHttpMethod::Get, nullptr,
            {{QStringLiteral("X-Api-Key"), QStringLiteral("s3cret"), true}});
        request->properties()->setBool(false, ClientOptions::sslEnabled);
        request->properties()->setBool(c.redirectAuth, ClientOptions::redirectAuth);
        const QvCurlResponse response = perform(*request);
        ASSERT_FALSE(response.error) << response.error->description.toStdString();
        EXPECT_EQ(response.effectiveUrl, c.target.toString());
        EXPECT_EQ(parseEcho(readFile(response.output)).hasHeader(QStringLiteral("X-Api-Key")),
                  c.seen);
    }
}
