#include "TransferTestSupport.h"

#include "records/ClientOptions.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"
#include "records/GlobalSettings.h"
#include "tests/support/TestHttpServer.h"
#include "transfer/CurlCommand.h"
#include "transfer/CurlRunner.h"
#include "transfer/TransferPlan.h"
#include "transfer/UlvoRequestTransfer.h"

#include <QProcess>

#include <curl/curl.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const QUrl url(QStringLiteral("http://example.test/a?b=1"));

QStringList arguments(const QString &command)
{
    EXPECT_TRUE(command.startsWith(QStringLiteral("curl "))) << command.toStdString();
    return command.mid(5).split(QStringLiteral(" \\\n "));
}

// The plan of a bare request: no redirects, no cookies, no time-out.
TransferPlan barePlan()
{
    TransferPlan plan;
    plan.userAgent = QStringLiteral("Ulvo/0.1");
    return plan;
}

std::shared_ptr<const PayloadType> document(const QString &text)
{
    return std::make_shared<DocumentPayload>(
        Document(DocumentLang::Text, text, StringEncoding::utf8));
}

} // namespace

TEST(CurlCommandTest, ArgumentsFollowTheTransfer)
{
    PrivateFolders folders;
    const QString upload = folders.path(QStringLiteral("up.bin"));
    QFile(upload).open(QIODevice::WriteOnly);
    Form form;
    form.formValues = {{QStringLiteral("a"), QStringLiteral("it's")}};
    const auto formBody = std::make_shared<FormPayload>(form);

    const QString target = QStringLiteral(
        "--url 'http://example.test/a?b=1'|--proto =http,https|--proto-redir =http,https");
    const QString tail = QStringLiteral("-A 'Ulvo/0.1'|--compressed");
    const struct
    {
        const char *name;
        QvHttpMethod method;
        std::shared_ptr<const PayloadType> body;
        QString expected;
    } cases[] = {
        {"get", QvHttpMethod::Get, nullptr, target + "|" + tail},
        // curl would turn a GET with data into a POST.
        {"get with a body", QvHttpMethod::Get, document("q"),
         "-X 'GET'|" + target + "|" + tail + "|--data-raw 'q'"},
        // Data makes curl POST the way the transfer does, following 303 with a GET.
        {"post form", QvHttpMethod::Post, formBody,
         target + "|" + tail + "|--data-raw 'a=it'\\''s'"},
        {"empty post", QvHttpMethod::Post, nullptr, target + "|" + tail + "|--data-raw ''"},
        {"post upload", QvHttpMethod::Post,
         std::make_shared<FilePayload>(File{{}, {}, QUrl::fromLocalFile(upload)}),
         "-X 'POST'|" + target + "|" + tail + "|--upload-file '" + upload + "'"},
        {"head never sends a body", QvHttpMethod::Head, document("q"),
         "--head|" + target + "|" + tail},
        {"delete", QvHttpMethod::Delete, nullptr, "-X 'DELETE'|" + target + "|" + tail},
    };
    for (const auto &c : cases) {
        const auto request = makeRequest(url, c.method, c.body);
        EXPECT_EQ(arguments(curlCommand(*request, barePlan())).join(QLatin1Char('|')), c.expected)
            << c.name;
    }
}

TEST(CurlCommandTest, OptionsAreSpelledOut)
{
    const auto request = makeRequest(url, QvHttpMethod::Custom);
    request->setCustomMethod(QStringLiteral(" PROPPATCH "));
    request->setHeaders(
        {{QStringLiteral("X"), QStringLiteral("1")}, {QStringLiteral("X"), QStringLiteral("1")}});
    request->setSendDefaultHeaders(false);
    TransferPlan plan = barePlan();
    plan.verifyTls = false;
    plan.followRedirects = true;
    plan.redirectAuth = true;
    plan.keepPostOnRedirect = true;
    plan.maxRedirects = 4;
    plan.timeout = 9;
    plan.httpVersion = 3;
    plan.proxy = QStringLiteral("proxy:3128");
    plan.sendCookies = plan.storeCookies = true;
    plan.cookieFile = QStringLiteral("/data/cookies.dat");
    EXPECT_EQ(arguments(curlCommand(*request, plan)),
              (QStringList{"-X 'PROPPATCH'",
                           "--url 'http://example.test/a?b=1'",
                           "--proto =http,https",
                           "--proto-redir =http,https",
                           "-H 'X:1'",
                           "-H 'X:1'",
                           "-H 'Host:'",
                           "-H 'User-Agent:'",
                           "-H 'Accept:'",
                           "-H 'Accept-Encoding:'",
                           "--insecure",
                           "-L",
                           "--location-trusted",
                           "--post301",
                           "--post302",
                           "--post303",
                           "--max-redirs 4",
                           "--max-time 9",
                           "--http2",
                           "-A 'Ulvo/0.1'",
                           "--compressed",
                           "--proxy 'proxy:3128'",
                           "-b '/data/cookies.dat'",
                           "-c '/data/cookies.dat'"}));
}

TEST(CurlCommandTest, QuotesTextAndMasksSecrets)
{
    const auto request =
        makeRequest(QUrl(QStringLiteral("http://example.test/it's")), QvHttpMethod::Get, nullptr,
                    {{QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")},
                     {QStringLiteral(" proxy-authorization "), QStringLiteral("s3cret")},
                     {QStringLiteral("Cookie"), QStringLiteral("a=s3cret")},
                     {QStringLiteral("Cookie"), QString()},
                     {QStringLiteral("X-Api-Key"), QStringLiteral("s3cret"), true},
                     {QStringLiteral("X-Quote"), QStringLiteral("a'b")}});
    TransferPlan plan = barePlan();
    plan.clientCertificate = ClientCertificate{QStringLiteral("/c:d/cert.pem"),
                                               QStringLiteral("PEM"), QStringLiteral("s3cret")};
    const QString command = curlCommand(*request, plan);
    EXPECT_FALSE(command.contains(QStringLiteral("s3cret"))) << command.toStdString();
    const QStringList args = arguments(command);
    EXPECT_EQ(args.at(0), QStringLiteral("--url 'http://example.test/it'\\''s'"));
    EXPECT_TRUE(args.contains(QStringLiteral("-H 'Authorization:********'")));
    EXPECT_TRUE(args.contains(QStringLiteral("-H ' proxy-authorization :********'")));
    EXPECT_TRUE(args.contains(QStringLiteral("-H 'X-Api-Key:********'")));
    // An empty value removes the header; there is nothing to mask.
    EXPECT_TRUE(args.contains(QStringLiteral("-H 'Cookie:'")));
    EXPECT_TRUE(args.contains(QStringLiteral("-H 'X-Quote:a'\\''b'")));
    EXPECT_EQ(args.last(), QStringLiteral("--cert-type PEM --cert '/c\\:d/cert.pem:********'"));

    plan.clientCertificate =
        ClientCertificate{QStringLiteral("/cert.p12"), QStringLiteral("P12"), QString()};
    EXPECT_EQ(arguments(curlCommand(*request, plan)).last(),
              QStringLiteral("--cert-type P12 --cert '/cert.p12:'"));
}

TEST(CurlCommandTest, PasswordsOfUrlAndProxyAreMasked)
{
    const struct
    {
        const char *url;
        const char *proxy;
        const char *urlArgument;
        const char *proxyArgument;
    } cases[] = {
        {"http://me:s3cret@example.test/a@b", "http://pu:s3cret@proxy:3128",
         "--url 'http://me:********@example.test/a@b'", "--proxy 'http://pu:********@proxy:3128'"},
        {"http://me@example.test/", "pu:s3cret@proxy:3128", "--url 'http://me@example.test/'",
         "--proxy 'pu:********@proxy:3128'"},
        {"http://example.test/?u=a:b@c", "proxy:3128", "--url 'http://example.test/?u=a:b@c'",
         "--proxy 'proxy:3128'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const auto request = makeRequest(QUrl(QString::fromUtf8(c.url)));
        TransferPlan plan = barePlan();
        plan.proxy = QString::fromUtf8(c.proxy);
        const QStringList args = arguments(curlCommand(*request, plan));
        EXPECT_EQ(args.at(0), QString::fromUtf8(c.urlArgument));
        EXPECT_TRUE(args.contains(QString::fromUtf8(c.proxyArgument)))
            << args.join(u'|').toStdString();
    }
}

TEST(CurlCommandTest, HeaderNameCurlWouldReadAsAFileHasNoCommand)
{
    const auto request =
        makeRequest(url, QvHttpMethod::Get, nullptr,
                    {{QStringLiteral("@/etc/passwd"), QStringLiteral("x")},
                     {QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")}});
    const QString command = curlCommand(*request, barePlan());
    EXPECT_TRUE(command.startsWith(QStringLiteral("# "))) << command.toStdString();
    EXPECT_FALSE(command.contains(QLatin1Char('\n')));
    EXPECT_FALSE(command.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(command.contains(QStringLiteral("\"@/etc/passwd\"")));
}

// The transfer speaks http and https only, across redirects too; so must the command line, or
// curl would follow a redirect to ftp:// that the transfer refuses.
TEST(CurlCommandTest, RealCurlRefusesARedirectTheTransferRefuses)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    auto settings = makeDefaultGlobalOptions();
    const auto request =
        makeRequest(server.url(QStringLiteral("/redirect?to=ftp://127.0.0.1:1/file")));
    CurlRunner runner;
    const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->err, std::uint32_t(CURLE_UNSUPPORTED_PROTOCOL));

    QProcess curl;
    curl.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), curlCommand(*request, TransferPlan::make(*request, *settings)) +
                                   QStringLiteral(" --silent --show-error --max-time 20")});
    ASSERT_TRUE(curl.waitForFinished(30000));
    EXPECT_EQ(curl.exitCode(), int(CURLE_UNSUPPORTED_PROTOCOL))
        << curl.readAllStandardError().toStdString();
}

// The command line run by the real curl must send what the transfer sent.
TEST(CurlCommandTest, RealCurlSendsWhatTheTransferSent)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    const QString upload = folders.path(QStringLiteral("up.bin"));
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("line one\nline 'two'\n");
    }
    Form form;
    form.type = FormType::URLEncoded;
    form.formValues = {{QStringLiteral("name"), QStringLiteral("Zoë & \"co\"")},
                       {QStringLiteral("e"), {}}};
    const struct
    {
        const char *name;
        QvHttpMethod method;
        std::shared_ptr<const PayloadType> body;
    } cases[] = {
        {"get", QvHttpMethod::Get, nullptr},
        {"get with a body", QvHttpMethod::Get, document(QStringLiteral("it's {\"a\": 1}"))},
        {"post form", QvHttpMethod::Post, std::make_shared<FormPayload>(form)},
        {"empty post", QvHttpMethod::Post, nullptr},
        {"put document", QvHttpMethod::Put, document(QStringLiteral("x\ny"))},
        {"post upload", QvHttpMethod::Post,
         std::make_shared<FilePayload>(File{{}, {}, QUrl::fromLocalFile(upload)})},
        {"delete", QvHttpMethod::Delete, nullptr},
        {"options", QvHttpMethod::Options, nullptr},
    };
    auto settings = makeDefaultGlobalOptions();
    for (const auto &c : cases) {
        const auto request =
            makeRequest(server.url(QStringLiteral("/echo?q=a%20b")), c.method, c.body,
                        {{QStringLiteral("X-Quote"), QStringLiteral("it's")},
                         {QStringLiteral("Authorization"), QStringLiteral("Basic eDp5")}});
        CurlRunner runner;
        const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
        ASSERT_FALSE(response.error) << c.name;
        const Echo ours = parseEcho(readFile(response.output));

        QProcess curl;
        curl.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), curlCommand(*request, TransferPlan::make(*request, *settings)) +
                                       QStringLiteral(" --silent")});
        ASSERT_TRUE(curl.waitForFinished(30000)) << c.name;
        ASSERT_EQ(curl.exitCode(), 0) << c.name << curl.readAllStandardError().toStdString();
        const Echo theirs = parseEcho(curl.readAllStandardOutput());

        EXPECT_EQ(theirs.method, ours.method) << c.name;
        EXPECT_EQ(theirs.query, ours.query) << c.name;
        EXPECT_EQ(theirs.body, ours.body) << c.name;
        QList<std::pair<QString, QString>> oursHeaders, theirsHeaders;
        for (const auto &[key, value] : ours.headers) {
            if (!isSecretHeader(key))
                oursHeaders.append({key.toLower(), value});
        }
        for (const auto &[key, value] : theirs.headers) {
            if (!isSecretHeader(key))
                theirsHeaders.append({key.toLower(), value});
        }
        std::sort(oursHeaders.begin(), oursHeaders.end());
        std::sort(theirsHeaders.begin(), theirsHeaders.end());
        EXPECT_EQ(theirsHeaders, oursHeaders) << c.name;
    }
}

namespace {

// Each part of a multipart body as its Content-Disposition value and its content.
QList<std::pair<QByteArray, QByteArray>> multipartParts(const QByteArray &body)
{
    QList<std::pair<QByteArray, QByteArray>> parts;
    const QByteArray delimiter = body.left(body.indexOf("\r\n"));
    for (qsizetype at = delimiter.size(), next; (next = body.indexOf(delimiter, at)) >= 0;
         at = next + delimiter.size()) {
        const QByteArray part = body.mid(at, next - at);
        const qsizetype end = part.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        QByteArray disposition;
        for (const QByteArray &line : part.left(end).split('\n')) {
            if (line.trimmed().startsWith("Content-Disposition: "))
                disposition = line.trimmed().mid(21);
        }
        parts.append({disposition, part.mid(end + 4).chopped(2)});
    }
    return parts;
}

} // namespace

// curl splits a --form argument's name at its first "=": names it cannot take as they are must
// still arrive whole, with the values and files they name.
TEST(CurlCommandTest, RealCurlKeepsEveryFormFieldName)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    const QString upload = folders.path(QStringLiteral("up \"1\".txt"));
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("file text\n");
    }
    Form form;
    form.type = FormType::Multipart;
    form.files = {File{{}, QStringLiteral("f=1;type=x"), QUrl::fromLocalFile(upload)}};
    form.formValues = {{QStringLiteral("a=b"), QStringLiteral("c=d")},
                       {QStringLiteral("x;type=text/html"), QStringLiteral("<p>")},
                       {QStringLiteral("q\"=\\"), QStringLiteral("\"@/etc/passwd\\\";x")},
                       {QString(), QStringLiteral("nameless")},
                       {QStringLiteral("plain"), QStringLiteral("@not-a-file")}};
    const auto request = makeRequest(server.url(QStringLiteral("/echo")), QvHttpMethod::Post,
                                     std::make_shared<FormPayload>(form));
    auto settings = makeDefaultGlobalOptions();
    CurlRunner runner;
    const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
    ASSERT_FALSE(response.error);
    const auto ours = multipartParts(parseEcho(readFile(response.output)).body);
    ASSERT_EQ(ours.size(), 6);
    EXPECT_EQ(ours.at(0).first, R"(form-data; name="f=1;type=x"; filename="up %221%22.txt")");
    EXPECT_EQ(ours.at(3).first, R"(form-data; name="q%22=\")");

    QProcess curl;
    curl.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), curlCommand(*request, TransferPlan::make(*request, *settings)) +
                                   QStringLiteral(" --silent")});
    ASSERT_TRUE(curl.waitForFinished(30000));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    EXPECT_EQ(multipartParts(parseEcho(curl.readAllStandardOutput()).body), ours);
}
