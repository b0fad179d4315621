/*
 * Exercises the WebKit engine through its public interface against a local HTTP or HTTPS server,
 * without showing it in a window. The usual path is to make an engine, attach an EngineEvents
 * recorder, start a load, and wait until the recorder shows the outcome. Loads are asynchronous,
 * so a check placed before such a wait would see too little. Recorders are declared after their
 * engine, and most cases use a fresh engine so that lines, cookies and storage from an earlier one
 * cannot interfere. The TLS tests add generated certificates, and the last test varies the session
 * bus address.
 */
#include "platform/webview/WebEngine.h"
#include "tests/platform/webview/EngineEvents.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace ulvo::webview;
using ulvo::test::EngineEvents;
using ulvo::test::TestCertificates;
using ulvo::test::TestHttpServer;

namespace {

// The recorder writes addresses with the same full encoding, so expected lines can be built by
// joining strings.
QString str(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. On failure
// the caller receives null with the reason already reported, and has to stop by its own ASSERT.
std::unique_ptr<WebEngine> makeEngine(const WebEngineOptions &options = {})
{
    QString error;
    auto engine = createWebEngine(options, &error);
    EXPECT_TRUE(engine) << error.toStdString();
    return engine;
}

// True once a load has ended either way, so a failing load stops the wait early instead of running
// into the timeout. The recorder is not cleared between loads, so this fits the first load only;
// later ones are awaited by counting lines.
bool settled(const EngineEvents &events)
{
    return events.contains(QStringLiteral("finished")) || !events.failures.isEmpty();
}

// A port of 127.0.0.1 that nothing listens on.
int closedPort()
{
    QTcpServer probe;
    // Without a port given, listen lets the system choose a free one.
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    // The port is read before closing, because a closed QTcpServer reports 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Every file under `folder` with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    // Dot files are included, so a hidden temporary file would also show up as a difference. Only
    // files directly in the folder are listed.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        // A file that cannot be read is still entered, with "?" as its content, so its presence
        // counts in a comparison.
        files.insert(info.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

class WebKitEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errors().toStdString(); }

    TestHttpServer server;
};

// Fixes the exact order of signals. A redirect produces a second "request" for the target before
// the "redirect" line, but just one "started" and one "response". A missing page is an ordinary
// load: the server's 404 text is shown and posted, and the load ends in "finished", not "failed".
TEST_F(WebKitEngineTest, SignalSequencesOfARedirectAndOfAMissingPage)
{
    const QUrl target = server.url("/bytes?n=3&type=text/plain");
    // The target is percent-encoded, because its own "?" and "&" would otherwise be read as part
    // of the redirect address's query.
    const QUrl redirect = server.url("/redirect?to=" + QUrl::toPercentEncoding(str(target)));
    const QUrl missing = server.url("/nowhere");
    const struct
    {
        const char *name;
        QUrl url;
        QStringList expected;
    } cases[] = {
        {"redirect",
         redirect,
         {"request GET " + str(redirect) + " main", "started",
          "request GET " + str(target) + " main", "redirect " + str(target),
          "response 200 text/plain " + str(target), "text " + str(target), "finished"}},
        {"404",
         missing,
         {"request GET " + str(missing) + " main", "started",
          "response 404 text/plain " + str(missing), "text " + str(missing), "finished"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        auto engine = makeEngine();
        ASSERT_TRUE(engine);
        EngineEvents events(engine.get());
        engine->load(row.url, {});
        QTRY_VERIFY(settled(events));
        EXPECT_EQ(events.withoutHistory(), row.expected) << events.lines.join('\n').toStdString();
        // After a redirect the engine reports the address it ended at, not the one it was given.
        EXPECT_EQ(engine->url(), row.url == redirect ? target : row.url);
    }
}

TEST_F(WebKitEngineTest, ResponsesCarryTheirHeaderFields)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    // The body decodes to [], two bytes, which is where the expected Content-Length of 2 comes
    // from.
    engine->load(server.url("/reply?body=%5B%5D"), {});
    QTRY_VERIFY(settled(events));
    ASSERT_EQ(events.responses.size(), 1);
    // QMap sorts its keys, so the names can be compared in alphabetical order however they
    // arrived.
    QMap<QString, QString> fields;
    for (const auto &[name, value] : events.responses.first().headers)
        fields.insert(name, value);
    // WebKit keeps the fields but not always their order.
    EXPECT_EQ(fields.keys(), (QStringList{"Content-Length", "Content-Type", "Date", "Server"}));
    EXPECT_EQ(fields.value("Content-Length"), "2");
    EXPECT_EQ(fields.value("Content-Type"), "application/json");
    EXPECT_TRUE(events.responses.first().mainFrame);
}

// The echo route returns the header fields it received as JSON. The posted page text therefore
// shows what really went over the wire, not just what the engine was told to send.
TEST_F(WebKitEngineTest, ExtraHeaderFieldsAndTheUserAgentReachTheServer)
{
    WebEngineOptions options;
    options.userAgent = "Ulvo/0.1";
    auto engine = makeEngine(options);
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    engine->load(server.url("/echo"), {{"X-Extra", "sent"}});
    QTRY_VERIFY(settled(events));
    ASSERT_EQ(events.pageTexts.size(), 1);
    EXPECT_TRUE(events.pageTexts.first().contains(R"(["X-Extra", "sent"])"))
        << events.pageTexts.first().toStdString();
    EXPECT_TRUE(events.pageTexts.first().contains(R"(["User-Agent", "Ulvo/0.1"])"))
        << events.pageTexts.first().toStdString();
}

// The posted text is the markup of the shown page, not the raw body. WebKit builds an HTML
// document around JSON and plain text too, which is why all three rows must start with "<html". In
// the first row the query decodes to {"a":1}.
TEST_F(WebKitEngineTest, PageTextIsPostedForJsonTextAndHtml)
{
    const struct
    {
        const char *path;
        const char *mimeType;
        const char *inMarkup;
    } cases[] = {
        {"/reply?body=%7B%22a%22%3A1%7D", "application/json", R"({"a":1})"},
        {"/bytes?n=4&type=text/plain", "text/plain", "xxxx"},
        {"/bytes?n=5&type=text/html", "text/html", "<body>xxxxx</body>"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        auto engine = makeEngine();
        ASSERT_TRUE(engine);
        EngineEvents events(engine.get());
        const QUrl url = server.url(row.path);
        engine->load(url, {});
        // The post has its own signal, so the wait is for the "text" line with this address and
        // not for "finished".
        QTRY_VERIFY(events.contains("text " + str(url)));
        ASSERT_EQ(events.responses.size(), 1);
        EXPECT_EQ(events.responses.first().mimeType, row.mimeType);
        ASSERT_EQ(events.pageTexts.size(), 1);
        EXPECT_TRUE(events.pageTexts.first().startsWith("<html"));
        EXPECT_TRUE(events.pageTexts.first().contains(row.inMarkup))
            << events.pageTexts.first().toStdString();
    }
}

TEST_F(WebKitEngineTest, APageCannotReachThePageTextHandler)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    // The page's own script tries every way to the handler, then writes down what it found; the
    // genuine post at document end carries that note.
    const QByteArray page = R"(<html><body><p id="note"></p><script>
        var found = [];
        try {
          var handlers = window.webkit && window.webkit.messageHandlers;
          found.push(typeof (handlers && handlers.ulvoPageText));
          handlers.ulvoPageText.postMessage({url: 'http://forged.invalid/', html: 'forged'});
          found.push('posted');
        } catch (e) { found.push('refused'); }
        document.getElementById('note').textContent = 'tried:' + found.join(',');
        </script></body></html>)";
    // In the page's world the handler is not defined, so typeof gives "undefined" and the
    // postMessage call throws before 'posted' is added. The catch adds 'refused', which makes the
    // note "tried:undefined,refused".
    const QUrl base = server.url("/page");
    engine->loadBytes(page, "text/html", "utf-8", base);
    QTRY_VERIFY(events.contains("finished"));
    QTRY_VERIFY(!events.pageTexts.isEmpty());
    // A second text would mean that the page's own post got through; its made-up address would
    // then also appear in a "text" line.
    EXPECT_EQ(events.pageTexts.size(), 1);
    EXPECT_TRUE(events.pageTexts.first().contains("tried:undefined,refused"))
        << events.pageTexts.first().toStdString();
    EXPECT_FALSE(events.lines.join('\n').contains("forged"));
}

TEST_F(WebKitEngineTest, OnlyWebAddressesOpenInTheMainFrame)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    // Both calls are refused while they run: the lines are compared right below without any wait.
    // For loadBytes it is the base address that decides, even though the content is supplied by
    // the caller.
    engine->load(QUrl("file:///etc/hostname"), {});
    engine->loadBytes("<p>x</p>", "text/html", "utf-8", QUrl("file:///tmp/"));
    EXPECT_EQ(events.lines, (QStringList{"refused file:///etc/hostname", "refused file:///tmp/"}));

    // A page's own navigation, sent after it has loaded so that it is the main frame's.
    const QString target = "data:text/html,hello";
    const QByteArray page = "<html><body><script>addEventListener('load', function () {"
                            "setTimeout(function () { location.href = '" +
                            target.toUtf8() + "'; }, 0); });</script></body></html>";
    engine->loadBytes(page, "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(events.contains("refused " + target));
    EXPECT_FALSE(events.lines.join('\n').contains("request GET " + target));
    // The refused navigation must leave the current page in place, with its address unchanged.
    EXPECT_EQ(engine->url(), server.url("/page"));
}

// The counterpart of the main frame rule: the same kind of data address is allowed inside an
// iframe. The recorded request ends in "sub", which shows that the engine told the two kinds of
// frame apart.
TEST_F(WebKitEngineTest, SubFramesMayShowDataAddresses)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    const QString frame = "data:text/html,framed";
    engine->loadBytes("<html><body><iframe src=\"" + frame.toUtf8() + "\"></iframe></body></html>",
                      "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(events.contains("finished"));
    EXPECT_FALSE(events.lines.join('\n').contains("refused"))
        << events.lines.join('\n').toStdString();
    EXPECT_TRUE(events.lines.join('\n').contains(frame + " sub"))
        << events.lines.join('\n').toStdString();
}

TEST_F(WebKitEngineTest, CookiesAddedAreSentAndCookiesSetByTheServerAreListed)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    WebCookie added;
    added.name = "jar";
    added.value = "from-jar";
    added.domain = "127.0.0.1";
    // A cookie without a domain cannot be stored. It is passed along to show that such an entry
    // neither blocks the good one nor keeps the callback from running.
    WebCookie unconvertible;
    unconvertible.name = "nodomain";
    bool done = false;
    engine->addCookies({added, unconvertible}, [&] { done = true; });
    // The load below must not start before the callback, or the request could leave without the
    // cookie. The flag is captured by reference, so it has to live until the callback has run.
    QTRY_VERIFY(done);

    engine->load(server.url("/echo"), {});
    QTRY_VERIFY(!events.pageTexts.isEmpty());
    EXPECT_TRUE(events.pageTexts.first().contains(R"(["Cookie", "jar=from-jar"])"))
        << events.pageTexts.first().toStdString();

    // The two values decode to "plain=1; Path=/" and "secret=2; HttpOnly", so one response sets
    // two cookies with different attributes.
    engine->load(server.url("/set-cookie?c=plain%3D1%3B%20Path%3D%2F&c=secret%3D2%3B%20HttpOnly"),
                 {});
    // The echo page posted the first text, so the second one shows that the response with the
    // cookies has been handled.
    QTRY_VERIFY(events.pageTexts.size() == 2);
    engine->listCookies();
    QTRY_VERIFY(!events.cookieLists.isEmpty());
    QMap<QString, WebCookie> byName;
    for (const WebCookie &cookie : events.cookieLists.first())
        byName.insert(cookie.name, cookie);
    // The list holds the cookie added by the caller and the two from the server, sorted by name;
    // "nodomain" must not be among them.
    EXPECT_EQ(byName.keys(), (QStringList{"jar", "plain", "secret"}));
    EXPECT_EQ(byName.value("plain").value, "1");
    EXPECT_EQ(byName.value("plain").domain, "127.0.0.1");
    EXPECT_FALSE(byName.value("plain").httpOnly);
    EXPECT_TRUE(byName.value("secret").httpOnly);
    // The server gave no expiry, so this is a session cookie and its date stays invalid.
    EXPECT_FALSE(byName.value("secret").expires.isValid());

    bool none = false;
    // An empty list must still run the callback, or a caller that waits for it would wait forever.
    // It comes through the event loop, so code after the call runs first in every case.
    engine->addCookies({}, [&] { none = true; });
    EXPECT_FALSE(none) << "done runs later, not inside the call";
    QTRY_VERIFY(none);
}

TEST_F(WebKitEngineTest, TwoEnginesShareNoStorageAndNoCookies)
{
    const QByteArray writer = "<html><body><script>localStorage.setItem('k', 'A');"
                              "sessionStorage.setItem('k', 'A');</script>written</body></html>";
    const QByteArray reader = "<html><body><p id=\"r\"></p><script>"
                              "document.getElementById('r').textContent = 'local=' + "
                              "localStorage.getItem('k') + ' session=' + "
                              "sessionStorage.getItem('k');</script></body></html>";
    // Both engines load their pages under the same origin. Web storage is kept per origin, so a
    // value missing in the second engine can be explained only by separate stores.
    const QUrl origin = server.url("/page");
    auto first = makeEngine();
    auto second = makeEngine();
    ASSERT_TRUE(first && second);
    EngineEvents firstEvents(first.get());
    EngineEvents secondEvents(second.get());
    first->loadBytes(writer, "text/html", "utf-8", origin);
    QTRY_VERIFY(firstEvents.contains("finished"));
    // The same engine reads back what it wrote, so the write did happen.
    first->loadBytes(reader, "text/html", "utf-8", origin);
    // The writer page posted the first text, so the reader's answer is the second and is read with
    // last().
    QTRY_VERIFY(firstEvents.pageTexts.size() == 2);
    EXPECT_TRUE(firstEvents.pageTexts.last().contains("local=A session=A"))
        << firstEvents.pageTexts.last().toStdString();

    second->loadBytes(reader, "text/html", "utf-8", origin);
    QTRY_VERIFY(!secondEvents.pageTexts.isEmpty());
    EXPECT_TRUE(secondEvents.pageTexts.first().contains("local=null session=null"))
        << secondEvents.pageTexts.first().toStdString();

    // Cookies neither: one added by the caller and one the server set stay in the first engine.
    WebCookie added;
    added.name = "jar";
    added.value = "first";
    added.domain = "127.0.0.1";
    bool done = false;
    first->addCookies({added}, [&] { done = true; });
    QTRY_VERIFY(done);
    first->load(server.url("/set-cookie?c=served%3D1%3B%20Path%3D%2F"), {});
    QTRY_VERIFY(firstEvents.pageTexts.size() == 3);
    first->listCookies();
    QTRY_VERIFY(!firstEvents.cookieLists.isEmpty());
    // Two cookies are expected here: "jar" from the caller and "served" from the server. This
    // proves the first engine has something that could leak before the second is found empty.
    EXPECT_EQ(firstEvents.cookieLists.first().size(), 2);

    second->load(server.url("/echo"), {});
    QTRY_VERIFY(secondEvents.pageTexts.size() == 2);
    // The request itself is checked as well as the list below, since a cookie could be sent
    // without being listed.
    EXPECT_FALSE(secondEvents.pageTexts.last().contains("\"Cookie\""))
        << secondEvents.pageTexts.last().toStdString();
    second->listCookies();
    QTRY_VERIFY(!secondEvents.cookieLists.isEmpty());
    EXPECT_TRUE(secondEvents.cookieLists.first().isEmpty());
}

TEST_F(WebKitEngineTest, HistoryGoesBackAndForward)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    const QUrl first = server.url("/bytes?n=1&type=text/plain");
    const QUrl second = server.url("/bytes?n=2&type=text/plain");
    EXPECT_FALSE(engine->canGoBack());
    engine->load(first, {});
    QTRY_VERIFY(events.contains("finished"));
    engine->load(second, {});
    // The first load already left a "finished" line, so contains() would be true at once; only the
    // count shows that the second load has ended.
    QTRY_VERIFY(events.lines.count("finished") == 2);
    EXPECT_TRUE(events.contains("history"));
    EXPECT_TRUE(engine->canGoBack());
    EXPECT_FALSE(engine->canGoForward());

    engine->goBack();
    // Going back is asynchronous, so the address is polled. Forward becomes available only once
    // the engine has moved back to the first entry.
    QTRY_COMPARE(engine->url(), first);
    QTRY_VERIFY(engine->canGoForward());
    engine->goForward();
    QTRY_COMPARE(engine->url(), second);
}

TEST_F(WebKitEngineTest, AStoppedLoadFails)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    const QUrl slow = server.url("/slow?pieces=200&size=1024&interval=0.1");
    // The engine is stopped from inside its own loadStarted signal. The recorder was connected
    // earlier and Qt calls slots in connection order, so "started" is written before stop() runs.
    // The slow route keeps the load from completing first.
    QObject::connect(engine.get(), &WebEngine::loadStarted, engine.get(), [&] { engine->stop(); });
    engine->load(slow, {});
    QTRY_VERIFY(!events.failures.isEmpty());
    // A stop is reported through the failure signal with the address, and must not be followed by
    // "finished", so that a caller sees one clear end.
    EXPECT_EQ(events.withoutHistory().last(), "failed " + str(slow));
    EXPECT_FALSE(events.contains("finished"));
}

TEST_F(WebKitEngineTest, WithoutJavaScriptAPageRunsNoScriptButItsTextIsPosted)
{
    WebEngineOptions options;
    options.javaScript = false;
    auto engine = makeEngine(options);
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    // With scripts on, this page would leave for the echo route at once.
    const QUrl away = server.url("/echo?ran");
    engine->loadBytes("<html><body><script>location.href = '" + str(away).toUtf8() +
                          "';</script><p>static</p></body></html>",
                      "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(events.contains("finished"));
    // The address alone shows that the script did not run, since the page would otherwise have
    // navigated away.
    EXPECT_EQ(engine->url(), server.url("/page"));
    // The engine's own script world still posts the page.
    QTRY_VERIFY(!events.pageTexts.isEmpty());
    EXPECT_TRUE(events.pageTexts.first().contains("<p>static</p>"));
    EXPECT_FALSE(events.lines.join('\n').contains(str(away)))
        << events.lines.join('\n').toStdString();
}

// A page's script clicks a download link naming a file the user already has, both where a
// desktop would save it and in the home folder: the download is cancelled as it starts, nothing
// is written and the user's file stays.
TEST_F(WebKitEngineTest, ADownloadIsCancelledBeforeAnyFileIsTouched)
{
    // Under a test setup the two folders may differ or not exist yet, so the loop below creates
    // each of them and puts a file of the same name as the download into it.
    const QStringList folders{QDir::homePath(),
                              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)};
    for (const QString &folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile mine(folder + "/keep.txt");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own");
    }
    // The contents are recorded before the engine exists, so anything it writes from its start
    // onwards shows as a difference.
    QList<QMap<QString, QByteArray>> before;
    for (const QString &folder : folders)
        before << filesUnder(folder);

    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    // The query decodes to "attachment; filename=keep.txt". The server thus suggests the same name
    // as the link's download attribute, and both point at the file that is already there.
    const QUrl target = server.url("/download?name=attachment%3B%20filename%3Dkeep.txt");
    engine->loadBytes("<html><body><a id=\"a\" download=\"keep.txt\" href=\"" + target.toEncoded() +
                          "\">save</a><script>document.getElementById('a').click();</script>"
                          "</body></html>",
                      "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(events.contains("download " + str(target)));
    // A page loaded after it goes through the same network process: whatever the download
    // would still have done is done by then.
    engine->load(server.url("/bytes?n=1&type=text/plain"), {});
    // The page with the link finishes first, so the second "finished" belongs to the page loaded
    // after the download was cancelled.
    QTRY_VERIFY(events.lines.count("finished") == 2);
    // Whole maps are compared, names and bytes, which catches an extra file as well as a changed
    // or removed one.
    for (qsizetype i = 0; i < folders.size(); ++i)
        EXPECT_EQ(filesUnder(folders.at(i)), before.at(i)) << folders.at(i).toStdString();
}

// The limit applies to the markup, not to the body sent by the server. With 500 bytes the page and
// its tags stay below 1000 and arrive complete. With 50000 bytes exactly 1000 characters arrive,
// together with the length of the whole text.
TEST_F(WebKitEngineTest, PageTextIsCutAtTheLimitWithTheWholeLength)
{
    WebEngineOptions options;
    options.pageTextLimit = 1000;
    const struct
    {
        const char *what;
        int bytes;
        bool cut;
    } cases[] = {{"under the limit", 500, false}, {"over the limit", 50000, true}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        auto engine = makeEngine(options);
        ASSERT_TRUE(engine);
        EngineEvents events(engine.get());
        engine->load(server.url(QStringLiteral("/bytes?n=%1&type=text/html").arg(row.bytes)), {});
        QTRY_VERIFY(!events.pageTexts.isEmpty());
        const QString text = events.pageTexts.first();
        EXPECT_TRUE(text.startsWith("<html"));
        if (row.cut) {
            EXPECT_EQ(text.size(), 1000);
            // The reported length includes the surrounding tags, so it is larger than the number
            // of bytes the server sent.
            EXPECT_GT(events.pageTextLengths.first(), row.bytes);
        } else {
            EXPECT_TRUE(text.endsWith("</html>"));
            // The value -1 marks a text that was not cut, so a receiver need not compare lengths
            // to find out.
            EXPECT_EQ(events.pageTextLengths.first(), -1);
        }
    }
}

// The test server answers a request for an absolute address as a proxy would be asked: it
// stands in for the proxy, in front of a port where nothing listens.
TEST_F(WebKitEngineTest, LoadsGoThroughTheProxyUnlessTheHostIsAnException)
{
    const int port = closedPort();
    ASSERT_GT(port, 0);
    // Nothing answers at this address directly, so a 200 response can only have come through the
    // proxy. The other two rows go straight to the closed port and end in a failure.
    const QUrl target(QStringLiteral("http://127.0.0.1:%1/echo").arg(port));
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const struct
    {
        const char *what;
        WebProxy proxy;
        bool reached;
    } cases[] = {
        {"through the proxy", {proxy, {}, {}}, true},
        {"an exception", {proxy, {}, {"127.0.0.1"}}, false},
        {"no proxy", {}, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        WebEngineOptions options;
        options.proxy = row.proxy;
        auto engine = makeEngine(options);
        ASSERT_TRUE(engine);
        EngineEvents events(engine.get());
        engine->load(target, {});
        QTRY_VERIFY(settled(events));
        // Compares the presence of the line with the expectation, so a row also fails if the proxy
        // was used where it should have been passed by.
        EXPECT_EQ(events.contains("response 200 application/json " + str(target)), row.reached)
            << events.lines.join('\n').toStdString();
        if (row.reached) {
            QTRY_VERIFY(!events.pageTexts.isEmpty());
            EXPECT_TRUE(events.pageTexts.first().contains(R"("path": "/echo")"))
                << events.pageTexts.first().toStdString();
        }
    }
}

// A document the caller hands over carries its content policy as a header, which no markup can
// loosen; no page can open such a document itself.
TEST_F(WebKitEngineTest, DocumentsKeepTheirPolicyAndPagesCannotOpenThem)
{
    // The page's own meta tag permits inline scripts. A browser enforces every policy it is given,
    // so the tag cannot lift the 'none' of the header. The script joins 'SCRIPT-' and 'RAN' at run
    // time: the joined word is not in the source, so finding it in the posted markup proves that
    // the script ran.
    const QByteArray markup = "<html><head><meta http-equiv=\"Content-Security-Policy\" "
                              "content=\"script-src 'unsafe-inline'\"></head><body><p id=\"p\">"
                              "</p><script>document.getElementById('p').textContent = 'SCRIPT-' "
                              "+ 'RAN';</script></body></html>";
    const struct
    {
        const char *what;
        QString policy;
        bool runs;
    } cases[] = {{"no policy", "", true}, {"scripts refused", "script-src 'none'", false}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        auto engine = makeEngine();
        ASSERT_TRUE(engine);
        EngineEvents events(engine.get());
        engine->loadDocument(markup, "text/html", "utf-8", row.policy);
        QTRY_VERIFY(!events.pageTexts.isEmpty());
        EXPECT_EQ(events.pageTexts.first().contains("SCRIPT-RAN"), row.runs)
            << events.pageTexts.first().toStdString();
        // Documents get a scheme of their own instead of a web address, which is what lets the
        // engine recognise them and refuse a page that navigates to one.
        EXPECT_EQ(engine->url().scheme(), "ulvo-document");
    }

    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    engine->loadDocument("<p>first</p>", "text/html", {}, {});
    QTRY_VERIFY(events.contains("finished"));
    // The page below is given the exact address the engine used, so the refusal cannot be put down
    // to a wrong or made-up address.
    const QUrl document = engine->url();
    engine->loadBytes("<html><body><script>addEventListener('load', function () {"
                      "setTimeout(function () { location.href = '" +
                          document.toEncoded() + "'; }, 0); });</script></body></html>",
                      "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(events.contains("refused " + str(document)));
    EXPECT_EQ(engine->url(), server.url("/page"));
}

// Creates a fresh set of certificates for each test in a temporary folder. The folder is checked
// before use, and it lives as long as the fixture, so the files are there while a server or p12()
// reads them.
class WebKitTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        certificates = TestCertificates::make(folder.path());
        ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    }

    // Returns the client certificate with its key as PKCS#12 bytes, read anew at each call, or
    // nothing if the file cannot be opened.
    QByteArray p12() const
    {
        QFile file(certificates.clientP12);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    TestCertificates certificates;
};

TEST_F(WebKitTlsTest, AnUntrustedServerFailsUnlessValidationIsOff)
{
    // The third field is left empty here. The client certificate tests put the CA certificate
    // there, which makes the server ask the client for one as well.
    TestHttpServer server({certificates.serverCertificate, certificates.serverKey, {}});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    const QUrl url = server.url("/bytes?n=2&type=text/plain");
    // The same server and address are used both times, so the option alone decides between
    // "failed" and a 200 response.
    for (const bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "validating" : "not validating");
        WebEngineOptions options;
        options.validateCertificates = validate;
        auto engine = makeEngine(options);
        ASSERT_TRUE(engine);
        EngineEvents events(engine.get());
        engine->load(url, {});
        QTRY_VERIFY(settled(events));
        if (validate) {
            EXPECT_EQ(events.withoutHistory().last(), "failed " + str(url))
                << events.lines.join('\n').toStdString();
            EXPECT_FALSE(events.contains("finished"));
            // The user needs to be told why, so the failure has to come with a message.
            EXPECT_FALSE(events.failures.first().isEmpty());
        } else {
            EXPECT_TRUE(events.contains("response 200 text/plain " + str(url)))
                << events.lines.join('\n').toStdString();
        }
    }

    // Each engine keeps its own answer while another engine with the other one is open.
    WebEngineOptions lenient;
    lenient.validateCertificates = false;
    auto ignoring = makeEngine(lenient);
    ASSERT_TRUE(ignoring);
    EngineEvents ignoringEvents(ignoring.get());
    ignoring->load(url, {});
    QTRY_VERIFY(settled(ignoringEvents));
    EXPECT_TRUE(ignoringEvents.contains("response 200 text/plain " + str(url)));
    // The lenient engine is still alive at this point. If the setting or an accepted certificate
    // were shared between engines, this load would succeed.
    auto validating = makeEngine();
    ASSERT_TRUE(validating);
    EngineEvents validatingEvents(validating.get());
    validating->load(url, {});
    QTRY_VERIFY(settled(validatingEvents));
    EXPECT_EQ(validatingEvents.withoutHistory().last(), "failed " + str(url))
        << validatingEvents.lines.join('\n').toStdString();
}

TEST_F(WebKitTlsTest, AClientCertificateChallengeIsAnsweredWithPkcs12)
{
    TestHttpServer server(
        {certificates.serverCertificate, certificates.serverKey, certificates.caCertificate});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    const QUrl url = server.url("/bytes?n=2&type=text/plain");

    WebEngineOptions options;
    // The server's certificate is untrusted here, so its validation is switched off; otherwise the
    // load would fail for that reason before the client certificate mattered.
    options.validateCertificates = false;
    auto engine = makeEngine(options);
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    QList<WebAuthChallenge::Kind> kinds;
    QStringList errors;
    QList<bool> answers;
    // The challenge is answered inside the slot, and the results are gathered in locals captured
    // by reference. EXPECT is used in it because a failed check should not keep the challenge from
    // being answered.
    QObject::connect(engine.get(), &WebEngine::authenticationRequested,
                     [&](WebAuthChallenge *challenge) {
                         kinds << challenge->kind();
                         EXPECT_EQ(challenge->host(), "127.0.0.1");
                         EXPECT_EQ(challenge->port(), server.port());
                         QString error;
                         // A wrong passphrase first: refused, the challenge still open.
                         answers << challenge->useClientCertificate(p12(), "wrong", &error);
                         errors << error;
                         answers << challenge->useClientCertificate(
                             p12(), certificates.passphrase.toUtf8(), &error);
                     });
    engine->load(url, {});
    QTRY_VERIFY(settled(events));
    // Exactly one challenge is expected: the wrong passphrase is reported through the return value
    // and must not lead to a new request.
    ASSERT_EQ(kinds, QList<WebAuthChallenge::Kind>{WebAuthChallenge::Kind::ClientCertificate});
    EXPECT_EQ(answers, (QList<bool>{false, true}));
    // Only the text of the first, refused attempt is kept in the list, and it must say something.
    EXPECT_FALSE(errors.first().isEmpty());
    EXPECT_TRUE(events.contains("response 200 text/plain " + str(url)))
        << events.lines.join('\n').toStdString();
    EXPECT_TRUE(events.contains("finished"));
}

TEST_F(WebKitTlsTest, AnUnansweredClientCertificateChallengeIsCancelledWithTheEngine)
{
    TestHttpServer server(
        {certificates.serverCertificate, certificates.serverKey, certificates.caCertificate});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    WebEngineOptions options;
    options.validateCertificates = false;
    auto engine = makeEngine(options);
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    int asked = 0;
    QObject::connect(engine.get(), &WebEngine::authenticationRequested,
                     [&](WebAuthChallenge *) { ++asked; });
    engine->load(server.url("/echo"), {});
    // Waits until the challenge is really pending. Nothing answers it, so the load hangs at this
    // point when the engine is destroyed.
    QTRY_VERIFY(asked == 1);
    // The engine goes while its recorder is still there; Qt drops the connections of a destroyed
    // sender, so the recorder needs no care.
    engine.reset();
    // A second engine still works: the first one's pending request did not wedge anything.
    auto next = makeEngine(options);
    ASSERT_TRUE(next);
    EngineEvents nextEvents(next.get());
    QObject::connect(next.get(), &WebEngine::authenticationRequested,
                     [&](WebAuthChallenge *c) { c->cancel(); });
    next->load(server.url("/echo"), {});
    QTRY_VERIFY(settled(nextEvents));
    // Cancelling the challenge ends the load as a failure, which shows that the second engine
    // handled its request through to the end.
    EXPECT_FALSE(nextEvents.failures.isEmpty()) << nextEvents.lines.join('\n').toStdString();
}

// A session bus address whose socket folder is gone (a terminal that outlived its desktop
// session) once aborted the process when the engine's sandbox started: the engine is refused with
// the reason instead, and a working address is not in the way.
TEST(WebKitEngineSessionBusTest, AnAddressInAFolderThatIsGoneIsRefusedWithTheReason)
{
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The guard tells them apart and restores either state, even when an ASSERT leaves
    // the test early.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // What counts is whether the folder of the socket exists, not the socket itself:
    // "no-socket-yet" in an existing folder is accepted. Percent-encoded paths must be decoded
    // before the check, so %2Fnonexistent%2Fulvo-bus is refused like its plain form. An address
    // may list several alternatives separated by semicolons, and one that is not ruled out is
    // enough, as with the abstract socket in the fourth row.
    const struct
    {
        QByteArray address;
        bool refused;
    } cases[] = {
        {"unix:path=/nonexistent/ulvo-bus", true},
        {"unix:path=%2Fnonexistent%2Fulvo-bus,guid=0", true},
        {"unix:path=" + QFile::encodeName(folder.filePath("no-socket-yet")), false},
        {"unix:abstract=/tmp/ulvo-bus;unix:path=/nonexistent/ulvo-bus", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        QString error;
        std::unique_ptr<WebEngine> engine(createWebEngine({}, &error));
        EXPECT_EQ(engine == nullptr, c.refused) << error.toStdString();
        if (c.refused) {
            // The reason has to show the path in decoded form, also for the encoded row, and name
            // the variable so that the user knows what to change.
            EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/ulvo-bus")) &&
                        error.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
                << error.toStdString();
        }
    }
}

} // namespace
