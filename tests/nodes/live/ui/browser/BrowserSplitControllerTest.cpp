// The Browser session window over the real web engine, on a private X server.
#include "tests/support/QtTry.h"

#include "graph/Project.h"
#include "nodes/live/BrowserController.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/BrowserSplitController.h"
#include "platform/webview/WebEngine.h"
#include "records/ClientOptions.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "records/ManifestEntry.h"
#include "records/UlvoRequest.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitTimeout.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The window as the X server shows it, the embedded page included (a widget grab leaves the
// page's foreign window out).
void grabScreen(QWidget *window, const QString &name)
{
    // The folder comes from a macro that the build must define. mkpath also creates missing parent
    // folders and succeeds when the folder already exists, so repeated runs simply overwrite the
    // picture.
    const QString dir = QStringLiteral(ULVO_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    QScreen *screen = window->screen();
    ASSERT_TRUE(screen);
    // A failed grab or save marks the test as failed but lets it go on. The ASSERTs above leave
    // only this helper, so the calling test continues after them as well.
    EXPECT_TRUE(screen->grabWindow(window->winId()).save(dir + "/" + name + ".png"));
}

// What the node posted on its Payload and Log outputs.
QString output(const NodeResult &result, PortType type)
{
    // The first document posted on an output of the given type wins. Messages without a source,
    // and payloads that are not documents, are passed over.
    for (const Message &message : result.messages) {
        if (message.source && message.source->portType() == type) {
            if (const auto *document = dynamic_cast<const DocumentPayload *>(message.payload.get()))
                return document->data().body;
        }
    }
    // A marker rather than an empty string, so that a test can tell an output that posted nothing
    // from one that posted an empty body, as the Log output does in the first test.
    return QStringLiteral("<none>");
}

// One session window over a Browser node, as the shell opens it.
class Session
{
public:
    // Only fills in the start data; no window exists until open(). The request is shared with
    // start, so a test can still change its method, headers or certificate through
    // session.request, or set start.context, as long as it does so before open().
    Session(const QUrl &url, const QString &exitCondition)
    {
        request = std::make_shared<UlvoRequest>(url, QvHttpMethod::Get, nullptr, QList<Header>{});
        request->properties()->setBool(false, ClientOptions::sendCookies);
        request->properties()->setBool(false, ClientOptions::storeCookies);
        start.node = node;
        start.project = project;
        start.exitCondition = exitCondition;
        start.request = request;
    }
    // The window goes before the members, because the destructor body runs first. The callback
    // given to the window writes to results through this, so the list must outlive it. Deleting is
    // harmless when open() never made a window.
    ~Session() { delete window; }

    // Opens the window; false when the engine could not start.
    bool open()
    {
        // The callback appends instead of overwriting, so the size of results tells how often the
        // session reported, and a second report would show up as 2. It captures this, so a Session
        // must stay where it was built.
        window = BrowserSplitController::create(
            start, [this](NodeResult result) { results.append(std::move(result)); });
        if (!window)
            return false;
        window->resize(900, 700);
        window->show();
        // Ctrl+E is a shortcut of the active window.
        window->activateWindow();
        // The result is also false when the window is not exposed or does not become active within
        // the time limit. The second wait matters to the tests that press Ctrl+E, since the key
        // would do nothing in an inactive window.
        return QTest::qWaitForWindowExposed(window, waitTimeoutMs) &&
               QTest::qWaitForWindowActive(window, waitTimeoutMs);
    }
    // Needs a window, so it may be called only after open() has succeeded.
    QString console() const { return window->consoleController()->text(); }

    std::shared_ptr<BrowserNode> node = Node::make<BrowserNode>();
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<UlvoRequest> request;
    SessionStart start;
    // Owned by the Session and null until open() succeeds.
    BrowserSplitController *window = nullptr;
    QList<NodeResult> results;
};

class BrowserSplitControllerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can take the server's
    // port and addresses as valid. Each test gets a fresh fixture and with it a fresh server.
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errors().toStdString(); }
    TestHttpServer server;
};

TEST_F(BrowserSplitControllerTest, ExitConditionEndsTheSessionOnThePageBody)
{
    // JSON whose text holds markup characters, shown by the engine inside a pre element.
    const QUrl url =
        server.url("/reply?body=" + QUrl::toPercentEncoding(R"({"tag":"<b>","and":"a&b"})"));
    // The top-level lines log once when the script is loaded, while exit() runs for each event and
    // keeps its count in calls. Ending takes both the marker in the body and status 200, so the
    // request event, whose status is -1, only adds the line "GET -1".
    Session session(url, R"(
        console.log(42); console.log({n: 1}); out("plain"); console.log(undefined);
        var calls = 0;
        function exit(method, url, status, body, headers, cookies) {
            calls++;
            // A request event has no status.
            if (calls === 1) console.log(method + " " + status);
            return body.indexOf(env.marker) >= 0 && status === 200;
        })");
    // The run's variables are globals of the script: the configuration's under "env".
    auto context = std::make_shared<UlvoCtx::ManifestEntry>();
    UlvoCtx::ManifestEntry env;
    env.type = UlvoCtx::LeafType::object;
    env.key = "env";
    // The value comes first and the key second, so the script reads it as env.marker. The value is
    // the five characters "tag" with its quotes, which occur in the reply {"tag":"<b>",...}.
    env.children.push_back(UlvoCtx::ManifestEntry::stringLeaf(R"("tag")", "marker"));
    context->children.push_back(env);
    // Must be set before open(), which hands start to the window.
    session.start.context = context;
    ASSERT_TRUE(session.open());
    QTRY_COMPARE(session.results.size(), 1);

    const NodeResult &result = session.results.first();
    EXPECT_EQ(result.messages.size(), 6);
    // The body has to come back as it was sent, with <b> and a&b intact, and not as the escaped
    // markup of the pre element.
    EXPECT_EQ(output(result, PortType::Payload), R"({"tag":"<b>","and":"a&b"})");
    // The event that ended the session carries no log.
    EXPECT_EQ(output(result, PortType::Log), "");
    // The whole log stays readable on the window even though the Log output above was empty. It
    // shows the formatting as well: objects as JSON, out() like console.log(), undefined as a
    // word, and a line end after each entry.
    EXPECT_EQ(session.window->currentLog(), "42\n{\"n\":1}\nplain\nundefined\nGET -1\n");
    EXPECT_TRUE(session.console().contains("42\n{\"n\":1}\nplain"))
        << session.console().toStdString();
    EXPECT_TRUE(session.window->loadingIndicator()->isHidden());

    // Ended once: neither Exit Now nor Ctrl+E reports again.
    QTest::mouseClick(session.window->exitButton(), Qt::LeftButton);
    QTest::keyClick(session.window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(session.results.size(), 1);
}

TEST_F(BrowserSplitControllerTest, ExitNowReportsTheLastPageWithTheLogAndNavigatesHistory)
{
    const QUrl first = server.url("/bytes?n=5&type=text/html");
    // %7B%7D decodes to {}, the text that the Payload check at the end looks for.
    const QUrl second = server.url("/reply?body=%7B%7D");
    // This condition never ends the session, so the one result at the end can come only from
    // Ctrl+E.
    Session session(first, "function exit() { console.log('seen'); return false; }");
    ASSERT_TRUE(session.open());
    BrowserController *browser = session.window->browserController();
    // Reads the recorded events anew on each call, which lets QTRY_VERIFY poll it. A body event
    // counts only when its address equals the given one exactly.
    const auto hasBody = [&](const QUrl &url) {
        for (const BrowserResponse &event : browser->responses()) {
            if (event.type == BrowserResponseType::body && event.location == url)
                return true;
        }
        return false;
    };
    // The first page must be complete before the second is loaded, because the Back step needs it
    // in the history.
    QTRY_VERIFY(hasBody(first));
    // The engine paints in its own time; nothing is asserted on the picture.
    QTest::qWait(300);
    grabScreen(session.window, "BrowserSplitController");
    // The user goes on to another page, back and forward again.
    session.window->engine()->load(second, {});
    QTRY_VERIFY(hasBody(second) && session.window->loadingIndicator()->isHidden());
    // The history is polled before each click, so that Back and Forward are not pressed while
    // there is nowhere to go.
    QTRY_VERIFY(session.window->engine()->canGoBack());
    QTest::mouseClick(session.window->backButton(), Qt::LeftButton);
    QTRY_COMPARE(session.window->engine()->url(), first);
    QTRY_VERIFY(session.window->engine()->canGoForward());
    QTest::mouseClick(session.window->forwardButton(), Qt::LeftButton);
    QTRY_COMPARE(session.window->engine()->url(), second);
    // The report takes the last page's text, so the second page has to finish loading again before
    // the session is ended.
    QTRY_VERIFY(session.window->loadingIndicator()->isHidden());

    // The console toggles; the split view lets only the console collapse.
    QTest::mouseClick(session.window->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(session.window->consoleController()->isHidden());
    QTest::mouseClick(session.window->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(session.window->consoleController()->isHidden());
    EXPECT_FALSE(session.window->isCollapsible(0));
    EXPECT_TRUE(session.window->isCollapsible(2));

    QTest::keyClick(session.window, Qt::Key_E, Qt::ControlModifier);
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(session.results.size(), 1);
    const NodeResult &result = session.results.first();
    EXPECT_EQ(result.messages.size(), 6);
    // The last page text: the JSON body of the second page.
    EXPECT_EQ(output(result, PortType::Payload), "{}");
    // The number of "seen" lines depends on how many events called exit(), so only the start is
    // compared.
    EXPECT_TRUE(output(result, PortType::Log).startsWith("seen\n"));
    // Ended by the user, the session puts the whole log on the Log output, unlike the first test,
    // where the script ended it and the output was empty.
    EXPECT_EQ(output(result, PortType::Log), session.window->currentLog());
    session.window->finish();
    EXPECT_EQ(session.results.size(), 1);
}

TEST_F(BrowserSplitControllerTest, APostIsSentFirstAndItsAnswerShownUnderTheFinalAddress)
{
    const QUrl after = server.url("/echo?after=1");
    // The target is percent-encoded so that its own ? and = stay inside the "to" parameter. The
    // server then answers 303 with the address /echo?after=1 and a cookie.
    const QUrl start =
        server.url("/redirect?code=303&to=" + QUrl::toPercentEncoding("/echo?after=1") +
                   "&cookie=" + QUrl::toPercentEncoding("sid=login; Path=/"));
    // The quotes are part of the search: the echo names the method it received as "GET", so the
    // session ends only once the request after the redirect has been answered.
    Session session(start, "function exit(m, u, s, body) { return body.indexOf('\"GET\"') >= 0; }");
    session.request->setMethod(QvHttpMethod::Post);
    ASSERT_TRUE(session.open());
    QTRY_COMPARE(session.results.size(), 1);

    QStringList events;
    for (const BrowserResponse &event : session.window->browserController()->responses())
        events.append(event.text());
    // Fully encoded, to match the form in which the events print their addresses.
    const QString a = start.toString(QUrl::FullyEncoded);
    const QString b = after.toString(QUrl::FullyEncoded);
    // Showing the hop's answer sends nothing, so it records no request of its own.
    EXPECT_EQ(events,
              (QStringList{"request - POST: " + a, "redirect - none: " + b, "request - none: " + b,
                           "response - none: " + b, "body - none: " + b}));
    // The document shown is the hop's answer: the echo of the GET that followed the 303.
    const QString body = output(session.results.first(), PortType::Payload);
    EXPECT_TRUE(body.contains("\"GET\"")) << body.toStdString();
}

TEST_F(BrowserSplitControllerTest, AnExitThatRunsTooLongIsStoppedAndTheSessionGoesOn)
{
    // Loading this script is harmless; it hangs only when the first event calls exit().
    Session session(server.url("/bytes?n=5&type=text/html"), "function exit() { while (true) {} }");
    ASSERT_TRUE(session.open());
    QTRY_VERIFY(session.console().contains("ran longer than"));
    // A stopped exit() does not count as true, so nothing has been reported. The finish() below
    // then brings exactly one result, which shows that the session was still open.
    EXPECT_TRUE(session.results.isEmpty());
    session.window->finish();
    EXPECT_EQ(session.results.size(), 1);
}

TEST_F(BrowserSplitControllerTest, ClientCertificates)
{
    // Declared first and therefore destroyed last, so the certificate files stay on disk while the
    // server and the sessions use them.
    QTemporaryDir dir;
    const TestCertificates certificates = TestCertificates::make(dir.path());
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    // With a CA as the third value the server asks for a client certificate. The redirect test
    // leaves that value empty, and its sessions get through without one.
    TestHttpServer tls(TestHttpServer::Tls{certificates.serverCertificate, certificates.serverKey,
                                           certificates.caCertificate});
    ASSERT_TRUE(tls.isRunning()) << tls.errors().toStdString();

    struct Case
    {
        const char *what;
        QString certificate;
        QString passphrase;
        // The page loads; otherwise the console says why the certificate was not used.
        bool loads;
    };
    // Both file formats are tried with the right and the wrong passphrase, so a failure in the
    // last two cases is down to the passphrase and not to the format.
    const Case cases[] = {
        {"PEM with passphrase", certificates.clientPem, certificates.passphrase, true},
        {"PKCS#12", certificates.clientP12, certificates.passphrase, true},
        {"wrong passphrase", certificates.clientPem, "wrong", false},
        {"wrong P12 passphrase", certificates.clientP12, "wrong", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Status 200 can come only after the TLS handshake, so a result here means that the server
        // accepted the client certificate.
        Session session(tls.url("/echo"), "function exit(m, u, s) { return s === 200; }");
        // The server's certificate is our own test CA's: not checked in this session.
        session.request->properties()->setBool(false, ClientOptions::sslEnabled);
        session.request->setCertUrl(QUrl::fromLocalFile(c.certificate));
        session.request->properties()->setString(c.passphrase,
                                                 ClientOptions::clientCertificatePassphrase);
        // The window has to open even with a wrong passphrase: that failure is told in the console
        // and not by open().
        ASSERT_TRUE(session.open());
        if (c.loads) {
            // The console says what the session saw when the page never loads.
            QTRY_VERIFY2(session.results.size() == 1, session.console().toStdString());
        } else {
            QTRY_VERIFY(session.console().contains("Could not load certificate: "));
            EXPECT_TRUE(session.results.isEmpty());
        }
    }
}

// A header marked secure goes to the server the request names, and on a redirect only to the
// same scheme, host and port: never to another server, nor in clear text after https.
TEST_F(BrowserSplitControllerTest, SecureHeadersStayWithTheirServerAcrossRedirects)
{
    QTemporaryDir dir;
    const TestCertificates certificates = TestCertificates::make(dir.path());
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    TestHttpServer tls(
        TestHttpServer::Tls{certificates.serverCertificate, certificates.serverKey, {}});
    TestHttpServer other;
    ASSERT_TRUE(tls.isRunning() && other.isRunning());
    // Builds an address on one server that redirects to another. The target is encoded whole, so
    // that it arrives as a single parameter.
    const auto redirect = [](const TestHttpServer &from, const QUrl &to) {
        return from.url("/redirect?to=" + QUrl::toPercentEncoding(to.toString()));
    };
    // The three targets differ from the first address in nothing, in the port, and in scheme and
    // port. The secure header may survive only the first of these redirects.
    const struct
    {
        const char *what;
        QUrl url;
        bool keeps;
    } cases[] = {
        {"same server", redirect(server, server.url("/echo")), true},
        {"another port", redirect(server, other.url("/echo")), false},
        {"https to http", redirect(tls, server.url("/echo")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Waits for the "path" key of the echo, so the session ends on the final answer and not on
        // an event of the redirect before it.
        Session session(c.url, R"(function exit(m, u, s, body) {
            return body.indexOf('"path"') >= 0; })");
        session.request->properties()->setBool(false, ClientOptions::sslEnabled);
        // The third value marks the header as secure. X-Plain is the control: it must arrive in
        // all three cases.
        session.request->setHeaders(
            {{"X-Token", "secret-token", true}, {"X-Plain", "plain-value", false}});
        ASSERT_TRUE(session.open());
        QTRY_COMPARE(session.results.size(), 1);
        const QString echo = output(session.results.first(), PortType::Payload);
        // Proves that the echo does list the headers it received. Without this, a missing
        // secret-token below could just mean that no headers were shown.
        EXPECT_TRUE(echo.contains("plain-value")) << echo.toStdString();
        EXPECT_EQ(echo.contains("secret-token"), c.keeps) << echo.toStdString();
    }
}

// The page loads through the proxy of the application's settings: the test server stands in
// for the proxy in front of a port where nothing listens.
TEST_F(BrowserSplitControllerTest, TheSessionGoesThroughTheConfiguredProxy)
{
    QTcpServer probe;
    // No port is given, so the system picks a free one.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl target(QStringLiteral("http://127.0.0.1:%1/echo").arg(probe.serverPort()));
    // The port has to be read before this, since a closed server reports 0. From here on nothing
    // listens there, so a direct connection would fail and only the proxy can deliver the page.
    probe.close();
    // These settings are shared by the whole process, so whatever is switched on here would also
    // reach the tests that run later.
    const std::shared_ptr<OptionHolder> settings = GlobalSettings::shared().options();
    settings->setBool(true, globaloptions::kProxyEnabled);
    settings->setString(QStringLiteral("127.0.0.1:%1").arg(server.port()),
                        globaloptions::kHttpProxy);
    settings->setString(QString(), globaloptions::kNoProxy);
    Session session(target, R"(function exit(m, u, s, body) {
        return body.indexOf('"path"') >= 0; })");
    // The outcome is kept and asserted only after the proxy settings are put back, because a
    // failing ASSERT returns at once and would leave the proxy on. The test also relies on the
    // session having taken up the proxy by the time open() returns.
    const bool opened = session.open();
    settings->setBool(false, globaloptions::kProxyEnabled);
    settings->setString(QString(), globaloptions::kHttpProxy);
    ASSERT_TRUE(opened);
    QTRY_COMPARE(session.results.size(), 1);
    const QString echo = output(session.results.first(), PortType::Payload);
    EXPECT_TRUE(echo.contains(R"("path": "/echo")")) << echo.toStdString();
}

TEST_F(BrowserSplitControllerTest, ADownloadThePageStartsIsCancelledAndNamedInTheConsole)
{
    Session session(server.url("/bytes?n=5&type=text/html"), "function exit() { return false; }");
    ASSERT_TRUE(session.open());
    // The indicator alone is not enough, as it could be hidden before loading starts; at least one
    // recorded event shows that the page was really requested.
    QTRY_VERIFY(session.window->loadingIndicator()->isHidden() &&
                !session.window->browserController()->responses().isEmpty());
    const QUrl file = server.url("/download?name=attachment%3B%20filename%3Dreport.txt");
    // The bytes are loaded as if they came from /page on the test server, which gives the link the
    // same origin as its page; browsers honour the download attribute only then. The script clicks
    // the link by itself, so no user action is involved.
    session.window->engine()->loadBytes(
        "<html><body><a id=\"a\" download href=\"" + file.toEncoded() +
            "\">report</a><script>document.getElementById('a').click();</script></body></html>",
        "text/html", "utf-8", server.url("/page"));
    QTRY_VERIFY(session.console().contains("The page started a download of " +
                                           file.toString(QUrl::FullyEncoded)));
    EXPECT_FALSE(QFileInfo::exists(QDir::home().filePath("report.txt")));
    session.window->finish();
}

// The request's certificate answers its own server only: another server the session is led to
// that asks for one does not get it.
TEST_F(BrowserSplitControllerTest, TheCertificateIsNotPresentedToAnotherServer)
{
    QTemporaryDir dir;
    const TestCertificates certificates = TestCertificates::make(dir.path());
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    // Both servers use the same settings and would accept the same client certificate. If the
    // second one does not answer, the reason is that the certificate was held back, not that it
    // was refused.
    const TestHttpServer::Tls demanding{certificates.serverCertificate, certificates.serverKey,
                                        certificates.caCertificate};
    TestHttpServer own(demanding);
    TestHttpServer elsewhere(demanding);
    ASSERT_TRUE(own.isRunning() && elsewhere.isRunning());

    Session session(own.url("/echo"), "function exit() { return false; }");
    session.request->properties()->setBool(false, ClientOptions::sslEnabled);
    session.request->setCertUrl(QUrl::fromLocalFile(certificates.clientP12));
    session.request->properties()->setString(certificates.passphrase,
                                             ClientOptions::clientCertificatePassphrase);
    ASSERT_TRUE(session.open());
    BrowserController *browser = session.window->browserController();
    const auto answered = [&](const QUrl &url) {
        for (const BrowserResponse &event : browser->responses()) {
            if (event.type == BrowserResponseType::response && event.location == url)
                return true;
        }
        return false;
    };
    // Shows first that the certificate works with its own server; otherwise the missing answer
    // further down would prove nothing.
    QTRY_VERIFY(answered(own.url("/echo")));
    // Taken after the first answer, so that a later change in the console belongs to the second
    // server.
    const QString before = session.console();

    const QUrl away = elsewhere.url("/echo");
    session.window->engine()->load(away, {});
    // Waits for either outcome, an answer or a new console line. Waiting for the answer alone
    // would run into the time limit in the expected case, and the check below then tells the two
    // apart.
    QTRY_VERIFY(answered(away) || session.console() != before);
    EXPECT_FALSE(answered(away)) << "the certificate was presented to "
                                 << away.toString().toStdString();
    session.window->finish();
}

} // namespace

// The default exit condition logs each response's status and address; with the user information
// in the address, the console, the Log and the session's own lines show no password.
TEST_F(BrowserSplitControllerTest, ThePasswordOfTheAddressIsMaskedWhereverItShows)
{
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.url("/").port());
    struct Case
    {
        const char *name;
        QString userInfo;
        QString shownUserInfo;
        QStringList secrets;
    };
    // The mask has eight characters for hunter2 (seven) and p:w@d (five) alike, so it does not
    // give away the length. The second case looks for the password encoded, decoded and with only
    // its @ encoded, while the user name keeps its encoding. Without a password no mask appears,
    // and there is nothing to search for.
    const QList<Case> cases{
        {"user and password", "bob:hunter2", "bob:********", {"hunter2"}},
        {"percent-encoded", "b%40b:p%3Aw%40d", "b%40b:********", {"p%3Aw", "p:w@d", "w%40d"}},
        {"user only", "bob", "bob", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = "http://" + c.userInfo + "@" + host + "/reply?body=page";
        Session session(QUrl(page), defaultBrowserExitCondition());
        ASSERT_TRUE(session.open());
        const QString shown = "http://" + c.shownUserInfo + "@" + host + "/reply?body=page";
        QTRY_VERIFY2_WITH_TIMEOUT(session.console().contains("200 " + shown),
                                  session.console().toStdString(), waitTimeoutMs);

        // A download the page starts is named in the console.
        const QString download = "/download?name=attachment%3B%20filename%3Dx.txt";
        // The link carries the user information itself, so the download line is a second place
        // where the password could show.
        const QString file = "http://" + c.userInfo + "@" + host + download;
        session.window->engine()->loadBytes("<html><body><a id=\"a\" download href=\"" +
                                                file.toUtf8() +
                                                "\">x</a><script>document.getElementById('a')"
                                                ".click();</script></body></html>",
                                            "text/html", "utf-8", QUrl(page));
        QTRY_VERIFY2_WITH_TIMEOUT(
            session.console().contains("The page started a download of http://" + c.shownUserInfo +
                                       "@" + host + download),
            session.console().toStdString(), waitTimeoutMs);

        // Ending by the button puts the whole log on the Log output, which the checks below read.
        QTest::mouseClick(session.window->exitButton(), Qt::LeftButton);
        ASSERT_EQ(session.results.size(), 1);
        const QString log = output(session.results.first(), PortType::Log);
        EXPECT_TRUE(log.contains("200 " + shown)) << log.toStdString();
        // Each form of the password is looked for in three places: the console, the posted log and
        // the text of each recorded event.
        for (const QString &secret : c.secrets) {
            EXPECT_FALSE(session.console().contains(secret)) << session.console().toStdString();
            EXPECT_FALSE(log.contains(secret)) << log.toStdString();
            for (const BrowserResponse &event : session.window->browserController()->responses())
                EXPECT_FALSE(event.text().contains(secret)) << event.text().toStdString();
        }
    }
}

// A user's exit condition compares the address as the page has it, password included; what it
// logs of that address reaches the console and the log masked.
TEST_F(BrowserSplitControllerTest, TheExitConditionGetsTheWholeAddressAndLogsItMasked)
{
    const QString address =
        QStringLiteral("127.0.0.1:%1/reply?body=page").arg(server.url("/").port());
    const QString page = "http://bob:hunter2@" + address;
    // The script holds the full address, password included, and compares it with the one it is
    // given. Events without status 200 return early, so they neither log nor end the session.
    Session session(QUrl(page), QStringLiteral("var page = \"%1\";\n"
                                               "function exit(method, url, status) {\n"
                                               "    if (status !== 200) return false;\n"
                                               "    console.log(url + ' ' + (url === page));\n"
                                               "    return url === page;\n"
                                               "}")
                                    .arg(page));
    ASSERT_TRUE(session.open());
    // The space after body=page belongs to the logged line, where the script puts it between the
    // address and the result of the comparison.
    QTRY_VERIFY2_WITH_TIMEOUT(session.console().contains(QLatin1String("body=page ")),
                              session.console().toStdString(), waitTimeoutMs);
    // The word true shows that the script received hunter2 unmasked, although the same line prints
    // the address with the mask.
    EXPECT_TRUE(session.console().contains("http://bob:********@" + address + " true"))
        << session.console().toStdString();
    // Ended by the script itself, nobody pressing Exit Now.
    QTRY_COMPARE(session.results.size(), 1);
    EXPECT_TRUE(session.window->isEnded());
    EXPECT_FALSE(session.console().contains(QLatin1String("hunter2")));
    EXPECT_FALSE(session.window->currentLog().contains(QLatin1String("hunter2")));
    // Makes sure that the line did reach the log; otherwise the check above would also pass on an
    // empty one.
    EXPECT_TRUE(session.window->currentLog().contains(QLatin1String("bob:********@")));
}
