/*
 * Drives a BrowserController over a fake web engine and checks what it records, what it hands to
 * its delegate and what it writes to the cookie file. A test sets the request's options, calls
 * load(), then plays the engine by emitting its signals, so the order of events is the test's own
 * and no page is rendered. With cookies being sent, the engine's load waits until
 * completeCookies() is called, and nothing before that call counts as loaded. Engine options and
 * body text are also checked directly through static functions. The tests of the time-out and of
 * methods other than GET do real waiting, so they run the event loop under a deadline.
 */
#include "nodes/live/BrowserController.h"

#include "graph/Project.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "tests/nodes/live/FakeWebEngine.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/CookieJar.h"
#include "transfer/TransferPlan.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace ulvo {
namespace {

using test::FakeWebEngine;
using test::RecordingBrowserDelegate;
using Type = BrowserResponseType;

// One line per event without a trailing newline, so a list of n events holds n - 1 newlines; the
// test of long addresses counts events that way. An empty list gives an empty string.
QString describe(const QList<BrowserResponse> &events)
{
    QStringList lines;
    for (const BrowserResponse &event : events)
        lines.append(event.text());
    return lines.join(QLatin1Char('\n'));
}

// Fixes all but name, value and domain, so cookies built here can differ in nothing else. The path
// is "/" and the last argument is left empty.
Cookie cookie(const QString &name, const QString &value, const QString &domain)
{
    return Cookie(name, false, value, domain, QStringLiteral("/"), false, false, std::nullopt);
}

webview::WebCookie webCookie(const QString &name, const QString &value, const QString &domain)
{
    // The conversion's result is dereferenced at once, so this helper is for cookies that the
    // conversion accepts.
    return *webCookieFromCookie(cookie(name, value, domain));
}

// What the cookie file holds, as "name=value@domain" in file order.
QStringList fileCookies()
{
    QStringList cookies;
    // The jar is read from the file anew on each call, so the result shows what was last saved and
    // not what a session holds in memory. The temporary jar lives as long as the loop because the
    // range is one of its data members.
    for (const Cookie &stored : CookieJar(cookieFilePath()).cookies)
        cookies.append(stored.name + "=" + stored.value + "@" + stored.domain);
    return cookies;
}

// One session over a fake engine, in folders of its own (the cookie file among them).
class Session
{
public:
    explicit Session(const QUrl &url = QUrl(QStringLiteral("http://a.test/")))
        : request(test::makeRequest(url))
    {
        // The controller gets a plain pointer to the delegate; the order of the members below
        // keeps that pointer valid for the controller's whole life.
        controller.setDelegate(&delegate);
    }

    // To be called before load(), as every test here does. Both options are always written, so a
    // test does not lean on their defaults.
    void setCookieOptions(bool send, bool store)
    {
        request->properties()->setBool(send, ClientOptions::sendCookies);
        request->properties()->setBool(store, ClientOptions::storeCookies);
    }
    void load() { controller.loadBrowserRequest(request, project); }

    // The order of these members matters. The folders come first, so they exist before anything
    // that might look up a path and go last; engine and delegate come before the controller that
    // refers to them, and so outlive it.
    test::PrivateFolders folders;
    FakeWebEngine engine;
    RecordingBrowserDelegate delegate;
    BrowserController controller{engine};
    std::shared_ptr<UlvoRequest> request;
    std::shared_ptr<Project> project = std::make_shared<Project>();
};

// Plays a redirect from A to B. The controller's own list gets four events, the delegate three:
// the request that the redirect causes is recorded but not handed on.
TEST(BrowserControllerTest, RedirectRecordsItsEventsAndReportsOnlyTheFirstRequest)
{
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    ASSERT_EQ(session.engine.loads, QList<QUrl>{QUrl("http://a.test/")});

    // The three signals come in the order of a real redirect. No navigationRequested is emitted
    // for B: its request event is made from serverRedirected alone, and that is what the response
    // of B is then matched with.
    emit session.engine.navigationRequested({QUrl("http://a.test/"), "GET", true});
    emit session.engine.serverRedirected(QUrl("http://b.test/"));
    emit session.engine.responseReceived(
        {QUrl("http://b.test/"),
         200,
         {{"Content-Type", "text/html"}, {"X-Twice", "1"}, {"X-Twice", "2"}},
         "text/html",
         true});

    EXPECT_EQ(describe(session.controller.responses()),
              "request - GET: http://a.test/\nredirect - none: http://b.test/\n"
              "request - none: http://b.test/\nresponse - none: http://b.test/");
    EXPECT_EQ(describe(session.delegate.recorded),
              "request - GET: http://a.test/\nredirect - none: http://b.test/\n"
              "response - none: http://b.test/");
    // The signal carries no status, so the event gets the general 300.
    const BrowserResponse &redirect = session.controller.responses().at(1);
    EXPECT_EQ(redirect.statusCode, 300);
    const BrowserResponse &response = session.controller.responses().last();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.mimeType, "text/html");
    // A header field that comes twice is joined into one value in the order received, here "1" and
    // "2" to "1, 2".
    EXPECT_EQ(response.headers.value("X-Twice"), "1, 2");
    EXPECT_EQ(session.delegate.current->text(), response.text());

    // A later request of B with a method gives the next response of B that method.
    session.engine.navigate(QUrl("http://b.test/"), 201, "text/html", "POST");
    EXPECT_EQ(session.controller.responses().last().method, "POST");
    EXPECT_EQ(session.controller.responses().last().statusCode, 201);
}

// The blank page is kept in the controller's list and becomes the delegate's current response, but
// does not appear among the events recorded by the delegate. Its empty method string is turned
// into no method at all.
TEST(BrowserControllerTest, AboutBlankIsCurrentButNotReported)
{
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    emit session.engine.navigationRequested({QUrl("about:blank"), QString(), true});
    ASSERT_EQ(session.controller.responses().size(), 1);
    EXPECT_EQ(session.delegate.current->location, QUrl("about:blank"));
    EXPECT_FALSE(session.delegate.current->method);
    EXPECT_TRUE(session.delegate.recorded.isEmpty());
}

// The static bodyText() is checked first on its own, then the same conversion through a session,
// where a page text becomes a body event.
TEST(BrowserControllerTest, BodyTextByMimeType)
{
    struct Case
    {
        const char *mimeType;
        QString markup;
        QString body;
    };
    // The value of "d" is itself a character reference, which shows that references are decoded
    // exactly once: "&amp;amp;" in the markup has to give "&amp;", and a second pass would wrongly
    // give "&".
    const QString json = R"({"a":"<b> & c","d":"&amp;"})";
    const QString jsonMarkup =
        R"(<html><head></head><body><pre style="word-wrap: break-word">{"a":"&lt;b&gt; &amp; c","d":"&amp;amp;"}</pre></body></html>)";
    const QString html = "<html><body><pre>x &amp; y</pre></body></html>";
    // The MIME type is compared without regard to case. For JSON and plain text the content of the
    // pre element is taken and its references decoded: "&#65;" gives "A" and "&nbsp;" gives
    // U+00A0, while the unknown "&bogus;" and a bare "&" stay as they are. Plain text without a
    // pre element gives the markup unchanged.
    const Case cases[] = {
        {"application/json", jsonMarkup, json},
        {"Application/JSON", jsonMarkup, json},
        {"text/plain",
         "<html><body><pre>line 1\nline&nbsp;2 &#x263A; &#65; &bogus; &</pre></body></html>",
         QString("line 1\nline") + QChar(0xA0) + "2 \u263A A &bogus; &"},
        // Markup stays as it is, references and all.
        {"text/html", html, html},
        {"text/plain", "<html><body>no pre</body></html>", "<html><body>no pre</body></html>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserController::bodyText(c.markup, c.mimeType), c.body) << c.mimeType;

    // A body event takes the matched response's fields and the frame's page text.
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    // The status 203 is an unusual one on purpose: finding it again in the body event shows that
    // the event took it from this response and not from a default.
    session.engine.navigate(QUrl("http://a.test/data"), 203, "application/json");
    emit session.engine.pageTextPosted(QUrl("http://a.test/data"), jsonMarkup);
    const BrowserResponse body = session.controller.responses().last();
    EXPECT_EQ(body.type, Type::body);
    EXPECT_EQ(body.body, json);
    EXPECT_EQ(body.statusCode, 203);
    EXPECT_EQ(body.method, "GET");
    EXPECT_EQ(body.mimeType, "application/json");
    EXPECT_EQ(body.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(session.delegate.recorded.last().type, Type::body);
}

// An event has to find its partner by address: a response needs an earlier request, a page text an
// earlier response with a MIME type. Whatever finds none is dropped without a trace in the list.
TEST(BrowserControllerTest, UnmatchedEventsRecordNothing)
{
    Session session;
    session.setCookieOptions(true, true);
    session.load();
    // Sending is on, so the load is held back until the engine has confirmed its cookies; without
    // this call the session would still be waiting.
    session.engine.completeCookies();

    // A response without a request, its page text, a response that is not HTTP, a page of a
    // response without a MIME type, and a navigation without an address.
    emit session.engine.responseReceived({QUrl("http://a.test/x"), 200, {}, "text/html", true});
    emit session.engine.pageTextPosted(QUrl("http://a.test/x"), "<html></html>");
    emit session.engine.navigationRequested({QUrl("http://a.test/y"), "GET", true});
    // Status 0 marks an answer that is not HTTP. The request for "/y" therefore stays in the list
    // without a response.
    emit session.engine.responseReceived({QUrl("http://a.test/y"), 0, {}, "text/html", true});
    emit session.engine.navigationRequested({QUrl("http://a.test/z"), "GET", true});
    emit session.engine.responseReceived({QUrl("http://a.test/z"), 200, {}, QString(), true});
    emit session.engine.pageTextPosted(QUrl("http://a.test/z"), "<html></html>");
    emit session.engine.navigationRequested({QUrl(), "GET", true});

    EXPECT_EQ(describe(session.controller.responses()),
              "request - GET: http://a.test/y\nrequest - GET: http://a.test/z\n"
              "response - GET: http://a.test/z");
    // Of the three responses only that of "/z" is accepted, and only an accepted one makes the
    // controller ask for the engine's cookies, hence one listing.
    EXPECT_EQ(session.engine.listRequests, 1);
}

// The engine's user agent comes from the request's headers, else from the one that transfers use.
TEST(BrowserControllerTest, UserAgentFromTheFirstUserAgentHeader)
{
    struct Case
    {
        QList<Header> headers;
        QString userAgent;
    };
    // The header name is matched after trimming and without regard to case, so " USER-agent\n"
    // counts, even with its third field false. The first match wins over the later one and its
    // value is passed on untouched, trailing space included. A longer name such as "User-Agent-X"
    // is no match.
    const Case cases[] = {
        {{}, transferUserAgent()},
        {{{"Accept", "x"}, {" USER-agent\n", "Probe/1 ", false}, {"User-Agent", "Later"}},
         "Probe/1 "},
        {{{"User-Agent-X", "no"}}, transferUserAgent()},
    };
    for (const Case &c : cases) {
        Session session;
        session.setCookieOptions(false, false);
        session.request->setHeaders(c.headers);
        session.load();
        EXPECT_EQ(session.engine.userAgent, c.userAgent);
    }
    EXPECT_TRUE(transferUserAgent().startsWith("Ulvo/"));
}

// Runs the four combinations of the two options. Storing has an effect only together with sending:
// with store alone the jar is neither fed to the engine nor written.
TEST(BrowserControllerTest, CookieOptions)
{
    struct Case
    {
        bool send;
        bool store;
        // The jar's cookies reach the engine before the load; what the engine received is kept
        // and written back.
        bool fed;
        bool stored;
    };
    for (const Case c : {Case{false, false, false, false}, Case{false, true, false, false},
                         Case{true, false, true, false}, Case{true, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "send " << c.send << " store " << c.store);
        Session session;
        CookieJar jar(cookieFilePath());
        jar.cookies = {cookie("kept", "1", "a.test")};
        // The jar must be on disk before load(), which is when its cookies are handed to the
        // engine. Each case has a session with folders of its own, so the file starts afresh.
        ASSERT_TRUE(jar.save(false));
        session.setCookieOptions(c.send, c.store);
        session.load();
        if (c.fed) {
            // The load waits for the store.
            EXPECT_TRUE(session.engine.loads.isEmpty());
            ASSERT_EQ(session.engine.store.size(), 1);
            EXPECT_EQ(session.engine.store.first().name, "kept");
            session.engine.completeCookies();
        } else {
            EXPECT_TRUE(session.engine.store.isEmpty());
        }
        // One load in every case, whether it started at once or only after the cookies were
        // confirmed.
        EXPECT_EQ(session.engine.loads.size(), 1);

        session.engine.navigate(QUrl("http://a.test/"));
        // Asking for the list depends on the store option alone, so it happens with sending off as
        // well; the answer is then ignored, as the checks below show.
        EXPECT_EQ(session.engine.listRequests, c.store ? 1 : 0);
        emit session.engine.cookiesListed(
            {webCookie("kept", "1", "a.test"), webCookie("got", "2", "a.test")});
        // Received cookies travel on responses that come after the list, so a second navigation is
        // needed to see them.
        session.engine.navigate(QUrl("http://a.test/next"));
        const QList<Cookie> carried = session.controller.responses().last().cookies;
        if (c.stored) {
            EXPECT_EQ(fileCookies(), (QStringList{"kept=1@a.test", "got=2@a.test"}));
            // "kept" came back from the engine just as the jar held it and so is not counted as
            // received; "got" is the one new cookie.
            ASSERT_EQ(carried.size(), 1);
            EXPECT_EQ(carried.first().name, "got");
        } else {
            EXPECT_EQ(fileCookies(), QStringList{"kept=1@a.test"});
            EXPECT_TRUE(carried.isEmpty());
            EXPECT_TRUE(session.controller.receivedCookies().isEmpty());
        }
    }
}

// Follows two cookie lists through both places they go to: the session's own list, which has one
// cookie per name, and the file, which has one per name and domain.
TEST(BrowserControllerTest, ReceivedCookiesAgainstTheJar)
{
    Session session;
    {
        CookieJar jar(cookieFilePath());
        jar.cookies = {cookie("old", "1", "a.test"), cookie("seen", "1", "a.test")};
        ASSERT_TRUE(jar.save(false));
    }
    session.setCookieOptions(true, true);
    session.load();
    session.engine.completeCookies();
    // The response makes the controller ask for the engine's cookies; the lists emitted below are
    // the answers.
    session.engine.navigate(QUrl("http://a.test/"));

    // A transfer writes the file meanwhile: its cookie stays when the session saves.
    {
        // This jar is read and saved while the session is already running, so the session cannot
        // know "curl" from its start. It survives only if saving merges into the file as it is at
        // that time.
        CookieJar other(cookieFilePath());
        other.merge({cookie("curl", "c", "c.test")});
        ASSERT_TRUE(other.save(false));
    }
    // Same name on two domains: the session keeps the later one, the file both. A cookie the jar
    // held with a new value updates the file, and enters the session's list only when one of
    // its name came earlier in this session.
    emit session.engine.cookiesListed({webCookie("sid", "a", "a.test"),
                                       webCookie("sid", "b", "b.test"),
                                       webCookie("old", "2", "a.test")});
    QMap<QString, QString> received;
    for (const Cookie &c : session.controller.receivedCookies())
        received.insert(c.name, c.value + "@" + c.domain);
    // "sid" of b.test came after that of a.test and replaced it. "old" is missing although its
    // value changed, because the jar held it and no cookie of that name had come before.
    EXPECT_EQ(received, (QMap<QString, QString>{{"sid", "b@b.test"}}));

    emit session.engine.cookiesListed(
        {webCookie("sid", "c", "a.test"), webCookie("seen", "2", "a.test")});
    // Cleared so that a name that left the session's list would not linger from the first
    // comparison.
    received.clear();
    for (const Cookie &c : session.controller.receivedCookies())
        received.insert(c.name, c.value + "@" + c.domain);
    // "sid" of a.test was in the jar by then (stored by the first list), but its name had come.
    EXPECT_EQ(received, (QMap<QString, QString>{{"sid", "c@a.test"}}));

    // A cookie that is updated moves to the end. From old, seen, curl the first list makes seen,
    // curl, sid@a, sid@b, old=2; the second then takes out sid@a and seen and appends their new
    // values, which gives the order expected here.
    EXPECT_EQ(fileCookies(), (QStringList{"curl=c@c.test", "sid=b@b.test", "old=2@a.test",
                                          "sid=c@a.test", "seen=2@a.test"}));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(cookieFilePath()).constData(), &st), 0);
    // The mask leaves the permission bits without the file type. Cookies can hold logins, so the
    // file must be readable and writable by its owner alone, also after it was saved several
    // times.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each case answers one challenge and compares three things: the answer given, the bytes offered
// and the line shown in the console.
TEST(BrowserControllerTest, ChallengesAreAnsweredFromTheRequestsCertificate)
{
    QTemporaryDir dir;
    const auto made = test::TestCertificates::make(dir.path());
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    // A PEM file whose extension is in capitals is still PEM.
    const QString upperPem = dir.filePath("CLIENT.PEM");
    ASSERT_TRUE(QFile::copy(made.clientPem, upperPem));
    QFile p12(made.clientP12);
    ASSERT_TRUE(p12.open(QIODevice::ReadOnly));
    // Read up front to tell a .p12 passed on byte for byte from a PKCS#12 packed out of PEM.
    const QByteArray p12Bytes = p12.readAll();
    using Kind = webview::WebAuthChallenge::Kind;

    struct Case
    {
        const char *what;
        Kind kind;
        // Without a value the request gets no certificate address at all, which differs from
        // naming a file that does not exist: the first is answered quietly, the second with a
        // message.
        std::optional<QString> certificate;
        QString passphrase;
        // Decides between "cancel" and "default" for challenges that the certificate cannot
        // answer. A certificate that fails to load is cancelled even when this is off.
        bool cancelUnsupported;
        QString answer;
        // The console's line starts so; empty: nothing shown.
        QString failure;
    };
    // A login by HTTP authentication is not answered with the certificate even if the request has
    // one that would load; its answer follows the setting alone. The two wrong passphrases have
    // different messages because the .p12 and the PEM file are opened in different ways.
    const Case cases[] = {
        {"p12 as it is", Kind::ClientCertificate, made.clientP12, made.passphrase, false,
         "certificate", ""},
        {"PEM packed", Kind::ClientCertificate, upperPem, made.passphrase, false, "certificate",
         ""},
        {"wrong p12 passphrase", Kind::ClientCertificate, made.clientP12, "wrong", false, "cancel",
         "Could not load certificate: wrong passphrase"},
        {"wrong PEM passphrase", Kind::ClientCertificate, made.clientPem, "wrong", false, "cancel",
         "Could not load certificate: Wrong passphrase for the private key"},
        {"unreadable", Kind::ClientCertificate, dir.filePath("missing.p12"), made.passphrase, false,
         "cancel", "Could not load certificate: "},
        {"no certificate", Kind::ClientCertificate, std::nullopt, "", false, "default", ""},
        {"no certificate, cancelling", Kind::ClientCertificate, std::nullopt, "", true, "cancel",
         ""},
        {"HTTP login", Kind::HttpAuthentication, made.clientP12, made.passphrase, false, "default",
         ""},
        {"HTTP login, cancelling", Kind::HttpAuthentication, made.clientP12, made.passphrase, true,
         "cancel", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session session(QUrl("https://127.0.0.1/login"));
        // The setting is written in every case, false included, so that no case inherits the value
        // of the one before.
        QSettings().setValue(BrowserController::cancelUnsupportedChallengesKey,
                             c.cancelUnsupported);
        session.setCookieOptions(false, false);
        if (c.certificate)
            session.request->setCertUrl(QUrl::fromLocalFile(*c.certificate));
        session.request->properties()->setString(c.passphrase,
                                                 ClientOptions::clientCertificatePassphrase);
        session.load();
        // Host and port are left at the fake's defaults. They have to agree with the session's
        // address for the certificate to be offered at all, as the next test shows.
        test::FakeChallenge challenge(c.kind);
        // Set to the right passphrase whatever the case uses, so a wrong one in the request is not
        // hidden by the fake.
        challenge.acceptedPassphrase = made.passphrase.toUtf8();
        emit session.engine.authenticationRequested(&challenge);
        EXPECT_EQ(challenge.answer, c.answer);
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(session.delegate.failures.isEmpty());
        } else {
            // The size is asserted first because first() on an empty list is not allowed.
            ASSERT_EQ(session.delegate.failures.size(), 1);
            EXPECT_TRUE(session.delegate.failures.first().startsWith(c.failure))
                << session.delegate.failures.first().toStdString();
        }
        // A .p12 is offered as it is; a PEM file as PKCS#12 made from it.
        if (c.answer == "certificate" && c.certificate == made.clientP12) {
            EXPECT_EQ(challenge.offered, p12Bytes);
        }
        if (c.answer == "certificate" && c.certificate == upperPem) {
            EXPECT_FALSE(challenge.offered.isEmpty());
            EXPECT_NE(challenge.offered, p12Bytes);
        }
    }
    // The setting would outlast this test otherwise and change how challenges are answered in
    // later ones.
    QSettings().remove(BrowserController::cancelUnsupportedChallengesKey);
}

// The certificate is presented to the request's own server only: a page may lead the session
// to other hosts (or other ports of the same one), which get what a request without a
// certificate gets.
TEST(BrowserControllerTest, TheCertificateGoesOnlyToTheRequestsOwnHostAndPort)
{
    QTemporaryDir dir;
    const auto made = test::TestCertificates::make(dir.path());
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    using Kind = webview::WebAuthChallenge::Kind;
    const struct
    {
        const char *what;
        QString url;
        QString host;
        int port;
        QString answer;
    } cases[] = {
        {"own host, default port", "https://api.a.test/login", "api.a.test", 443, "certificate"},
        {"own host in other capitals", "https://API.a.test:8443/", "api.a.test", 8443,
         "certificate"},
        {"another host", "https://api.a.test/login", "tracker.b.test", 443, "default"},
        {"a host under it", "https://a.test/login", "evil.a.test", 443, "default"},
        {"another port", "https://api.a.test/login", "api.a.test", 8443, "default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Session session{QUrl(c.url)};
        session.setCookieOptions(false, false);
        session.request->setCertUrl(QUrl::fromLocalFile(made.clientP12));
        session.request->properties()->setString(made.passphrase,
                                                 ClientOptions::clientCertificatePassphrase);
        session.load();
        test::FakeChallenge challenge(Kind::ClientCertificate, c.host, c.port);
        // The passphrase is right in every case, so a refusal can only come from host or port.
        challenge.acceptedPassphrase = made.passphrase.toUtf8();
        emit session.engine.authenticationRequested(&challenge);
        EXPECT_EQ(challenge.answer, c.answer);
        if (c.answer != "certificate") {
            // The answer alone would not show that the certificate had been handed over before
            // another answer was given.
            EXPECT_TRUE(challenge.offered.isEmpty()) << "the certificate was offered";
        }
    }
}

// A page that reloads itself for ever (a meta refresh) must not grow the session: only the latest
// page text is kept, earlier body events keep their metadata, and the oldest events go.
TEST(BrowserControllerTest, ASelfReloadingPageKeepsOnlyItsLatestBody)
{
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    const QUrl url("http://a.test/refresh");
    // Each turn records a request, a response and a body. The 50 turns beyond a third of the bound
    // add about 150 events more than fit, so the oldest must have been dropped by the end.
    const qsizetype loads = BrowserController::maxRecordedEvents / 3 + 50;
    for (qsizetype i = 0; i < loads; ++i) {
        session.engine.navigate(url);
        emit session.engine.pageTextPosted(url, QStringLiteral("<html>load %1</html>").arg(i));
    }
    // A reference and not a copy: the checks after the second loop read the same list as it has
    // become by then.
    const QList<BrowserResponse> &events = session.controller.responses();
    EXPECT_EQ(events.size(), BrowserController::maxRecordedEvents);
    // Exactly one event still has its text. The others keep their type, address and status, but
    // the text, which is the large part, is gone.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const BrowserResponse &event) { return event.body.has_value(); }),
              1);
    EXPECT_EQ(events.last().body, QStringLiteral("<html>load %1</html>").arg(loads - 1));
    // The earlier page loads are still there, as what happened.
    const auto bodies = std::count_if(events.begin(), events.end(),
                                      [](const auto &event) { return event.type == Type::body; });
    // Every third event is a body, so any run of kept events has at least the bound divided by
    // three of them, rounded down. With a bound of 10 that would be 3, and the check would ask for
    // more than 1.
    EXPECT_GT(bodies, BrowserController::maxRecordedEvents / 3 - 2);
    // The delegate was handed each body as it came.
    EXPECT_EQ(session.delegate.recorded.last().body, events.last().body);

    // Frames that keep loading after the last page text push older events out, never that one.
    for (qsizetype i = 0; i < BrowserController::maxRecordedEvents; ++i)
        session.engine.navigate(QUrl(QStringLiteral("http://ads.test/%1").arg(i)));
    EXPECT_EQ(events.size(), BrowserController::maxRecordedEvents);
    EXPECT_EQ(events.first().type, Type::body);
    EXPECT_EQ(events.first().body, QStringLiteral("<html>load %1</html>").arg(loads - 1));
}

// A text can be shortened in two places: by the engine, which then reports the full length, or by
// the controller, which counts for itself. In both cases the event and the console give the full
// length.
TEST(BrowserControllerTest, ALongPageTextIsCutAndSaysSo)
{
    const qsizetype max = BrowserController::maxBodyLength;
    const struct
    {
        const char *what;
        const char *mimeType;
        QString markup;
        // What the engine says the whole text measured; -1 when it says nothing about it.
        qint64 fullLength;
        qsizetype kept;
        // The length expected in the event and in the message; 0 stands for a text kept whole,
        // with neither.
        qint64 reported;
    } cases[] = {
        // The engine cut it: the pre element is still open where the markup ends.
        {"cut by the engine", "text/plain", "<html><body><pre>" + QString(1000, 'x'), 5000000, 1000,
         5000000},
        // An engine that hands over more than the bound: cut here.
        {"too long", "text/html", QString(max + 10, 'y'), -1, max, max + 10},
        {"whole", "text/plain", "<html><body><pre>" + QString(10, 'z') + "</pre></body></html>", -1,
         10, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        session.setCookieOptions(false, false);
        session.load();
        const QUrl url("http://a.test/big");
        session.engine.navigate(url, 200, c.mimeType);
        emit session.engine.pageTextPosted(url, c.markup, c.fullLength);
        // A copy, so it stays valid whatever happens to the controller's list.
        const BrowserResponse body = session.controller.responses().last();
        ASSERT_EQ(body.type, Type::body);
        EXPECT_EQ(body.body->size(), c.kept);
        // A pre element that was never closed must still be stripped of its opening tags: the 1000
        // characters kept in the first case are the text alone, without the markup before it.
        EXPECT_FALSE(body.body->contains('<'));
        if (c.reported == 0) {
            EXPECT_FALSE(body.fullBodyLength);
            EXPECT_TRUE(session.delegate.failures.isEmpty());
        } else {
            EXPECT_EQ(body.fullBodyLength, c.reported);
            ASSERT_EQ(session.delegate.failures.size(), 1);
            // %L1 writes the number with the digit grouping of the default locale, so the expected
            // text is built in the same way instead of being spelled out.
            EXPECT_EQ(session.delegate.failures.first(),
                      QStringLiteral("The page text of http://a.test/big is %L1 characters long: "
                                     "only its first %L2 are kept.")
                          .arg(c.reported)
                          .arg(c.kept));
        }
    }
}

// The download leaves a line in the console that names its address, and no event in the list.
TEST(BrowserControllerTest, ACancelledDownloadIsNamedInTheConsole)
{
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    emit session.engine.downloadCancelled(QUrl("http://a.test/file.bin"));
    EXPECT_EQ(session.delegate.failures,
              QStringList{"The page started a download of http://a.test/file.bin; it was "
                          "cancelled: pages may not save files."});
    EXPECT_TRUE(session.controller.responses().isEmpty());
}

// engineOptions() needs no session: it is given a request and a set of settings, and returns the
// options an engine would start with.
TEST(BrowserControllerTest, TheEngineTakesTheProxyOfTheSettings)
{
    const struct
    {
        const char *what;
        bool enabled;
        QString http;
        QString https;
        QString noProxy;
        // With the proxy off everything is empty, whatever addresses are filled in. An empty https
        // proxy is not filled from the http one. The exception "*" clears both proxies but is
        // itself kept.
        webview::WebProxy expected;
    } cases[] = {
        {"off", false, "proxy.test:3128", "proxy.test:3129", "", {}},
        {"both, with exceptions",
         true,
         "proxy.test:3128",
         "http://secure.test:3129",
         " .corp.test, 10.0.0.0/8 ,,",
         {"proxy.test:3128", "http://secure.test:3129", {".corp.test", "10.0.0.0/8"}}},
        {"http only", true, "proxy.test:3128", "", "", {"proxy.test:3128", "", {}}},
        {"every host excepted", true, "proxy.test:3128", "proxy.test:3129", "*", {"", "", {"*"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OptionHolder settings;
        settings.setBool(c.enabled, globaloptions::kProxyEnabled);
        settings.setString(c.http, globaloptions::kHttpProxy);
        settings.setString(c.https, globaloptions::kHttpsProxy);
        settings.setString(c.noProxy, globaloptions::kNoProxy);
        const auto request = test::makeRequest(QUrl("https://a.test/"));
        const webview::WebEngineOptions options =
            BrowserController::engineOptions(request.get(), settings);
        EXPECT_EQ(options.proxy.http, c.expected.http);
        EXPECT_EQ(options.proxy.https, c.expected.https);
        EXPECT_EQ(options.proxy.exceptions, c.expected.exceptions);
        EXPECT_EQ(options.pageTextLimit, BrowserController::maxBodyLength);
        // The request has no header of its own for this, so the user agent falls back to that of
        // the transfers.
        EXPECT_EQ(options.userAgent, transferUserAgent());
    }
}

// A failed load produces a line in the console and ends the loading state, but is not recorded as
// a response.
TEST(BrowserControllerTest, FailedNavigationGoesToTheConsole)
{
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    // The list holds each change of the loading state in turn, so it also shows that no change was
    // reported twice.
    EXPECT_EQ(session.delegate.loading, QList<bool>{true});
    emit session.engine.loadFailed(QUrl("http://a.test/"), "Could not connect");
    EXPECT_EQ(session.delegate.failures, QStringList{"Could not connect"});
    EXPECT_EQ(session.delegate.loading, (QList<bool>{true, false}));
    EXPECT_TRUE(session.controller.responses().isEmpty());

    // Once stopped, nothing the engine still says is recorded.
    session.controller.stop();
    EXPECT_EQ(session.engine.stops, 1);
    // Would record a request and a response in a running session, as in the other tests; after
    // stop() the same signals must leave the list empty.
    session.engine.navigate(QUrl("http://a.test/"));
    EXPECT_TRUE(session.controller.responses().isEmpty());
}

TEST(BrowserControllerTest, ANativeLoadWithoutAResponseTimesOut)
{
    // Both start together with the same time-out; only the one never answered fails. The answered
    // one's timer would have fired first, so the other's failure proves it was stopped.
    Session answered;
    Session silent;
    // The time-out has to be set before load(), which starts the timer.
    for (Session *session : {&answered, &silent}) {
        session->setCookieOptions(false, false);
        session->request->properties()->setString("1", ClientOptions::timeout);
        session->load();
    }
    // The response ends the wait of this session only; the other one hears nothing from its
    // engine.
    answered.engine.navigate(QUrl("http://a.test/"));
    // A limit of 30 seconds on the test itself, so that a time-out that never comes makes the
    // checks fail instead of hanging the run.
    QDeadlineTimer deadline(30000);
    // The timers fire only while events are processed, so the loop has to keep the event loop
    // turning.
    while (silent.delegate.failures.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(silent.delegate.failures, QStringList{"Timeout was reached"});
    EXPECT_EQ(silent.delegate.loading, (QList<bool>{true, false}));
    // A time-out also tells the engine to stop, and the session that was answered must not do so.
    EXPECT_EQ(silent.engine.stops, 1);
    EXPECT_TRUE(answered.delegate.failures.isEmpty());
    EXPECT_EQ(answered.engine.stops, 0);

    // The engine's report of the load it was told to stop is not a second failure.
    emit silent.engine.loadFailed(QUrl("http://a.test/"), "Load request cancelled");
    EXPECT_EQ(silent.delegate.failures.size(), 1);
    // A later failure of the user's own navigation is reported.
    emit silent.engine.loadStarted();
    emit silent.engine.loadFailed(QUrl("http://a.test/b"), "Could not connect");
    EXPECT_EQ(silent.delegate.failures.size(), 2);
}

// A request whose method is not GET is first sent by the transfer code. The engine then gets the
// final answer as bytes, together with the address they came from.
TEST(BrowserControllerTest, PostGoesThroughTheTransferEngineFirst)
{
    test::TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    // Decoded, the server is asked for a 303 to "/echo?after=1" with the cookie "sid=login;
    // Path=/". The inner "?", "=", ";" and "/" are escaped so that they stay part of the
    // parameters' values.
    const QUrl start =
        server.url("/redirect?code=303&to=/echo%3Fafter%3D1&cookie=sid%3Dlogin%3B%20Path%3D%2F");
    Session session(start);
    session.setCookieOptions(false, false);
    session.request->setMethod(QvHttpMethod::Post);
    session.load();
    // The engine is not asked to load the address itself, as that would send the request a second
    // time.
    EXPECT_TRUE(session.engine.loads.isEmpty());

    // The hop's answer arrives on the main thread; its cookie must be set before the bytes load.
    QDeadlineTimer deadline(30000);
    // Stops at a failure as well, so that an error shows at once and with its text instead of
    // after the full deadline.
    while (session.engine.pendingAdds.isEmpty() && session.delegate.failures.isEmpty() &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(session.delegate.failures.isEmpty())
        << session.delegate.failures.join("; ").toStdString();
    ASSERT_EQ(session.engine.pendingAdds.size(), 1);
    // The cookie from the redirect reaches the engine although both cookie options are off for
    // this session.
    ASSERT_EQ(session.engine.store.size(), 1);
    EXPECT_EQ(session.engine.store.first().name, "sid");
    EXPECT_EQ(session.engine.store.first().value, "login");
    EXPECT_EQ(session.engine.store.first().domain, "127.0.0.1");
    // The cookie has been handed over but not yet confirmed, so the page must still be waiting;
    // completeCookies() is what lets it go.
    EXPECT_TRUE(session.engine.bytesLoads.isEmpty());
    session.engine.completeCookies();
    ASSERT_EQ(session.engine.bytesLoads.size(), 1);

    const QUrl after = server.url("/echo?after=1");
    const FakeWebEngine::BytesLoad &load = session.engine.bytesLoads.first();
    // The base is the address after the redirect and not the one requested, so that relative links
    // in the page resolve against where it really came from.
    EXPECT_EQ(load.baseUrl, after);
    EXPECT_EQ(load.mimeType, "application/json");
    const QJsonObject echo = QJsonDocument::fromJson(load.bytes).object();
    // A 303 turns the POST into a GET for the next address, which the echo confirms.
    EXPECT_EQ(echo.value("method").toString(), "GET");

    const QString a = start.toString(QUrl::FullyEncoded);
    const QString b = after.toString(QUrl::FullyEncoded);
    // The same four events as for a redirect in the engine itself, so the list does not depend on
    // which of the two followed it.
    EXPECT_EQ(describe(session.controller.responses()),
              "request - POST: " + a + "\nredirect - none: " + b + "\nrequest - none: " + b +
                  "\nresponse - none: " + b);
    EXPECT_EQ(session.controller.responses().last().statusCode, 200);
    EXPECT_EQ(session.controller.responses().last().mimeType, "application/json");

    // Showing the bytes is a navigation of the engine's that sends nothing: not recorded. The
    // page shown from them is matched to the hop's response.
    emit session.engine.navigationRequested({after, "GET", true});
    emit session.engine.pageTextPosted(after, "<html><body><pre>{}</pre></body></html>");
    // The four events above and the body. The navigation that shows the bytes is skipped, but only
    // once: the same signal sent again below is recorded as the sixth event.
    ASSERT_EQ(session.controller.responses().size(), 5);
    EXPECT_EQ(session.controller.responses().last().body, "{}");
    // A later navigation there is the user's, and recorded.
    emit session.engine.navigationRequested({after, "GET", true});
    EXPECT_EQ(session.controller.responses().size(), 6);
}

// The threads of this process.
qsizetype threadCount()
{
    // On Linux this folder has one subfolder for each thread of the process, so their number is
    // the number of threads.
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// The transfer fails because nothing is expected to listen on port 1 of this machine. The request
// stays in the list, since it was made, but no bytes reach the engine.
TEST(BrowserControllerTest, FailedFirstHopGoesToTheConsole)
{
    Session session(QUrl("http://127.0.0.1:1/"));
    session.setCookieOptions(false, false);
    session.request->setMethod(QvHttpMethod::Put);
    // Counted before load(), which starts the thread for the first hop; the loop at the end waits
    // for the count to come back to this.
    const qsizetype threadsBefore = threadCount();
    session.load();
    QDeadlineTimer deadline(30000);
    while (session.delegate.failures.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(session.delegate.failures.size(), 1);
    EXPECT_EQ(session.delegate.loading, (QList<bool>{true, false}));
    EXPECT_EQ(describe(session.controller.responses()), "request - PUT: http://127.0.0.1:1/");
    EXPECT_TRUE(session.engine.bytesLoads.isEmpty());
    // The first hop's thread reports before it ends. Ending the process first would leave that
    // thread's OpenSSL state for the leak checker to find.
    QDeadlineTimer ended(10000);
    // Waits at most 10 seconds, and running out of time is not counted as a failure of the test.
    while (threadCount() > threadsBefore && !ended.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An address of `length` encoded characters: "http://a.test/?q=aaa…" ending in `last`, with a
// "%20" at `at` when that is not negative.
QUrl longAddress(qsizetype length, qsizetype at = -1, const QString &last = QStringLiteral("a"))
{
    // Deliberately too long, then cut to the exact length. The escape takes the place of three
    // characters and `last` that of one, so the length stays right as long as `last` is a single
    // character and the escape lies within the text.
    QString text = QStringLiteral("http://a.test/?q=") + QString(length, 'a');
    text.truncate(length);
    if (at >= 0)
        text.replace(at, 3, QStringLiteral("%20"));
    text.replace(length - 1, 1, last);
    // Strict parsing takes the text as it stands, without the corrections of the tolerant mode, so
    // the length counted here is also that of the encoded address.
    return QUrl(text, QUrl::StrictMode);
}

// A page may open addresses of any length, over and over: each event keeps at most the beginning
// of its address, says how long the whole was, and is still matched by the whole one.
TEST(BrowserControllerTest, LongAddressesKeepTheirBeginningAndStillMatch)
{
    const qsizetype max = BrowserController::maxLocationLength;
    const struct
    {
        const char *what;
        QUrl url;
        // The characters expected to be left. A cut at the bound moves back to the start of an
        // escape it would split: one that begins at max - 2 would leave "%2", so max - 2
        // characters are kept. One that begins at max - 3 ends just inside and stays. The ordinary
        // address counts 23 with its fragment.
        qsizetype kept;
    } cases[] = {
        {"ordinary", QUrl("http://a.test/p?q=1#top"), 23},
        {"at the bound", longAddress(max), max},
        {"one beyond", longAddress(max + 1), max},
        {"half a megabyte", longAddress(512 * 1024), max},
        // An escape is kept whole or not at all.
        {"escape across the bound", longAddress(max + 10, max - 2), max - 2},
        {"escape ending one beyond", longAddress(max + 10, max - 1), max - 1},
        {"escape ending at the bound", longAddress(max + 10, max - 3), max},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        session.setCookieOptions(false, false);
        session.load();
        const QString whole = c.url.toString(QUrl::FullyEncoded);
        // Status and method differ from the usual 200 and GET, so finding them in the later events
        // proves that these were matched and not filled with defaults.
        session.engine.navigate(c.url, 201, "text/html", "PUT");
        emit session.engine.pageTextPosted(c.url, "<html>page</html>");
        const QList<BrowserResponse> &events = session.controller.responses();
        // Two newlines mean three events: request, response and body.
        ASSERT_EQ(describe(events).count(QLatin1Char('\n')), 2)
            << describe(events).left(300).toStdString();
        for (const BrowserResponse &event : events) {
            const QString kept = event.location.toString(QUrl::FullyEncoded);
            EXPECT_EQ(kept.size(), c.kept);
            EXPECT_TRUE(whole.startsWith(kept));
            // The full length is set only where something was cut off; without a value the address
            // is whole.
            EXPECT_EQ(event.fullLocationLength,
                      whole.size() > c.kept ? std::optional<qint64>(whole.size()) : std::nullopt);
            // Matched: the method of the request, the status of the response.
            EXPECT_EQ(event.method, "PUT");
        }
        EXPECT_EQ(events.last().type, Type::body);
        EXPECT_EQ(events.last().statusCode, 201);
        // What the session window was handed is what was kept.
        ASSERT_EQ(session.delegate.recorded.size(), 3);
        EXPECT_TRUE(session.delegate.recorded.last().location == events.last().location);
        if (whole.size() > c.kept) {
            // All three events have the same long address, but the console mentions it once. The
            // message itself quotes only the first 200 characters.
            ASSERT_EQ(session.delegate.failures.size(), 1);
            EXPECT_EQ(session.delegate.failures.first(),
                      QStringLiteral("The address %1… is %L2 characters long: only its first %L3 "
                                     "are kept.")
                          .arg(whole.left(200))
                          .arg(whole.size())
                          .arg(c.kept));
        } else {
            EXPECT_TRUE(session.delegate.failures.isEmpty());
        }
    }

    // Two addresses alike in their kept beginning and their length are still told apart.
    Session session;
    session.setCookieOptions(false, false);
    session.load();
    // Both are twice the bound and differ in their last character alone, well past the part that
    // is kept. Telling them apart therefore needs more than the events in the list can show.
    const QUrl first = longAddress(max * 2, -1, "1");
    const QUrl second = longAddress(max * 2, -1, "2");
    emit session.engine.navigationRequested({first, "GET", true});
    emit session.engine.navigationRequested({second, "POST", true});
    emit session.engine.responseReceived({first, 200, {}, "text/html", true});
    // The response of the first address gets GET although the POST to the other was requested
    // later; matching by the kept beginning would have given POST.
    EXPECT_EQ(session.controller.responses().last().method, "GET");
    // A redirect's address is kept as the request's is.
    emit session.engine.serverRedirected(second);
    // Skips the two requests and the response; what remains is the redirect and the request it
    // causes.
    for (const BrowserResponse &event : session.controller.responses().mid(3)) {
        EXPECT_EQ(event.location.toString(QUrl::FullyEncoded).size(), max);
        EXPECT_EQ(event.fullLocationLength, max * 2);
    }
    emit session.engine.responseReceived({second, 200, {}, "text/html", true});
    EXPECT_EQ(session.controller.responses().last().type, Type::response);
    // The redirect's own request has no method and is the latest for this address, so it takes
    // precedence over the earlier POST.
    EXPECT_EQ(session.controller.responses().last().method, std::nullopt);
}

// Header fields beyond the bound are left out; received cookies stay on the latest response only.
TEST(BrowserControllerTest, AnEventsFieldsAreBounded)
{
    const qsizetype max = BrowserController::maxHeaderLength;
    Session session;
    session.setCookieOptions(true, true);
    session.load();
    // Both options are on, since the second half of the test is about received cookies, so the
    // load waits for this call.
    session.engine.completeCookies();
    const QUrl url("http://a.test/");
    emit session.engine.navigationRequested({url, "GET", true});
    emit session.engine.responseReceived(
        {url,
         200,
         {{"Content-Type", "text/html"}, {"X-Big", QString(1024 * 1024, 'b')}, {"Z-After", "1"}},
         "text/html",
         true});
    // "name value-length" of each field kept.
    const auto fields = [](const QMap<QString, QString> &headers) {
        QStringList fields;
        // The map runs in the order of its keys, which makes the expected list below independent
        // of how the fields arrived.
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            fields.append(it.key() + " " + QString::number(it.value().size()));
        return fields;
    };
    const BrowserResponse response = session.controller.responses().last();
    // Names and values both count towards the bound. "Content-Type" (12), "text/html" (9) and
    // "X-Big" (5) use up 26 characters, so the long value is cut to max - 26 and "Z-After" finds
    // no room.
    EXPECT_EQ(fields(response.headers),
              (QStringList{"Content-Type 9", QStringLiteral("X-Big %1").arg(max - 12 - 9 - 5)}));
    EXPECT_EQ(response.headers.value("Content-Type"), "text/html");
    EXPECT_TRUE(response.headers == session.delegate.recorded.last().headers);
    // The length given is that of all fields as they came, the dropped one included: 26 + 1048576
    // + 8 = 1048610 characters.
    EXPECT_EQ(session.delegate.failures,
              QStringList{QStringLiteral("The header fields of the response of http://a.test/ are "
                                         "%L1 characters long: only the first %L2 are kept.")
                              .arg(12 + 9 + 5 + 1024 * 1024 + 7 + 1)
                              .arg(max)});

    // Comes after the first response, which therefore has no cookies; each list is carried by the
    // navigation that follows it.
    emit session.engine.cookiesListed({webCookie("sid", "1", "a.test")});
    session.engine.navigate(QUrl("http://a.test/next"));
    emit session.engine.cookiesListed({webCookie("sid", "2", "a.test")});
    session.engine.navigate(QUrl("http://a.test/last"));
    QStringList carried;
    for (const BrowserResponse &event : session.controller.responses()) {
        if (event.type == Type::response)
            carried.append(QString::number(event.cookies.size()));
    }
    // When a new response takes the cookies, the one before it loses them in the controller's
    // list. That keeps a long session from storing the same cookies over and over.
    EXPECT_EQ(carried, (QStringList{"0", "0", "1"}));
    // Each was handed on with the cookies received by then.
    QStringList handed;
    for (const BrowserResponse &event : session.delegate.recorded) {
        if (event.type == Type::response)
            handed.append(event.cookies.isEmpty() ? "-" : event.cookies.first().value);
    }
    // The delegate's copies were taken as each response came, so the second still shows "1"
    // although the controller's list has since emptied it.
    EXPECT_EQ(handed, (QStringList{"-", "1", "2"}));
}

} // namespace
} // namespace ulvo
