/*
 * Runs a WebSocketSession against helper server processes on this machine and checks its console
 * lines, its error lines and the script output it finishes with. A test starts a PeerProcess,
 * requires a port above zero, opens a session through SessionBench and then waits in the event
 * loop for a line, an error or the end. The session calls the script's `exit(m, f)` with f false
 * for a received text and with f true once at the end. What `out` wrote during those calls arrives
 * with the `finished` signal. Proxy settings are shared by the whole process, so ProxySettings
 * changes them for one scope and restores them.
 */
#include "nodes/live/WebSocketSession.h"
#include "LiveTestSupport.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// An upper bound and not a delay: each wait returns as soon as its condition holds, so a generous
// value costs time only when a test is failing. It spans the same 20 seconds as the session
// timeout in `settings`.
constexpr int waitMs = 20000;

// Records how an exit condition sees messages: every `exit` call is written to the output as
// "[text|final]".
const QString recordingScript =
    QStringLiteral("function exit(m, f) { out('[' + m + '|' + f + ']'); return m === 'stop'; }");

// The defaults describe a session that hands over texts unthrottled, outlives a lost connection
// and checks certificates. Arguments are positional: `settings(0, true)` ends the session on a
// disconnect or error, and `settings(0, false, false)` turns certificate checks off while leaving
// that ending off.
WebSocketSession::Settings settings(double throttle = 0, bool exitOnError = false,
                                    bool validate = true)
{
    WebSocketSession::Settings made;
    made.throttleSeconds = throttle;
    made.exitOnDisconnectOrError = exitOnError;
    made.validateCertificate = validate;
    made.timeoutSeconds = 20;
    return made;
}

// A session and everything it reported.
struct SessionBench
{
    // The signals are connected here, before any `open`, because a session reports its first line
    // while `open` is still running. The handlers capture `this`, so a bench has to stay at the
    // address where it was built.
    explicit SessionBench(const QString &script = recordingScript)
        : session(std::make_unique<WebSocketSession>(script, nullptr))
    {
        QObject::connect(session.get(), &WebSocketSession::consoleLine,
                         [this](const QString &line) { lines.append(line); });
        QObject::connect(session.get(), &WebSocketSession::errorLine,
                         [this](const QString &line) { errors.append(line); });
        // Counting the signal, and not just noting it, lets a test tell a session that ended once
        // from one that ended twice.
        QObject::connect(session.get(), &WebSocketSession::finished, [this](const QString &out) {
            ++finishedCount;
            output = out;
        });
    }

    // The method is fixed to GET, which is what a WebSocket upgrade uses. The body is optional:
    // without one, nothing is sent until the test calls `sendPayload` or the script sends
    // something itself.
    void open(const QUrl &url, const WebSocketSession::Settings &chosen,
              std::shared_ptr<const PayloadType> body = nullptr, const QList<Header> &headers = {})
    {
        UlvoRequest request(url, QvHttpMethod::Get, std::move(body), headers);
        session->open(request, chosen);
    }
    // Matches a whole reported line, not a part of one, so a line that spans a break has to be
    // given complete, such as "Received bytes:\n5". Lines reported before the call count too.
    // False means the time ran out.
    bool waitForLine(const QString &line)
    {
        return QTest::qWaitFor([&] { return lines.contains(line); }, waitMs);
    }
    // Satisfied by whichever error comes first. The tests compare its text afterwards, so an
    // unexpected message shows up as a readable mismatch and not as a timeout.
    bool waitForError()
    {
        return QTest::qWaitFor([&] { return !errors.isEmpty(); }, waitMs);
    }
    // The count does not go down again, so this returns at once for a session that already ended
    // inside `open` or in an earlier wait.
    bool waitForEnd()
    {
        return QTest::qWaitFor([&] { return finishedCount > 0; }, waitMs);
    }

    std::unique_ptr<WebSocketSession> session;
    QStringList lines;
    QStringList errors;
    int finishedCount = 0;
    // Stays empty until the session finishes; what the script writes before that cannot be read
    // from here.
    QString output;
};

// The application's proxy settings for one test, put back as they were when it ends.
class ProxySettings
{
public:
    // The old values are read before the new ones are written; the other way round, the destructor
    // would restore the test's own values. An empty string for `http` or `https` means no proxy of
    // that kind, which is how the cases with a single proxy are set up.
    ProxySettings(const QString &http, const QString &https, const QString &exceptions = {})
    {
        const auto options = GlobalSettings::shared().options();
        m_enabled = options->boolValue(globaloptions::kProxyEnabled);
        for (const QLatin1String key :
             {globaloptions::kHttpProxy, globaloptions::kHttpsProxy, globaloptions::kNoProxy})
            m_saved.append({key, options->stringValue(key).value_or(QString())});
        options->setBool(true, globaloptions::kProxyEnabled);
        options->setString(http, globaloptions::kHttpProxy);
        options->setString(https, globaloptions::kHttpsProxy);
        options->setString(exceptions, globaloptions::kNoProxy);
    }
    // Also runs when an ASSERT returns early from the test, so a failing case does not leave its
    // proxy in force for the tests after it.
    ~ProxySettings()
    {
        const auto options = GlobalSettings::shared().options();
        options->setBool(m_enabled, globaloptions::kProxyEnabled);
        for (const auto &[key, value] : std::as_const(m_saved))
            options->setString(value, key);
    }
    // Not copyable, because a copy would write the saved values back a second time, possibly over
    // settings made in between.
    ProxySettings(const ProxySettings &) = delete;
    ProxySettings &operator=(const ProxySettings &) = delete;

private:
    bool m_enabled = false;
    QList<std::pair<QString, QString>> m_saved;
};

// Writes the first message it sees and ends the session.
const QString firstMessageScript =
    QStringLiteral("function exit(m, f) { if (!f) out(m); return !f; }");

} // namespace

// Follows one conversation through the script. The echo of "hello" writes [hello] and makes the
// script send "stop"; the echo of that writes [stop] and returns true. The final call then writes
// s, 42 and {"k":1}, giving [hello][stop]s42{"k":1}. The false returned by the final call does not
// keep the session open.
TEST(WebSocketSessionTest, EchoedMessagesReachTheExitConditionUntilItSaysStop)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    // Covers three kinds of value given to `out`: a string is written as it is, a number as its
    // digits and an object as JSON, with no separator between them.
    SessionBench bench(QStringLiteral("function exit(m, f) {\n"
                                      "  if (f) { out('s'); out(42); out({k: 1}); return false; }\n"
                                      "  out('[' + m + ']'); console.log('saw ' + m);\n"
                                      "  if (m === 'hello') socket.send('stop', 0);\n"
                                      "  return m === 'stop';\n"
                                      "}"));
    // http maps to ws.
    bench.open(server.url(QStringLiteral("http"), QStringLiteral("/echo")), settings());
    // Read straight after `open`, without turning the event loop, so the line has to be reported
    // synchronously. It shows the address as given, with its http scheme. `value(0)` gives an
    // empty string if there is no line, so a failure is a mismatch and not an out-of-range access.
    EXPECT_EQ(bench.lines.value(0),
              QStringLiteral("Connecting to: http://127.0.0.1:%1/echo").arg(server.port()));
    ASSERT_TRUE(bench.waitForLine(QStringLiteral("* Websocket connected")))
        << bench.errors.join("\n").toStdString();
    EXPECT_TRUE(bench.session->isConnected());

    // Sent after the connected line has been seen, since this text has to reach the server and
    // come back to start the exchange.
    bench.session->sendPayload(
        Document(DocumentLang::Text, QStringLiteral("hello"), StringEncoding::utf8));
    ASSERT_TRUE(bench.waitForEnd()) << bench.lines.join("\n").toStdString();
    EXPECT_EQ(bench.output, QStringLiteral("[hello][stop]s42{\"k\":1}"));
    // Two texts were received: the echo of the test's "hello" and the echo of the script's own
    // "stop".
    EXPECT_EQ(bench.lines.count(QStringLiteral("↓ Received text")), 2);
    EXPECT_TRUE(bench.lines.contains(QStringLiteral("↑ Payload sent")));
    EXPECT_TRUE(bench.lines.contains(QStringLiteral("saw hello")));
    EXPECT_TRUE(bench.errors.isEmpty()) << bench.errors.join("\n").toStdString();

    // Ended once: nothing more is sent, reported or finished.
    const qsizetype lineCount = bench.lines.size();
    // A payload after the end is dropped silently, and a second `finish` does nothing. The line
    // count taken before these calls shows that neither adds even a console line.
    bench.session->sendPayload(
        Document(DocumentLang::Text, QStringLiteral("late"), StringEncoding::utf8));
    bench.session->finish();
    EXPECT_EQ(bench.finishedCount, 1);
    EXPECT_EQ(bench.lines.size(), lineCount);
    EXPECT_FALSE(bench.session->isConnected());
}

// The same closing server is used twice. The first session reports the disconnect and stays
// unfinished, while the second, opened with the exit option, makes its final `exit` call and
// finishes.
TEST(WebSocketSessionTest, ConnectionLossEndsTheSessionOnlyWhenAsked)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    const QString byeLine = QStringLiteral("* Websocket disconnected: bye with code: 1001");

    SessionBench stays;
    stays.open(server.url(QStringLiteral("ws"), QStringLiteral("/close")), settings());
    // Waits for the disconnect line and not for the end, because with the option off no `finished`
    // signal follows and `waitForEnd` would use up its full time.
    ASSERT_TRUE(stays.waitForLine(byeLine)) << stays.lines.join("\n").toStdString();
    EXPECT_FALSE(stays.session->isConnected());
    EXPECT_EQ(stays.finishedCount, 0);

    SessionBench ends;
    ends.open(server.url(QStringLiteral("ws"), QStringLiteral("/close")), settings(0, true));
    ASSERT_TRUE(ends.waitForEnd());
    EXPECT_TRUE(ends.lines.contains(byeLine));
    // One final call with an empty message and f true. There is no "|false]" part, so the close
    // reason "bye" was not handed to the script as if it were a text.
    EXPECT_EQ(ends.output, QStringLiteral("[|true]"));
    EXPECT_EQ(ends.finishedCount, 1);
}

// Each failure here happens before a connection exists. The sessions use the default settings, so
// the failure gives an error line but does not finish the session: `finishedCount` stays 0.
TEST(WebSocketSessionTest, FailuresShowAsErrorLines)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    PeerProcess badPeer(QStringLiteral("bad_ws_peer.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    ASSERT_GT(badPeer.port(), 0) << badPeer.errors().toStdString();
    struct Case
    {
        const char *name;
        QUrl url;
        QString expected;
    };
    // The expected texts are compared as prefixes, so the accept-key case need not repeat the rest
    // of that message. The ftp address is turned down for its scheme, so it needs no server behind
    // it.
    const QList<Case> cases{
        {"refused upgrade", server.url(QStringLiteral("ws"), QStringLiteral("/notfound")),
         QStringLiteral("* Error: Couldn't upgrade the connection (404)")},
        {"wrong accept key", badPeer.url(QStringLiteral("ws"), QStringLiteral("/wrong-accept")),
         QStringLiteral("* Error: Accept-Key received from server")},
        {"not a WebSocket address", QUrl(QStringLiteral("ftp://127.0.0.1/x")),
         QStringLiteral(
             "* Error: Only ws, wss, http and https addresses can be opened as a WebSocket")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionBench bench;
        bench.open(c.url, settings());
        // An ASSERT, because the lines below call `first()` on the error list, which must not be
        // empty.
        ASSERT_TRUE(bench.waitForError());
        EXPECT_TRUE(bench.errors.first().startsWith(c.expected))
            << bench.errors.first().toStdString();
        EXPECT_FALSE(bench.session->isConnected());
        EXPECT_EQ(bench.finishedCount, 0);
        EXPECT_FALSE(bench.lines.contains(QStringLiteral("* Websocket connected")));
    }
}

// These peers complete the upgrade and misbehave afterwards, which is why the connected line is
// expected in every case. With the exit option on, each kind of misbehaviour ends the session
// exactly once.
TEST(WebSocketSessionTest, BadPeersEndTheConnectionAndTheSessionWhenAsked)
{
    PeerProcess badPeer(QStringLiteral("bad_ws_peer.py"));
    ASSERT_GT(badPeer.port(), 0) << badPeer.errors().toStdString();
    struct Case
    {
        const char *path;
        // The close code the socket ends with, when it gets to send one.
        QString code;
    };
    const QList<Case> cases{
        {"/oversized", QStringLiteral("1009")},
        {"/abrupt", QString()},
        {"/bad-opcode", QStringLiteral("1002")},
        {"/bad-utf8", QStringLiteral("1007")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SessionBench bench;
        bench.open(badPeer.url(QStringLiteral("ws"), QString::fromLatin1(c.path)),
                   settings(0, true));
        // The wait covers connecting, the bad data and the ending together. By the time it
        // returns, all the lines checked below have been reported.
        ASSERT_TRUE(bench.waitForEnd()) << bench.lines.join("\n").toStdString();
        EXPECT_TRUE(bench.lines.contains(QStringLiteral("* Websocket connected")));
        // What the peer sent never reaches the script.
        EXPECT_EQ(bench.output, QStringLiteral("[|true]"));
        EXPECT_EQ(bench.finishedCount, 1);
        // A peer that drops the connection abruptly has no close code to look for, so that case
        // checks the ending alone.
        if (!c.code.isEmpty()) {
            // The lines are joined and searched for the code only, since the reason text in front
            // of it differs from case to case.
            EXPECT_TRUE(bench.lines.join("\n").contains(QStringLiteral("with code: ") + c.code))
                << bench.lines.join("\n").toStdString() << bench.errors.join("\n").toStdString();
        }
    }
}

// One TLS server is tried twice. With validation on, its test certificate gives an error and no
// connection; with validation off, the same server connects and echoes.
TEST(WebSocketSessionTest, CertificateValidationIsOffOnlyWhenTheOptionSaysSo)
{
    // Declared ahead of the server so that it is destroyed after it: the folder holding the
    // certificate and key files is removed only once the process using them is gone.
    QTemporaryDir folder;
    const TestCertificates certificates = TestCertificates::make(folder.path());
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    PeerProcess server(QStringLiteral("ws_test_server.py"),
                       {QStringLiteral("--cert"), certificates.serverCertificate,
                        QStringLiteral("--key"), certificates.serverKey});
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();

    SessionBench checked;
    checked.open(server.url(QStringLiteral("wss"), QStringLiteral("/echo")), settings());
    ASSERT_TRUE(checked.waitForError());
    EXPECT_FALSE(checked.lines.contains(QStringLiteral("* Websocket connected")));

    SessionBench trusting;
    // Uses https where the first session used wss, so this also shows that an https address opens
    // as a TLS WebSocket.
    trusting.open(server.url(QStringLiteral("https"), QStringLiteral("/echo")),
                  settings(0, false, false));
    ASSERT_TRUE(trusting.waitForLine(QStringLiteral("* Websocket connected")))
        << trusting.errors.join("\n").toStdString();
    trusting.session->sendPayload(
        Document(DocumentLang::Text, QStringLiteral("stop"), StringEncoding::utf8));
    ASSERT_TRUE(trusting.waitForEnd());
    // The echo gives [stop|false] and returns true, and the final call adds [|true].
    EXPECT_EQ(trusting.output, QStringLiteral("[stop|false][|true]"));
}

// The test does not call `sendPayload`: the request's body goes out by itself once connected. The
// text is held as "a\nb" and leaves as "a\r\nb", because the document's line ending is applied
// when it is sent.
TEST(WebSocketSessionTest, ADocumentBodyIsSentOnConnectWithItsLineEnding)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    Document body(DocumentLang::Text, QStringLiteral("a\nb"), StringEncoding::utf8);
    body.lineEnding = DocumentLineEnding::CRLF;
    // `JSON.stringify` makes the line break visible in the output as \r\n between quotes.
    // Returning `!f` ends the session at the first message, and the final call writes nothing.
    SessionBench bench(
        QStringLiteral("function exit(m, f) { if (!f) out(JSON.stringify(m)); return !f; }"));
    bench.open(server.url(QStringLiteral("ws"), QStringLiteral("/echo")), settings(),
               std::make_shared<DocumentPayload>(body));
    ASSERT_TRUE(bench.waitForEnd()) << bench.lines.join("\n").toStdString();
    EXPECT_EQ(bench.output, QStringLiteral("\"a\\r\\nb\""));

    // A binary message is counted in the console and never reaches the script; a collection
    // body sends nothing.
    SessionBench binary;
    binary.open(server.url(QStringLiteral("ws"), QStringLiteral("/binary")), settings(),
                std::make_shared<CollectionPayload>(QvCollection{}));
    // The binary message does not call `exit`, so the script cannot end this session. The test
    // waits for the console's count of 5 bytes and then finishes it by hand.
    ASSERT_TRUE(binary.waitForLine(QStringLiteral("Received bytes:\n5")));
    binary.session->finish();
    // Read right after `finish`, with no wait between, so `finished` has to be emitted inside that
    // call. The single [|true] shows that the binary message made no call of its own.
    EXPECT_EQ(binary.output, QStringLiteral("[|true]"));
}

// Two headers whose names differ only in case both reach the server, in the order given. The reply
// "a, b" would be a single value if one had replaced the other.
TEST(WebSocketSessionTest, TheRequestsHeadersGoWithTheUpgrade)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    SessionBench bench(QStringLiteral("function exit(m, f) { if (!f) out(m); return !f; }"));
    bench.open(server.url(QStringLiteral("ws"), QStringLiteral("/headers")), settings(), nullptr,
               {{QStringLiteral("X-Token"), QStringLiteral("a")},
                {QStringLiteral("x-token"), QStringLiteral("b")}});
    ASSERT_TRUE(bench.waitForEnd()) << bench.errors.join("\n").toStdString();
    EXPECT_EQ(bench.output, QStringLiteral("a, b"));
}

// With a throttle of 0.5 s, the first text of a burst is handed over at once and later ones wait
// for the interval to end, where the newest replaces those before it. A burst from m1 to m5
// therefore gives "m1 m5 ". With a throttle of 0, all 50 texts arrive, in order.
TEST(WebSocketSessionTest, TheThrottleDeliversTheLatestTextOfEachInterval)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();

    SessionBench throttled(
        QStringLiteral("function exit(m, f) { if (!f) out(m + ' '); return m === 'm5'; }"));
    throttled.open(server.url(QStringLiteral("ws"), QStringLiteral("/burst")), settings(0.5));
    ASSERT_TRUE(throttled.waitForEnd()) << throttled.lines.join("\n").toStdString();
    EXPECT_EQ(throttled.output, QStringLiteral("m1 m5 "));
    // "Received text" is reported for a text that is handed to the script, not for one that is
    // replaced while waiting, so the count is 2.
    EXPECT_EQ(throttled.lines.count(QStringLiteral("↓ Received text")), 2);

    SessionBench unthrottled(
        QStringLiteral("function exit(m, f) { if (!f) out(m + ' '); return m === '50'; }"));
    unthrottled.open(server.url(QStringLiteral("ws"), QStringLiteral("/count/50")), settings(0));
    ASSERT_TRUE(unthrottled.waitForEnd());
    // Builds "1 2 3 " and so on up to "50 ". Comparing the whole string catches a missing,
    // repeated or reordered text, which a count would not.
    QString all;
    for (int i = 1; i <= 50; ++i)
        all += QString::number(i) + QLatin1Char(' ');
    EXPECT_EQ(unthrottled.output, all);
}

// Three texts test the limits of a script. "throw" counts as false and leaves no error line,
// "loop" is interrupted and leaves one, and "stop" shows that the engine still works after both.
TEST(WebSocketSessionTest, AFailingExitCountsAsFalseAndARunawayOneIsStopped)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    // The test of `f` comes first so that the final call writes nothing. The output is then
    // exactly "stop", written by the one message that got as far as `out`.
    SessionBench bench(QStringLiteral("function exit(m, f) {\n"
                                      "  if (f) return true;\n"
                                      "  if (m === 'throw') throw new Error('no');\n"
                                      "  if (m === 'loop') while (true) {}\n"
                                      "  out(m); return m === 'stop';\n"
                                      "}"));
    bench.open(server.url(QStringLiteral("ws"), QStringLiteral("/echo")), settings());
    ASSERT_TRUE(bench.waitForLine(QStringLiteral("* Websocket connected")));
    for (const char *text : {"throw", "loop", "stop"})
        bench.session->sendPayload(
            Document(DocumentLang::Text, QString::fromLatin1(text), StringEncoding::utf8));
    ASSERT_TRUE(bench.waitForEnd()) << bench.errors.join("\n").toStdString();
    EXPECT_EQ(bench.output, QStringLiteral("stop"));
    // Has to stop the test on failure, because the next line reads the first error. Exactly one is
    // expected: the runaway call's.
    ASSERT_EQ(bench.errors.size(), 1);
    EXPECT_TRUE(bench.errors.first().startsWith(
        QStringLiteral("* Error: The exit condition ran longer than")));
}

// The proxy prints what it is asked for, so each case can tell a tunnelled connection from a
// direct one. The http proxy serves ws, the https proxy serves wss, and a host on the exception
// list is reached directly even when both are set.
TEST(WebSocketSessionTest, TheConfiguredProxyCarriesTheSocketUnlessTheHostIsAnException)
{
    QTemporaryDir folder;
    const TestCertificates certificates = TestCertificates::make(folder.path());
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    PeerProcess tlsServer(QStringLiteral("ws_test_server.py"),
                          {QStringLiteral("--cert"), certificates.serverCertificate,
                           QStringLiteral("--key"), certificates.serverKey});
    PeerProcess proxy(QStringLiteral("connect_proxy.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    ASSERT_GT(tlsServer.port(), 0) << tlsServer.errors().toStdString();
    ASSERT_GT(proxy.port(), 0) << proxy.errors().toStdString();
    const QString proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    const QString tunnel = QStringLiteral("CONNECT 127.0.0.1:%1");

    struct Case
    {
        const char *name;
        QString httpProxy;
        QString httpsProxy;
        QString exceptions;
        QUrl url;
        // What the proxy is asked for, or empty when the socket must not go through it.
        QString expectedTunnel;
    };
    // "none" is the server's answer in all four cases, so `expectedTunnel` is what separates them.
    // In the exception case the host is the second entry, after a comma and a space, so the list
    // has to be split and trimmed.
    const QList<Case> cases{
        {"ws through the http proxy", proxyAddress, QString(), QString(),
         server.url(QStringLiteral("ws"), QStringLiteral("/auth")), tunnel.arg(server.port())},
        {"wss through the https proxy, written as a URL", QString(),
         QStringLiteral("http://") + proxyAddress, QString(),
         tlsServer.url(QStringLiteral("wss"), QStringLiteral("/auth")),
         tunnel.arg(tlsServer.port())},
        {"an exception goes directly", proxyAddress, proxyAddress,
         QStringLiteral("example.com, 127.0.0.1"),
         server.url(QStringLiteral("ws"), QStringLiteral("/auth")), QString()},
        {"ws with only an https proxy goes directly", QString(), proxyAddress, QString(),
         server.url(QStringLiteral("ws"), QStringLiteral("/auth")), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one turn of the loop, so the previous settings are back before the next case
        // saves and replaces them.
        ProxySettings settingsInForce(c.httpProxy, c.httpsProxy, c.exceptions);
        SessionBench bench(firstMessageScript);
        // Validation is off because the wss case meets the test certificate; the ws cases are not
        // affected by it.
        bench.open(c.url, settings(0, false, false));
        ASSERT_TRUE(bench.waitForEnd()) << bench.errors.join("\n").toStdString();
        EXPECT_EQ(bench.output, QStringLiteral("none"));
        // The comparison relies on `output()` giving what the proxy printed since the previous
        // call: the third case expects an empty string although two tunnels were opened before it.
        EXPECT_EQ(proxy.output().trimmed(), c.expectedTunnel);
    }

    // A proxy a socket cannot use is refused: going around it would bypass the user's choice.
    ProxySettings socks4(QStringLiteral("socks4://127.0.0.1:1"), QString());
    // Nothing has to listen on the proxy's port, since the scheme alone is refused. The exit
    // option is on, so the refusal also ends the session and the test can wait for that.
    SessionBench refused;
    refused.open(server.url(QStringLiteral("ws"), QStringLiteral("/auth")), settings(0, true));
    ASSERT_TRUE(refused.waitForEnd());
    // Compares the whole list, so the refusal has to be the one and only error. A session that
    // tried the address anyway would add another or word it differently.
    EXPECT_EQ(refused.errors,
              QStringList(QStringLiteral("* Error: A WebSocket cannot go through the proxy "
                                         "socks4://127.0.0.1:1: only http and socks5 proxies "
                                         "carry one")));
    EXPECT_FALSE(refused.lines.contains(QStringLiteral("* Websocket connected")));
}

// The server answers with the Authorization header it received, or "none". User information in the
// address becomes a Basic header, while the console shows the address with the user but without
// the password.
TEST(WebSocketSessionTest, TheUserInformationGoesAsBasicAuthenticationAndIsNeverShown)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    const QString base = QStringLiteral("127.0.0.1:%1/auth").arg(server.port());
    struct Case
    {
        const char *name;
        QString url;
        QList<Header> headers;
        QString expected;
        QString shown;
    };
    // In the first case us%40er and p%3As%20s are decoded to "us@er" and "p:s s" before being
    // joined with a colon and encoded in base64. A user without a password still gets the colon,
    // as "user:". In the third case the request's header is written in lower case and still takes
    // the place of the generated one.
    const QList<Case> cases{
        {"user and password, percent-encoded",
         QStringLiteral("ws://us%40er:p%3As%20s@") + base,
         {},
         QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("us@er:p:s s").toBase64()),
         QStringLiteral("ws://us%40er@") + base},
        {"user only",
         QStringLiteral("http://user@") + base,
         {},
         QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("user:").toBase64()),
         QStringLiteral("http://user@") + base},
        {"the request's own header wins",
         QStringLiteral("ws://user:secret@") + base,
         {{QStringLiteral("authorization"), QStringLiteral("Bearer t")}},
         QStringLiteral("Bearer t"),
         QStringLiteral("ws://user@") + base},
        {"no user information",
         QStringLiteral("ws://") + base,
         {},
         QStringLiteral("none"),
         QStringLiteral("ws://") + base},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionBench bench(firstMessageScript);
        bench.open(QUrl(c.url), settings(), nullptr, c.headers);
        ASSERT_TRUE(bench.waitForEnd()) << bench.errors.join("\n").toStdString();
        EXPECT_EQ(bench.output, c.expected);
        // The user keeps its percent-encoding here (us%40er), unlike in the header: just the
        // password and its colon are removed from the address.
        EXPECT_EQ(bench.lines.value(0), QStringLiteral("Connecting to: ") + c.shown);
        // Looks for the passwords in every console line, not just the first, since a later line
        // could repeat the address.
        for (const QString &line : std::as_const(bench.lines))
            EXPECT_FALSE(line.contains(QLatin1String("secret")) ||
                         line.contains(QLatin1String("p%3A")))
                << line.toStdString();
    }
}

// Five texts echoed together: the throttle hands `exit` the first and the last, and the console
// counts the ones in between, which the script never sees.
TEST(WebSocketSessionTest, TheConsoleCountsTheTextsTheThrottlePassedOver)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    SessionBench bench(
        QStringLiteral("function exit(m, f) { if (!f) out(m + ' '); return m === 'e5'; }"));
    // An interval of one second is long compared with five echoes sent together, so some of them
    // should be passed over.
    bench.open(server.url(QStringLiteral("ws"), QStringLiteral("/echo")), settings(1));
    ASSERT_TRUE(bench.waitForLine(QStringLiteral("* Websocket connected")));
    for (int i = 1; i <= 5; ++i)
        bench.session->sendPayload(
            Document(DocumentLang::Text, QStringLiteral("e%1").arg(i), StringEncoding::utf8));
    ASSERT_TRUE(bench.waitForEnd()) << bench.lines.join("\n").toStdString();

    // However the echoes were spread over the intervals, each text was either handed over or
    // counted, and the last one reached the script.
    static const QRegularExpression passedOver(QStringLiteral(
        "^\\* The throttle passed over (\\d+) texts?: only the latest of each 1 s reaches exit$"));
    // Added up over all matching lines, because the echoes may span several intervals, each with
    // its own count.
    qint64 counted = 0;
    for (const QString &line : std::as_const(bench.lines)) {
        if (const auto match = passedOver.match(line); match.hasMatch())
            counted += match.captured(1).toLongLong();
    }
    const qsizetype handedOver = bench.lines.count(QStringLiteral("↓ Received text"));
    // If e1 and e5 are handed over, the count is 3 and 2 + 3 = 5. If e3 also gets through, it is 3
    // + 2.
    EXPECT_EQ(handedOver + counted, 5) << bench.lines.join("\n").toStdString();
    EXPECT_EQ(bench.output.split(' ', Qt::SkipEmptyParts).size(), handedOver);
    EXPECT_TRUE(bench.output.endsWith(QStringLiteral("e5 "))) << bench.output.toStdString();
    // Without this the sum would also hold if the throttle had let all five through, and the test
    // would show nothing about counting.
    EXPECT_GT(counted, 0) << bench.lines.join("\n").toStdString();
}
