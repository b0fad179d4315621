/*
 * Runs transfers through CurlRunner against a local HTTP server and checks both ends: what the
 * server received, and what the response reports back. A test builds a request, performs it, then
 * reads the body from the file named by response.output; for /echo that body describes the request
 * as it arrived. Failures come back in two ways: a transfer that was started reports
 * response.error, while a body that cannot be read or an option libcurl refuses makes curlPerform
 * throw QvCurlError. Runners are short-lived, but transfers made on one thread share its libcurl
 * handle and connections, so the thread and the order of transfers matter in several tests.
 */
#include "TransferTestSupport.h"

#include "base/AppSupport.h"

#include "records/ClientOptions.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"
#include "records/GlobalSettings.h"
#include "tests/support/TestHttpServer.h"
#include "transfer/CurlRequestComposer.h"
#include "transfer/CurlRunner.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// GoogleTest builds a new fixture for each test, so a changed setting, a filled folder or the
// server's port does not carry over from one test to the next. State that belongs to the thread is
// not covered by that.
class CurlRunnerTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use
    // server.url() without checking the server again.
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errors().toStdString(); }

    // The runner lives for this one call, and the transfer runs on the caller's thread. Two calls
    // in a row therefore have different runners but the same thread's handle, which the tests on
    // connection reuse and clean starts rely on. A QvCurlError thrown by curlPerform passes
    // through to the caller. Tests that must call cancel() need a runner of their own instead.
    QvCurlResponse perform(UlvoRequest &request)
    {
        CurlRunner runner;
        return runner.curlPerform(request, project, *settings);
    }

    // Declared first, so it is constructed before the server, project and settings and destroyed
    // after them. Keep it first: the cache and data paths that the tests expect lie under these
    // folders.
    PrivateFolders folders;
    TestHttpServer server;
    Project project;
    // Tests may change these options before calling perform(), which hands them over anew each
    // time. Within one test a change stays in force until it is overwritten.
    std::shared_ptr<OptionHolder> settings = makeDefaultGlobalOptions();
};

// The values keep their order, which matters because the expected bodies are compared byte for
// byte: a=1 then b=x y has to arrive as "a=1&b=x y".
std::shared_ptr<const PayloadType> formBody(FormType type, QList<FormElement> values,
                                            QList<File> files = {})
{
    Form form;
    form.type = type;
    form.formValues = std::move(values);
    form.files = std::move(files);
    return std::make_shared<FormPayload>(form);
}

// The text is passed with plain \n; the ending is a property of the document and is applied when
// the body is composed. With CRLF, "a\nb\n" is expected on the wire as "a\r\nb\r\n".
std::shared_ptr<const PayloadType> documentBody(const QString &text,
                                                DocumentLineEnding ending = DocumentLineEnding::LF)
{
    Document document(DocumentLang::Text, text, StringEncoding::utf8);
    document.lineEnding = ending;
    return std::make_shared<DocumentPayload>(document);
}

// Opening is checked with EXPECT because the ASSERT macros need a function returning void. The
// QFile goes out of scope on return, which flushes and closes it, so a transfer started afterwards
// reads the complete bytes.
QString writeScratchFile(const PrivateFolders &folders, const QString &name,
                         const QByteArray &bytes)
{
    const QString path = folders.path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST_F(CurlRunnerTest, EveryMethodAndBodyArrivesAsComposed)
{
    // The length is given because the first byte is NUL and a plain C string would end there. It
    // counts two control bytes, the six letters of "upload" and 0xff: 2 + 6 + 1 = 9.
    const QString upload = writeScratchFile(folders, QStringLiteral("upload.bin"),
                                            QByteArray("\x00\x01upload\xff", 9));
    // Both halves hold a character that must be escaped. The space becomes %20 and the & in the
    // value becomes %26, giving "a%20b=1%262"; an unescaped & would read as the start of another
    // pair.
    QvCollection rows;
    rows.elements << std::make_shared<QvCollectionElement>(QStringLiteral("a b"),
                                                           QStringLiteral("1&2"), QString());
    // Each row pairs a request with the method and exact body the server must see. The rows mark
    // out how the encodings differ: the URL-encoded form escapes "x y" as x%20y and still writes
    // "=" for a pair whose name and value are both empty, while the plain form leaves the space as
    // it is. GET with a body stays GET and is not turned into POST.
    const struct
    {
        const char *name;
        QvHttpMethod method;
        // Filled only for the Custom row, where the surrounding spaces must be gone from the
        // method sent: " PROPPATCH " arrives as "PROPPATCH".
        std::optional<QString> custom;
        std::shared_ptr<const PayloadType> body;
        QString sentMethod;
        // A null body and this empty string go together: a POST without a payload must still
        // arrive as POST, with nothing in it.
        QByteArray sentBody;
    } cases[] = {
        {"plain get", QvHttpMethod::Get, {}, nullptr, "GET", ""},
        {"empty post", QvHttpMethod::Post, {}, nullptr, "POST", ""},
        {"delete", QvHttpMethod::Delete, {}, nullptr, "DELETE", ""},
        {"custom trimmed", QvHttpMethod::Custom, QStringLiteral(" PROPPATCH "), nullptr,
         "PROPPATCH", ""},
        {"purge", QvHttpMethod::Purge, {}, nullptr, "PURGE", ""},
        {"url-encoded form keeps its ampersands",
         QvHttpMethod::Post,
         {},
         formBody(FormType::URLEncoded, {{"a", "x y"}, {"", ""}}),
         "POST",
         "a=x%20y&="},
        {"plain form",
         QvHttpMethod::Post,
         {},
         formBody(FormType::TextPlain, {{"a", "1"}, {"b", "x y"}}),
         "POST",
         "a=1&b=x y"},
        {"template with CRLF",
         QvHttpMethod::Put,
         {},
         documentBody(QStringLiteral("a\nb\nc\n"), DocumentLineEnding::CRLF),
         "PUT",
         "a\r\nb\r\nc\r\n"},
        {"get with a body", QvHttpMethod::Get, {}, documentBody(QStringLiteral("q")), "GET", "q"},
        {"collection",
         QvHttpMethod::Patch,
         {},
         std::make_shared<CollectionPayload>(rows),
         "PATCH",
         "a%20b=1%262"},
        {"upload",
         QvHttpMethod::Post,
         {},
         std::make_shared<FilePayload>(File{{}, {}, QUrl::fromLocalFile(upload)}),
         "POST",
         QByteArray("\x00\x01upload\xff", 9)},
    };
    for (const auto &c : cases) {
        auto request = makeRequest(server.url(QStringLiteral("/echo?x=1")), c.method, c.body);
        request->setCustomMethod(c.custom);
        const QvCurlResponse response = perform(*request);
        // The message dereferences response.error, which is fine here because a streamed message
        // is evaluated only when the assertion fails, that is, when an error is present. A failure
        // returns from the test, so later rows are not tried.
        ASSERT_FALSE(response.error) << c.name << ": " << response.error->description.toStdString();
        EXPECT_EQ(response.code, 200) << c.name;
        const Echo echo = parseEcho(readFile(response.output));
        EXPECT_EQ(echo.method, c.sentMethod) << c.name;
        EXPECT_EQ(echo.body, c.sentBody) << c.name;
        // The URL carries a query in every row, so a body type that altered the URL, as a form
        // sent with GET does in a browser, would show up here.
        EXPECT_EQ(echo.query, QStringLiteral("x=1")) << c.name;
        EXPECT_EQ(echo.header(QStringLiteral("User-Agent")), QStringLiteral("Ulvo/0.1")) << c.name;
    }
}

TEST_F(CurlRunnerTest, EveryMethodIsSentByItsName)
{
    for (int raw = 0; raw < kQvHttpMethodCount; ++raw) {
        // Raw values run from 0 to kQvHttpMethodCount - 1, so the optional is dereferenced without
        // a check. A gap in the numbering would break this loop.
        const QvHttpMethod method = *qvHttpMethodFromRawValue(raw);
        // A response to HEAD has no body, so there would be no echo to parse; HeadAsksForNoBody
        // covers that method.
        if (method == QvHttpMethod::Head)
            continue;
        auto request = makeRequest(server.url(QStringLiteral("/echo")), method);
        const QvCurlResponse response = perform(*request);
        ASSERT_FALSE(response.error) << raw;
        EXPECT_EQ(parseEcho(readFile(response.output)).method, presentation(method).name) << raw;
    }
}

TEST_F(CurlRunnerTest, MultipartSendsTheBytesComposedBeforehand)
{
    const QString path = writeScratchFile(folders, QStringLiteral("note.txt"), "file content\n");
    // The Content-Type header names the form type without a boundary, and the value holds a double
    // quote. What is sent must have the boundary added, as the checks at the end of the test show.
    auto request =
        makeRequest(server.url(QStringLiteral("/echo")), QvHttpMethod::Post,
                    formBody(FormType::Multipart, {{"v", "va\"lue"}},
                             {File{{}, QStringLiteral("f"), QUrl::fromLocalFile(path)}}),
                    {{QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data")}});
    // The expected body is composed here, apart from the transfer. The comparison with the echo
    // can hold only if the transfer sends the same boundary, so composing must not pick a new one
    // that differs from this.
    const auto composed = composedBody(*request);
    ASSERT_TRUE(composed);
    const QByteArray expected = composed.value().source.readAll().value();
    // The file part comes first, with the file's own name and type.
    EXPECT_LT(expected.indexOf("name=\"f\"; filename=\"note.txt\""),
              expected.indexOf("name=\"v\""));

    const QvCurlResponse response = perform(*request);
    ASSERT_FALSE(response.error);
    const Echo echo = parseEcho(readFile(response.output));
    EXPECT_EQ(echo.body, expected);
    EXPECT_EQ(echo.header(QStringLiteral("Content-Type")), *composed.value().contentType);
    EXPECT_TRUE(
        echo.header(QStringLiteral("Content-Type")).startsWith("multipart/form-data; boundary="));
}

// Asks for a resource of 100 bytes and attaches a document to the request. With HEAD neither
// counts: the output file stays at 0 bytes.
TEST_F(CurlRunnerTest, HeadAsksForNoBody)
{
    auto request = makeRequest(server.url(QStringLiteral("/bytes?n=100&type=text/plain")),
                               QvHttpMethod::Head, documentBody(QStringLiteral("ignored")));
    const QvCurlResponse response = perform(*request);
    ASSERT_FALSE(response.error);
    EXPECT_EQ(response.effectiveMethod, QStringLiteral("HEAD"));
    EXPECT_EQ(QFileInfo(response.output.toLocalFile()).size(), 0);
}

// Starting at n=2, the server redirects to n=1 and then to n=0, which answers "done". That makes
// two redirects but three responses, so two visited locations and three cookie headers are
// expected, while headers holds the final response alone.
TEST_F(CurlRunnerTest, RedirectChainKeepsTheLastHeadersAndEveryCookie)
{
    auto request = makeRequest(server.url(QStringLiteral("/chain?n=2")));
    const QvCurlResponse response = perform(*request);
    ASSERT_FALSE(response.error);
    EXPECT_EQ(response.redirectCount, 2);
    // Fatal, because at() below must not be called with an index outside the list. The same goes
    // for the cookie headers.
    ASSERT_EQ(response.visitedLocations.size(), 2);
    EXPECT_EQ(response.visitedLocations.at(0),
              server.url(QStringLiteral("/chain?n=1&code=302")).toString());
    EXPECT_EQ(response.visitedLocations.at(1),
              server.url(QStringLiteral("/chain?n=0&code=302")).toString());
    EXPECT_TRUE(response.headers.first().startsWith("HTTP/1.1 200"));
    // The blank line that ends a header block is kept as the last entry, so code that walks
    // headers has to expect an entry which is neither a status line nor a name and value.
    EXPECT_EQ(response.headers.last(), QStringLiteral("\r\n"));
    // Only the redirecting responses carry Location; finding one here would mean that headers of
    // an earlier hop were left in the list.
    EXPECT_EQ(response.headers.filter(QStringLiteral("Location")).size(), 0);
    ASSERT_EQ(response.allCookieHeaders.size(), 3);
    EXPECT_TRUE(response.allCookieHeaders.at(0).contains("hop2=2"));
    EXPECT_TRUE(response.allCookieHeaders.at(2).contains("hop0=0"));
    EXPECT_EQ(readFile(response.output), "done");
}

// Six combinations: three status codes, each with the option off and on. Off, the POST becomes a
// GET and its body is dropped; on, both the method and "a=1" reach /echo.
TEST_F(CurlRunnerTest, PostFollowsRedirectsAsHttpSaysUnlessTheMethodIsKept)
{
    for (const char *code : {"301", "302", "303"}) {
        for (const bool keep : {false, true}) {
            auto request = makeRequest(
                server.url(QStringLiteral("/redirect?to=/echo&code=%1").arg(QLatin1String(code))),
                QvHttpMethod::Post, formBody(FormType::URLEncoded, {{"a", "1"}}));
            request->properties()->setBool(keep, ClientOptions::redirectOriginalMethod);
            const QvCurlResponse response = perform(*request);
            ASSERT_FALSE(response.error) << code;
            const Echo echo = parseEcho(readFile(response.output));
            EXPECT_EQ(echo.method, keep ? "POST" : "GET") << code << " keep=" << keep;
            EXPECT_EQ(echo.body, keep ? "a=1" : "") << code << " keep=" << keep;
        }
    }
}

TEST_F(CurlRunnerTest, OnlyHttpAndHttpsAreSpokenAcrossRedirectsToo)
{
    // The scheme limit is checked twice, for the URL the request starts with and for one reached
    // by a redirect, since libcurl holds these as separate settings.
    auto direct = makeRequest(QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(perform(*direct).error->err, std::uint32_t(CURLE_UNSUPPORTED_PROTOCOL));

    auto redirected = makeRequest(server.url(QStringLiteral("/redirect?to=file:///etc/hostname")));
    const QvCurlResponse response = perform(*redirected);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->err, std::uint32_t(CURLE_UNSUPPORTED_PROTOCOL));
    // The error code alone would not show that nothing was read from the local file, so the output
    // is compared with its contents too.
    EXPECT_NE(readFile(response.output), readFile(QStringLiteral("/etc/hostname")));

    // The thread's next transfer does not inherit anything of the refused one.
    const QvCurlResponse next = perform(*makeRequest(server.url(QStringLiteral("/bytes?n=3"))));
    EXPECT_FALSE(next.error);
    EXPECT_EQ(next.code, 200);
}

// A header marked secure goes to the first request's scheme, host and port only: a redirect
// elsewhere (here: another port of 127.0.0.1) must not carry it.
TEST_F(CurlRunnerTest, SecureHeadersStayWithTheFirstOrigin)
{
    // Same host and scheme as the fixture's server but a different port, which is enough to make
    // it another origin.
    TestHttpServer other;
    ASSERT_TRUE(other.isRunning()) << other.errors().toStdString();
    // The target is percent-encoded as a whole so that its own ? and & stay part of the value of
    // "to". This is also what lets the helper be nested, as in the row that goes to the other
    // server and back.
    const auto via = [](const TestHttpServer &from, const QUrl &to) {
        return from.url(QStringLiteral("/redirect?to=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(to.toString())));
    };
    const QUrl home = server.url(QStringLiteral("/echo"));
    const QUrl elsewhere = other.url(QStringLiteral("/echo"));
    const struct
    {
        const char *name;
        QUrl target;
        // Sets the redirectAuth option. Even when it is on, the secure headers are withheld from
        // another port reached over plain http, so the third row expects the same as the second.
        bool redirectAuth;
        // Whether the secure headers reach the final /echo. In the last row the request passes
        // through the other server and ends at the first one again, so they are expected once
        // more: the rule looks at each hop's target, not at whether the origin was ever left.
        bool seen;
    } cases[] = {
        {"same server", home, false, true},
        {"another port", elsewhere, false, false},
        {"another port, credentials may follow but not over http", elsewhere, true, false},
        {"another port and back", via(other, home), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third member marks a header as secure. X-Plain is not marked and must arrive in all
        // rows, which shows that the others are held back one by one and not by dropping the whole
        // list.
        auto request = makeRequest(via(server, c.target), QvHttpMethod::Get, nullptr,
                                   {{QStringLiteral("X-Api-Key"), QStringLiteral("s3cret"), true},
                                    {QStringLiteral("X-Token:a"), QStringLiteral("s3cret"), true},
                                    {QStringLiteral("X-Plain"), QStringLiteral("1")}});
        request->properties()->setBool(c.redirectAuth, ClientOptions::redirectAuth);
        const QvCurlResponse response = perform(*request);
        ASSERT_FALSE(response.error) << response.error->description.toStdString();
        const Echo echo = parseEcho(readFile(response.output));
        EXPECT_EQ(echo.hasHeader(QStringLiteral("X-Api-Key")), c.seen);
        // libcurl names a header up to its first colon: nothing of one whose key holds a colon
        // may be left behind either.
        EXPECT_EQ(echo.hasHeader(QStringLiteral("X-Token")), c.seen);
        if (c.seen) {
            EXPECT_EQ(echo.header(QStringLiteral("X-Api-Key")), QStringLiteral("s3cret"));
        }
        EXPECT_EQ(echo.header(QStringLiteral("X-Plain")), QStringLiteral("1"));
    }
}

// n=3 needs three redirects and the limit is 2, so the third is refused.
TEST_F(CurlRunnerTest, MaximumRedirectsIsEnforced)
{
    auto request = makeRequest(server.url(QStringLiteral("/chain?n=3")));
    request->properties()->setInt(2, ClientOptions::maxRedirects);
    EXPECT_EQ(perform(*request).error->err, std::uint32_t(CURLE_TOO_MANY_REDIRECTS));
}

TEST_F(CurlRunnerTest, FailedTransferStillDescribesItself)
{
    // A port nobody listens on: the server's own port once it is gone.
    int closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    auto request = makeRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
    // The failure comes before any response, yet the result must still be filled: code stays 0,
    // contentType stays unset, and the log keeps its timings and command line.
    const QvCurlResponse response = perform(*request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->err, std::uint32_t(CURLE_COULDNT_CONNECT));
    EXPECT_FALSE(response.error->description.isEmpty());
    EXPECT_EQ(response.code, 0);
    EXPECT_FALSE(response.contentType);
    EXPECT_TRUE(response.verbose.contains(QStringLiteral("Timing details:\nnamelookup: ")));
    // The log has to end with the command line, so nothing may be appended after it. The same
    // cookie file appears twice because curl reads cookies with -b and writes them with -c.
    EXPECT_TRUE(response.verbose.endsWith(
        QStringLiteral("-A 'Ulvo/0.1' \\\n --compressed \\\n -b '") +
        folders.path(QStringLiteral("data")) + QStringLiteral("/Ulvo/Ulvo/cookies.dat' \\\n -c '") +
        folders.path(QStringLiteral("data")) + QStringLiteral("/Ulvo/Ulvo/cookies.dat'")))
        << response.verbose.toStdString();
}

TEST_F(CurlRunnerTest, FailureNamesWhereTheTransferWent)
{
    int closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    const QString open = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // The facts depend on how the transfer failed: the host and port when connecting fails, the
    // proxy as well when one is in use, and the URL when a redirect led to a refused scheme.
    // Credentials must not leak: me:pw is absent from the host, and the proxy's password is
    // masked.
    const struct
    {
        const char *name;
        QUrl url;
        // Through this proxy when there is one.
        QString proxy;
        CURLcode code;
        QString facts;
    } cases[] = {
        {"nobody listens",
         QUrl(QStringLiteral("http://me:pw@%1/x").arg(closed)),
         {},
         CURLE_COULDNT_CONNECT,
         QStringLiteral("host ") + closed},
        {"the proxy is not there", server.url(QStringLiteral("/echo")),
         QStringLiteral("http://me:pw@") + closed, CURLE_COULDNT_CONNECT,
         QStringLiteral("host %1, proxy http://me:********@%2").arg(open, closed)},
        {"redirected where the transfer may not go",
         server.url(QStringLiteral("/redirect?to=file:///etc/hostname")),
         {},
         CURLE_UNSUPPORTED_PROTOCOL,
         QStringLiteral("URL file:///etc/hostname")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are written on every pass because the rows share one settings object.
        // Without that, the proxy of the second row would still be in force for the third.
        settings->setBool(!c.proxy.isEmpty(), globaloptions::kProxyEnabled);
        settings->setString(c.proxy, globaloptions::kHttpProxy);
        auto request = makeRequest(c.url);
        const QvCurlResponse response = perform(*request);
        ASSERT_TRUE(response.error);
        EXPECT_EQ(response.error->err, std::uint32_t(c.code));
        EXPECT_EQ(response.error->facts, c.facts);
        // The readable text is put together from the two parts, as in "description (facts)", so a
        // change to either one shows up here.
        EXPECT_EQ(response.error->localizedDescription(),
                  response.error->description + QStringLiteral(" (") + c.facts + QLatin1Char(')'));
    }
}

TEST_F(CurlRunnerTest, ResponseWithoutContentTypeHasNone)
{
    auto request = makeRequest(server.url(QStringLiteral("/bytes?n=3&type=none")));
    const QvCurlResponse response = perform(*request);
    EXPECT_FALSE(response.contentType);
    EXPECT_EQ(response.totalBytes, 3.0);
}

TEST_F(CurlRunnerTest, BodyStreamsIntoAPrivateFileOfTheProject)
{
    // 3 MiB is exactly 48 chunks of 65536 bytes; the 7 extra bytes add a short last piece, so a
    // lost remainder would change the size.
    const qint64 size = 3 * 1024 * 1024 + 7;
    auto request = makeRequest(server.url(QStringLiteral("/bytes?n=%1&chunk=65536").arg(size)));
    const QvCurlResponse response = perform(*request);
    ASSERT_FALSE(response.error);
    const QFileInfo body(response.output.toLocalFile());
    EXPECT_EQ(body.size(), size);
    // The path has the project's id as the folder name, somewhere below the private cache folder.
    // The permission check then asks that group and others have no read access to the body.
    EXPECT_EQ(body.dir().dirName(), project.id());
    EXPECT_TRUE(body.absoluteFilePath().startsWith(folders.path(QStringLiteral("cache"))));
    EXPECT_EQ(body.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(response.totalBytes, double(size));
}

// The thread keeps its project's folder open between transfers; a run empties it and the user
// may clear every temporary file at any time.
TEST_F(CurlRunnerTest, BodyFilesGoWhereTheProjectIsAfterItsFolderWasCleared)
{
    Project other;
    // What happens between two transfers: nothing, this project's folder cleared, the whole
    // temporary directory cleared, and a transfer for another project on the same thread. After
    // each, the next body must land in the folder of the fixture's project, so a folder kept open
    // has to be checked for both existence and owner.
    const std::function<void()> between[] = {
        [] {},
        [&] { AppSupport::clearTemporaryDirectory(project.id()); },
        [] { AppSupport::clearTemporaryDirectory(); },
        [&] {
            CurlRunner().curlPerform(*makeRequest(server.url(QStringLiteral("/bytes?n=1"))), other,
                                     *settings);
        },
    };
    for (const auto &step : between) {
        step();
        auto request = makeRequest(server.url(QStringLiteral("/bytes?n=5")));
        const QvCurlResponse response = perform(*request);
        ASSERT_FALSE(response.error) << response.error->localizedDescription().toStdString();
        const QFileInfo body(response.output.toLocalFile());
        EXPECT_EQ(body.size(), 5);
        EXPECT_EQ(body.dir().dirName(), project.id());
    }
}

TEST_F(CurlRunnerTest, SecretHeaderValuesNeverReachTheLog)
{
    // Authorization and Cookie are not marked secure and must be masked because of their names;
    // X-Api-Key is masked because of its mark. X-Plain shows that ordinary values stay readable.
    auto request = makeRequest(server.url(QStringLiteral("/echo")), QvHttpMethod::Get, nullptr,
                               {{QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret")},
                                {QStringLiteral("Cookie"), QStringLiteral("sid=s3cret")},
                                {QStringLiteral("X-Api-Key"), QStringLiteral("s3cret"), true},
                                {QStringLiteral("X-Plain"), QStringLiteral("visible")}});
    const QvCurlResponse response = perform(*request);
    ASSERT_FALSE(response.error);
    // The server got them; the log and the command line did not.
    EXPECT_EQ(parseEcho(readFile(response.output)).header(QStringLiteral("Authorization")),
              QStringLiteral("Bearer s3cret"));
    EXPECT_FALSE(response.verbose.contains(QStringLiteral("s3cret")))
        << response.verbose.toStdString();
    EXPECT_TRUE(response.verbose.contains(QStringLiteral("Authorization: ********")));
    EXPECT_TRUE(response.verbose.contains(QStringLiteral("X-Api-Key: ********")));
    EXPECT_TRUE(response.verbose.contains(QStringLiteral("X-Plain: visible")));

    // Nor the cookies the server set, which libcurl's cookie engine reports as it takes them in.
    auto cookie =
        makeRequest(server.url(QStringLiteral("/set-cookie?c=sid%3Ds3cret%3B%20Path%3D%2F")));
    // The query decodes to "sid=s3cret; Path=/", which the server sends back as a cookie. The
    // request's URL thus contains the value itself, which is why the checks below look for the
    // forms sid=s3cret and "s3cret" in quotes and not for the bare word.
    const QvCurlResponse cookieResponse = perform(*cookie);
    ASSERT_FALSE(cookieResponse.error);
    EXPECT_TRUE(cookieResponse.verbose.contains(QStringLiteral("Added cookie sid=\"********\"")))
        << cookieResponse.verbose.toStdString();
    EXPECT_FALSE(cookieResponse.verbose.contains(QStringLiteral("sid=s3cret")));
    EXPECT_FALSE(cookieResponse.verbose.contains(QStringLiteral("\"s3cret\"")));
}

TEST_F(CurlRunnerTest, LongLogIsCutButTimingsAndCommandFollowWhole)
{
    // Each header takes 54 to 56 bytes on the wire, so 400 of them come to more than 21,000 bytes
    // of log before anything else is counted.
    QList<Header> headers;
    for (int i = 0; i < 400; ++i)
        headers.append({QStringLiteral("X-Filler-%1").arg(i), QString(40, QLatin1Char('f'))});
    auto request =
        makeRequest(server.url(QStringLiteral("/echo")), QvHttpMethod::Get, nullptr, headers);
    const QvCurlResponse response = perform(*request);
    ASSERT_FALSE(response.error);
    // Everything before this marker is the transfer's log, the part subject to the limit. The size
    // is measured in UTF-8 bytes, with 200 bytes of room beyond the limit.
    const qsizetype log = response.verbose.indexOf(QStringLiteral("\nTiming details:"));
    EXPECT_LE(response.verbose.left(log).toUtf8().size(), CurlRunner::verboseLogLimit + 200);
    // The last of the 400 headers must be in the command line, which shows that the cut applies to
    // the log and not to what follows it.
    EXPECT_TRUE(response.verbose.contains(QStringLiteral("-H 'X-Filler-399:")));
    EXPECT_TRUE(response.verbose.contains(QStringLiteral("total: ")));
}

TEST_F(CurlRunnerTest, StopEndsTheTransferAndKeepsWhatArrived)
{
    // 400 pieces at 0.02 seconds apart take about 8 seconds, which leaves time to stop in the
    // middle.
    auto request =
        makeRequest(server.url(QStringLiteral("/slow?pieces=400&size=1024&interval=0.02")));
    CurlRunner runner;
    QvCurlResponse response;
    // The transfer gets its own thread because curlPerform blocks until it ends, and cancel() is
    // called from this one. The response is written by that thread, so it may be read only after
    // join().
    std::thread transfer([&] { response = runner.curlPerform(*request, project, *settings); });
    // Stop once some of the body has arrived.
    const QDir folder(*AppSupport::projectTemporaryDirectory(project.id()));
    // Bounds the wait, so a transfer that never writes anything leads to a failed check and not to
    // a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const QFileInfoList files = folder.entryInfoList(QDir::Files);
        if (!files.isEmpty() && files.first().size() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.cancel();
    transfer.join();
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->err, QvCurlError::abortedByCallback);
    const qint64 kept = QFileInfo(response.output.toLocalFile()).size();
    // The file must hold part of the body: more than nothing, but less than the full 400 * 1024 =
    // 409600 bytes.
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 400 * 1024);
}

// The request to stop comes before curlPerform, so curlPerform must not clear it on starting. The
// result is the same error as for a stop in mid-transfer, reported in the response and not thrown.
TEST_F(CurlRunnerTest, StopBeforeTheTransferIsNotLost)
{
    auto request = makeRequest(server.url(QStringLiteral("/echo")));
    CurlRunner runner;
    runner.cancel();
    const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->err, QvCurlError::abortedByCallback);
}

TEST_F(CurlRunnerTest, UnreadableBodyFailsBeforeAnythingIsSent)
{
    // The path names a file that is never created. Since the failure comes before the transfer, it
    // is thrown, and the description must contain the path so that the user can tell which file is
    // meant.
    auto request =
        makeRequest(server.url(QStringLiteral("/echo")), QvHttpMethod::Put,
                    std::make_shared<FilePayload>(
                        File{{}, {}, QUrl::fromLocalFile(folders.path(QStringLiteral("gone")))}));
    CurlRunner runner;
    try {
        runner.curlPerform(*request, project, *settings);
        FAIL() << "no error";
    } catch (const QvCurlError &error) {
        EXPECT_EQ(error.err, std::uint32_t(CURLE_READ_ERROR));
        EXPECT_TRUE(error.description.contains(folders.path(QStringLiteral("gone"))));
    }
}

TEST_F(CurlRunnerTest, OptionLibcurlRefusesFailsTheTransferByName)
{
    // The limit on redirects uses -2 because libcurl takes -1 as "no limit", while for the timeout
    // -1 is already invalid. The message must name the libcurl option concerned.
    const struct
    {
        QString key;
        QString value;
        QString option;
    } cases[] = {
        {ClientOptions::timeout, QStringLiteral("-1"), QStringLiteral("CURLOPT_TIMEOUT")},
        {ClientOptions::maxRedirects, QStringLiteral("-2"), QStringLiteral("CURLOPT_MAXREDIRS")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        auto request = makeRequest(server.url(QStringLiteral("/echo")));
        request->properties()->setString(c.value, c.key);
        CurlRunner runner;
        try {
            runner.curlPerform(*request, project, *settings);
            FAIL() << "no error";
        } catch (const QvCurlError &error) {
            EXPECT_EQ(error.err, std::uint32_t(CURLE_BAD_FUNCTION_ARGUMENT));
            EXPECT_TRUE(error.description.contains(c.option)) << error.description.toStdString();
        }
    }
}

// The whole reply takes about 10 seconds, 100 pieces at 0.1 seconds. Under the application's 60
// seconds it would complete, so a timeout can only come from the 1 second set on the request.
TEST_F(CurlRunnerTest, TimeOutOfTheNodeWinsOverTheApplications)
{
    settings->setInt(60, globaloptions::kNetworkTimeout);
    auto request = makeRequest(server.url(QStringLiteral("/slow?pieces=100&size=10&interval=0.1")));
    request->properties()->setString(QStringLiteral("1"), ClientOptions::timeout);
    const QvCurlResponse response = perform(*request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->err, std::uint32_t(CURLE_OPERATION_TIMEDOUT));
}

// Each perform() uses a new CurlRunner, so reuse is possible only if the connection outlives the
// runner. The check looks for the words libcurl itself writes to the log.
TEST_F(CurlRunnerTest, TransfersOfOneThreadReuseTheirConnection)
{
    auto first = makeRequest(server.url(QStringLiteral("/echo")));
    auto second = makeRequest(server.url(QStringLiteral("/bytes?n=2")));
    ASSERT_FALSE(perform(*first).error);
    const QvCurlResponse again = perform(*second);
    ASSERT_FALSE(again.error);
    EXPECT_TRUE(again.verbose.contains(QStringLiteral("Re-using existing connection")))
        << again.verbose.toStdString();
}

// Transfers of one thread share one libcurl handle: however a transfer ends, the next starts as
// on a new handle, with nothing of the last one's method, body, headers, cookies or limits.
TEST_F(CurlRunnerTest, ATransferStartsCleanHoweverTheLastOneOfItsThreadEnded)
{
    // The first body file with something in it: the stopped case comes first, while the folder
    // is still empty.
    const auto slowFile = [this] {
        const QDir folder(*AppSupport::projectTemporaryDirectory(project.id()));
        // At the deadline the helper returns without having found a file. The caller then cancels
        // anyway, so the transfer is stopped in either case.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files)) {
                if (file.size() > 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // Each ending performs one transfer on the test's thread and checks that it ended the way the
    // row says; the loop below then sends a plain request after it. A new way for a transfer to
    // end belongs here as another row.
    const struct
    {
        const char *name;
        std::function<void()> ending;
    } cases[] = {
        {"stopped while the body arrives",
         [&] {
             auto request = makeRequest(
                 server.url(QStringLiteral("/slow?pieces=400&size=1024&interval=0.02")));
             CurlRunner runner;
             // Here the helper thread cancels and the transfer stays on the test's thread, the
             // reverse of StopEndsTheTransferAndKeepsWhatArrived. It has to be this way round: the
             // handle belongs to the thread, and the plain request that follows must use the same
             // one.
             std::thread stop([&] {
                 slowFile();
                 runner.cancel();
             });
             const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
             // Joined before the runner goes out of scope, as the helper thread holds a reference
             // to it; destroying a thread that is still joinable would also end the program.
             stop.join();
             EXPECT_TRUE(response.error);
         }},
        {"a PUT with a body, headers and cookies",
         [&] {
             // Leaves as much behind as one request can: another method, a body, a plain and a
             // secure header, and a cookie "left=1" set by the server. Each has its counterpart in
             // the checks after the loop's plain request.
             auto request = makeRequest(server.url(QStringLiteral("/set-cookie?c=left%3D1")),
                                        QvHttpMethod::Put, documentBody(QStringLiteral("left")),
                                        {{QStringLiteral("X-Left"), QStringLiteral("1")},
                                         {QStringLiteral("X-Secret"), QStringLiteral("2"), true}});
             request->properties()->setBool(false, ClientOptions::storeCookies);
             EXPECT_FALSE(perform(*request).error);
         }},
        {"timed out",
         [&] {
             auto request =
                 makeRequest(server.url(QStringLiteral("/slow?pieces=100&size=10&interval=0.1")));
             request->properties()->setString(QStringLiteral("1"), ClientOptions::timeout);
             EXPECT_TRUE(perform(*request).error);
         }},
        {"refused by the peer",
         [&] {
             EXPECT_TRUE(perform(*makeRequest(QUrl(QStringLiteral("http://127.0.0.1:1/")))).error);
         }},
        {"a body ended by closing the connection",
         [&] {
             // Without a length the body ends when the connection does, so that connection cannot
             // serve the next transfer, which must open another.
             EXPECT_FALSE(
                 perform(*makeRequest(server.url(QStringLiteral("/reply?body=%7B%7D&length=none"))))
                     .error);
         }},
        {"an option libcurl refuses",
         [&] {
             auto request = makeRequest(server.url(QStringLiteral("/echo")));
             request->properties()->setString(QStringLiteral("-1"), ClientOptions::timeout);
             // This ending leaves curlPerform by an exception while options are still being set,
             // so the clean start must not depend on reaching the normal end of a transfer.
             EXPECT_THROW(perform(*request), QvCurlError);
         }},
        {"a redirect to a refused scheme",
         [&] {
             EXPECT_TRUE(perform(*makeRequest(server.url(
                                     QStringLiteral("/redirect?to=file:///etc/hostname"))))
                             .error);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.ending();
        auto plain = makeRequest(server.url(QStringLiteral("/echo")));
        // Cookie storing is off here as well, so the Cookie header checked below should be absent;
        // if it appears, it was carried over.
        plain->properties()->setBool(false, ClientOptions::storeCookies);
        const QvCurlResponse response = perform(*plain);
        ASSERT_FALSE(response.error) << response.error->description.toStdString();
        const Echo echo = parseEcho(readFile(response.output));
        EXPECT_EQ(echo.method, QStringLiteral("GET"));
        EXPECT_TRUE(echo.body.isEmpty());
        // X-Left and X-Secret would come from the earlier header list, Cookie from the cookie the
        // server set, and the two Content headers from the PUT's body.
        for (const char *name : {"X-Left", "X-Secret", "Cookie", "Content-Type", "Content-Length"})
            EXPECT_FALSE(echo.hasHeader(QLatin1String(name))) << name;
    }
}
