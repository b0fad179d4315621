/*
 * Stands in for the web engine, an authentication challenge and the session window, so that
 * browser session code can be tested without a page or a window. The fakes record calls in public
 * fields that a test reads or presets directly. Control runs the other way through the engine's
 * signals: the test emits them, for instance with navigate(), and the code under test then reports
 * to the delegate, which keeps the reports in order.
 */
#pragma once

#include "nodes/live/BrowserResponse.h"
#include "platform/webview/WebEngine.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ulvo::test {

// An engine that loads nothing: it keeps what it was asked to do, and the test emits the signals
// a real engine would. Cookie additions complete only when the test says so.
class FakeWebEngine final : public webview::WebEngine
{
public:
    struct BytesLoad
    {
        QByteArray bytes;
        QString mimeType;
        QString charset;
        QUrl baseUrl;
    };

    void setUserAgent(const QString &value) override { userAgent = value; }
    void addCookies(const QList<webview::WebCookie> &cookies, std::function<void()> done) override
    {
        // The cookies are in the store at once, while the callback waits. A test can therefore
        // look at the state between adding cookies and the step that depends on them.
        store += cookies;
        pendingAdds.append(std::move(done));
    }
    // Completes the oldest cookie addition.
    void completeCookies()
    {
        // The callback is taken off the list before it runs, so one that adds further cookies
        // queues them behind the rest and is not run twice. With nothing pending the call does
        // nothing.
        if (!pendingAdds.isEmpty())
            pendingAdds.takeFirst()();
    }
    // Counts the request without answering it. A test that needs the listing has to emit the
    // signal itself.
    void listCookies() override { ++listRequests; }
    void load(const QUrl &url, const webview::WebHeaders &headers) override
    {
        loads.append(url);
        // Holds the headers of the latest load, whereas the URLs of earlier loads are kept as
        // well.
        loadHeaders = headers;
    }
    void loadBytes(const QByteArray &bytes, const QString &mimeType, const QString &charset,
                   const QUrl &baseUrl) override
    {
        bytesLoads.append({bytes, mimeType, charset, baseUrl});
    }
    void loadDocument(const QByteArray &, const QString &, const QString &,
                      const QString &) override
    {}
    void stop() override { ++stops; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    bool canGoBack() const override { return true; }
    bool canGoForward() const override { return true; }
    // Follows load() alone: neither loadBytes() nor navigate() changes it, and before the first
    // load it is an empty URL.
    QUrl url() const override { return loads.isEmpty() ? QUrl() : loads.last(); }
    quintptr nativeWindow() const override { return 0; }

    // The signals of one native navigation: the request, then the response.
    void navigate(const QUrl &url, int status = 200, const QString &mimeType = "text/html",
                  const QString &method = "GET")
    {
        // Both signals are emitted directly, so slots connected directly have finished by the time
        // navigate() returns.
        emit navigationRequested({url, method, true});
        emit responseReceived({url, status, {{"Content-Type", mimeType}}, mimeType, true});
    }

    QString userAgent;
    QList<webview::WebCookie> store;
    QList<std::function<void()>> pendingAdds;
    int listRequests = 0;
    QList<QUrl> loads;
    webview::WebHeaders loadHeaders;
    QList<BytesLoad> bytesLoads;
    int stops = 0;
    int backs = 0;
    int forwards = 0;
};

// A challenge that keeps how it was answered.
class FakeChallenge final : public webview::WebAuthChallenge
{
public:
    explicit FakeChallenge(Kind kind, QString host = QStringLiteral("127.0.0.1"), int port = 443)
        : m_kind(kind), m_host(std::move(host)), m_port(port)
    {}

    Kind kind() const override { return m_kind; }
    QString host() const override { return m_host; }
    int port() const override { return m_port; }
    bool useClientCertificate(const QByteArray &pkcs12, const QByteArray &passphrase,
                              QString *error) override
    {
        // Kept before the passphrase is checked, so a test sees the certificate that was offered
        // even when it was refused.
        offered = pkcs12;
        // A refusal writes to the error pointer, which must not be null then, and leaves the
        // answer as it was, so the challenge can still be tried again or cancelled. Unless a test
        // sets a passphrase, an empty one is accepted.
        if (passphrase != acceptedPassphrase) {
            *error = QStringLiteral("wrong passphrase");
            return false;
        }
        answer = QStringLiteral("certificate");
        return true;
    }
    void performDefault() override { answer = QStringLiteral("default"); }
    void cancel() override { answer = QStringLiteral("cancel"); }

    QByteArray acceptedPassphrase;
    QByteArray offered;
    // Empty as long as the challenge is unanswered. A later answer overwrites an earlier one, so
    // it does not show a second call.
    QString answer;

private:
    Kind m_kind;
    QString m_host;
    int m_port;
};

// What a session window would see of the controller.
class RecordingBrowserDelegate final : public BrowserDelegate
{
public:
    // Returns what was last set through setCurrentResponse(). Recording a response does not change
    // it.
    std::optional<BrowserResponse> currentResponse() const override { return current; }
    void setCurrentResponse(const BrowserResponse &response) override { current = response; }
    void browserDidRecord(const BrowserResponse &response) override { recorded.append(response); }
    void browserDidFail(const QString &message) override { failures.append(message); }
    void setLoading(bool value) override { loading.append(value); }

    std::optional<BrowserResponse> current;
    QList<BrowserResponse> recorded;
    QStringList failures;
    // One entry per call, repeats included, so a test can check the order of starts and ends and
    // not just the final state.
    QList<bool> loading;
};

} // namespace ulvo::test
