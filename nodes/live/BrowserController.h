#pragma once

#include "nodes/live/BrowserResponse.h"
#include "platform/webview/WebEngine.h"
#include "transfer/Cookie.h"
#include "transfer/CookieJar.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace ulvo {

class CurlRunner;
class OptionHolder;
class Project;
class UlvoRequest;

// The logic of a Browser session's web view, over a WebEngine: loads the session's request and
// records every navigation event the engine reports (the request of each navigation, each HTTP
// response, each server redirect, the text of each loaded page) as a BrowserResponse, hands each
// to its delegate (the session window, which runs the exit condition on it), keeps the cookies
// the engine receives and writes them back to the shared cookie file when the request says so,
// and answers the engine's authentication challenges with the request's client certificate.
//
//     BrowserController controller(*engine);
//     controller.setDelegate(window);
//     controller.loadBrowserRequest(request, project);
//
// A GET without a body or secure headers loads natively. Any other request goes out through the
// transfer engine first, on a worker thread (which also keeps secure headers from the other hosts
// a redirect leads to); what it brings back is recorded like a native load and then shown as the
// document at its final address. A native load that gets no response within the request's
// time-out is stopped and reported as failed, in the transfer engine's words.
//
// What is kept stays bounded however long a page keeps reloading itself: the latest page text
// only (earlier body events keep their metadata), at most maxBodyLength of it, the received
// cookies on the latest response event only, each event's address and header fields within
// maxLocationLength and maxHeaderLength, and the latest maxRecordedEvents events. An event holds
// what is kept of it, and so does what its delegate is handed. A download the page starts is
// cancelled by the engine and named in the console. Main thread only; the engine and the delegate
// must outlive the controller (or the delegate be cleared first).
class BrowserController : public QObject
{
    Q_OBJECT

public:
    // The user default that cancels the challenges this controller does not answer itself
    // instead of leaving them to the engine.
    static inline const QString cancelUnsupportedChallengesKey = QStringLiteral(
        "browsernode.options.cancelDefaultHandlingForUnsupportedAuthenticationChallenge");

    // The page text a body event keeps, in UTF-16 units; a longer one is cut, and the event
    // says how long the whole was.
    static constexpr qsizetype maxBodyLength = 16 * 1024 * 1024;
    // The events kept; older ones go first.
    static constexpr qsizetype maxRecordedEvents = 1000;
    // An event's address, in characters of its encoded form: a longer one keeps its beginning
    // and the event says how long the whole was. Servers commonly refuse request lines past 8 to
    // 16 KiB, so no address a page ordinarily opens comes near it.
    static constexpr qsizetype maxLocationLength = 16 * 1024;
    // The names and values of an event's header fields together, in characters: the fields past
    // it are left out, the one it falls in cut.
    static constexpr qsizetype maxHeaderLength = 32 * 1024;

    // The options of a session's engine: certificate validation as the request's options say
    // (on without a request), the transfer engine's user agent, page text up to maxBodyLength,
    // and the proxies of `settings` (the application's) as the transfer engine reads them.
    static webview::WebEngineOptions engineOptions(const UlvoRequest *request,
                                                   const OptionHolder &settings);

    explicit BrowserController(webview::WebEngine &engine, QObject *parent = nullptr);
    ~BrowserController() override;

    void setDelegate(BrowserDelegate *delegate) { m_delegate = delegate; }
    webview::WebEngine &engine() const { return m_engine; }

    // Once per session. The request is held weakly: once it has gone, cookies are listed on every
    // response and challenges get the defaults of a request without a certificate. The project
    // gives the first hop of a non-GET request its temporary folder.
    void loadBrowserRequest(const std::shared_ptr<const UlvoRequest> &request,
                            const std::shared_ptr<const Project> &project);
    // Stops loading and drops whatever the engine or a transfer in flight still reports.
    void stop();

    const QList<BrowserResponse> &responses() const { return m_responses; }
    // The cookies received in this session, one per name.
    QList<Cookie> receivedCookies() const { return m_receivedCookies.values(); }

    // The page text as a body event holds it: for plain text and JSON, the text inside the pre
    // element the engine wraps them in, its character references decoded; for other types the
    // markup as it stands. Markup that is only the beginning of the page (`cut`) may end inside
    // the pre element.
    static QString bodyText(const QString &markup, const QString &mimeType, bool cut = false);

private:
    struct FirstHop;

    // Cuts the event's address to what is kept (the console is told for a request or a
    // redirect) and gives the key the whole address is matched by.
    QByteArray keep(BrowserResponse &event);
    void record(BrowserResponse event);
    void append(BrowserResponse event, const QByteArray &key);
    void report(const BrowserResponse &event);
    std::optional<BrowserResponse> matching(const QUrl &url, BrowserResponseType type) const;

    void startLoad(const QUrl &url, const webview::WebHeaders &headers, const QString &method,
                   bool native, int timeoutSeconds);
    void responseTimedOut();
    void sendFirstHop(const QUrl &url, const QString &method);
    void firstHopFinished(const FirstHop &hop);

    void navigationRequested(const webview::WebNavigationAction &action);
    void responseReceived(const webview::WebNavigationResponse &response);
    void serverRedirected(const QUrl &url);
    void loadFailed(const QUrl &url, const QString &message);
    void failLoad(const QString &message);
    void pageTextPosted(const QUrl &frameUrl, const QString &markup, qint64 fullLength);
    void downloadCancelled(const QUrl &url);
    void storeReceivedCookies(const QList<webview::WebCookie> &cookies);
    void authenticationRequested(webview::WebAuthChallenge *challenge);
    void answerClientCertificate(webview::WebAuthChallenge &challenge, const UlvoRequest &request);

    webview::WebEngine &m_engine;
    BrowserDelegate *m_delegate = nullptr;
    std::weak_ptr<const UlvoRequest> m_request;
    std::shared_ptr<const Project> m_project;
    QList<BrowserResponse> m_responses;
    // Of each event of m_responses, at the same index: what its whole address hashes to. Events
    // are matched by it, as their address may be only the beginning.
    QList<QByteArray> m_locationKeys;
    QMap<QString, Cookie> m_receivedCookies;
    std::optional<CookieJar> m_cookieJar;
    bool m_shouldStoreCookies = false;
    bool m_stopped = false;
    // Where the first hop's bytes are being shown: the engine's navigation there is not recorded.
    std::optional<QUrl> m_bytesLoadUrl;
    // The first hop in flight, to cancel it.
    std::shared_ptr<CurlRunner> m_hop;
    // Runs from a native load until its first response: the engine itself never gives up on a
    // server that accepts the connection and stays silent.
    QTimer m_responseTimer;
    // Set while the engine may still report the timed-out load it was told to stop.
    bool m_stoppingTimedOutLoad = false;
};

// The engine's cookie as the cookie file keeps it, and back; nothing for one the file cannot hold.
std::optional<Cookie> cookieFromWebCookie(const webview::WebCookie &cookie);
std::optional<webview::WebCookie> webCookieFromCookie(const Cookie &cookie);

} // namespace ulvo
