#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace ulvo::webview {

// A cookie as the engine's cookie store holds it. An invalid `expires` is a session cookie.
struct WebCookie
{
    QString name;
    QString value;
    QString domain;
    QString path = QStringLiteral("/");
    QDateTime expires;
    bool secure = false;
    bool httpOnly = false;
};

using WebHeaders = QList<QPair<QString, QString>>;

// A navigation the engine is about to make, main frame or sub-frame.
struct WebNavigationAction
{
    QUrl url;
    // Empty when the engine does not say.
    QString method;
    bool mainFrame = true;
};

// The HTTP response of a navigation.
struct WebNavigationResponse
{
    QUrl url;
    int statusCode = 0;
    // Header fields as the engine hands them out. WebKit does not always keep their order, may
    // join a field named twice into one, and keeps Set-Cookie fields to its cookie store (see
    // listCookies).
    WebHeaders headers;
    // Empty when the response names none.
    QString mimeType;
    bool mainFrame = true;
};

// An authentication challenge of a page load. The slot connected to
// WebEngine::authenticationRequested answers it at most once, synchronously or later; an
// unanswered challenge is cancelled when the challenge object is destroyed (the engine keeps it
// alive until it is answered or the engine goes).
class WebAuthChallenge
{
public:
    enum class Kind { ClientCertificate, HttpAuthentication, Other };

    virtual ~WebAuthChallenge() = default;

    virtual Kind kind() const = 0;
    virtual QString host() const = 0;
    virtual int port() const = 0;

    // Answers with a client identity given as PKCS#12 data. False, with the reason in `error`,
    // when the data does not open with the passphrase; the challenge is then still unanswered.
    virtual bool useClientCertificate(const QByteArray &pkcs12, const QByteArray &passphrase,
                                      QString *error) = 0;
    // The engine's own handling (for an HTTP login: none is stored, so the load fails with 401).
    virtual void performDefault() = 0;
    virtual void cancel() = 0;
};

// The proxies an engine's loads go through. With none named every load connects directly (the
// desktop's and the environment's proxy settings are never used).
struct WebProxy
{
    // The proxy of http and of https addresses, as "scheme://host:port" (a text without a scheme
    // names an http proxy); empty: none for that scheme.
    QString http;
    QString https;
    // Hosts that are always reached directly: a host name (which also covers the names under
    // it, with or without a leading "." or "*."), an IP address or a network in CIDR notation.
    QStringList exceptions;
};

struct WebEngineOptions
{
    // Off: certificate errors of this engine's loads are ignored (the request's option says so).
    bool validateCertificates = true;
    // Off for previews: no script of the loaded content runs.
    bool javaScript = true;
    // Posts the main frame's markup through pageTextPosted, from a script world pages cannot
    // reach, when the document has been parsed.
    bool postPageText = true;
    // At most this many UTF-16 units of the markup cross to this process; the rest of a larger
    // page stays in the engine's own (see pageTextPosted).
    qsizetype pageTextLimit = 16 * 1024 * 1024;
    // Empty: the engine's default. Can be changed with setUserAgent before a load.
    QString userAgent;
    // Off for previews: the main frame shows only what the caller loads (with that load's server
    // redirects). A link the user clicks is handed out through linkActivated; every other
    // navigation of the main frame (script, refresh, form) is refused through navigationRefused.
    bool followLinks = true;
    // Off for previews: no preconnection, DNS or link prefetch, so the page reaches the network
    // only through loads its content policy lets through.
    bool speculativeLoading = true;
    WebProxy proxy;
};

// One web view with its own context: ephemeral storage (nothing a page stores outlives the
// engine), no pop-up windows, no file access from pages, no downloads (each one a page starts is
// cancelled before it has a file and reported through downloadCancelled), and only http, https
// and about:blank in the main frame (sub-frames also data: and blob:); other navigations are
// refused and reported through navigationRefused. All on the main thread, signals delivered
// directly.
class WebEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~WebEngine() override = default;

    virtual void setUserAgent(const QString &userAgent) = 0;
    // Sets the cookies in the engine's store; `done` runs on the main thread once all are set.
    virtual void addCookies(const QList<WebCookie> &cookies, std::function<void()> done) = 0;
    // Asks the store for all its cookies; they arrive through cookiesListed.
    virtual void listCookies() = 0;

    // A GET of `url` with the extra header fields.
    virtual void load(const QUrl &url, const WebHeaders &headers) = 0;
    // Shows bytes already fetched as the document at `baseUrl`.
    virtual void loadBytes(const QByteArray &bytes, const QString &mimeType, const QString &charset,
                           const QUrl &baseUrl) = 0;
    // Shows `bytes` as a document of the engine's own scheme (an address of no web site, so
    // relative references reach nothing), served with `contentSecurityPolicy` as its
    // Content-Security-Policy header: the policy holds from the first byte, whatever the markup
    // says. `charset` may be empty.
    virtual void loadDocument(const QByteArray &bytes, const QString &mimeType,
                              const QString &charset, const QString &contentSecurityPolicy) = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QUrl url() const = 0;

    // The native window that shows the page, for embedding (an X11 window id), 0 when none.
    virtual quintptr nativeWindow() const = 0;

Q_SIGNALS:
    void navigationRequested(const ulvo::webview::WebNavigationAction &action);
    void responseReceived(const ulvo::webview::WebNavigationResponse &response);
    // The main frame followed a server redirect; `url` is where it now goes.
    void serverRedirected(const QUrl &url);
    void loadStarted();
    void loadFinished();
    // A navigation that failed before it was committed.
    void loadFailed(const QUrl &url, const QString &message);
    void navigationRefused(const QUrl &url, const QString &reason);
    // The main frame's markup once parsed; `frameUrl` is the address of the frame's request.
    // Markup longer than WebEngineOptions::pageTextLimit comes cut to that length, and
    // `fullLength` is then the length of the whole; else it is -1.
    void pageTextPosted(const QUrl &frameUrl, const QString &markup, qint64 fullLength = -1);
    void cookiesListed(const QList<ulvo::webview::WebCookie> &cookies);
    void authenticationRequested(ulvo::webview::WebAuthChallenge *challenge);
    void historyChanged();
    // A link the user clicked while links are not followed (see WebEngineOptions::followLinks).
    void linkActivated(const QUrl &url);
    // The page started a download (a link with a download attribute, a response to be saved);
    // it was cancelled before anything was written.
    void downloadCancelled(const QUrl &url);
};

// Makes a WebKit engine. Nothing, with the reason in `error`, when web views cannot be shown here
// (no X11 display, or the toolkit does not start).
std::unique_ptr<WebEngine> createWebEngine(const WebEngineOptions &options, QString *error,
                                           QObject *parent = nullptr);

} // namespace ulvo::webview
