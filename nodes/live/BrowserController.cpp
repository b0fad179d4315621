#include "nodes/live/BrowserController.h"

#include "graph/Project.h"
#include "nodes/live/BrowserRequestComposer.h"
#include "platform/crypto/Pkcs12.h"
#include "platform/crypto/Wipe.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "transfer/CurlBindings.h"
#include "transfer/CurlRunner.h"
#include "transfer/TransferPlan.h"
#include "transfer/UlvoRequestTransfer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

namespace ulvo {

Q_LOGGING_CATEGORY(lcBrowser, "ulvo.browser")

namespace {

const QString aboutBlank = QStringLiteral("about:blank");

bool isAboutBlank(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded) == aboutBlank;
}

// One character reference of markup, the '&' at `at`: the character and the length it spans, or
// nothing when the text there is no reference the engine's serialiser writes.
std::optional<std::pair<QString, qsizetype>> characterReference(const QString &text, qsizetype at)
{
    const qsizetype end = text.indexOf(QLatin1Char(';'), at + 1);
    if (end < 0 || end - at > 12)
        return std::nullopt;
    const QStringView name = QStringView(text).mid(at + 1, end - at - 1);
    const qsizetype length = end - at + 1;
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex =
            name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        const char32_t character = code;
        return std::pair{QString::fromUcs4(&character, 1), length};
    }
    static const QMap<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0xA0))},
    };
    const auto found = named.constFind(name.toString());
    if (found == named.constEnd())
        return std::nullopt;
    return std::pair{*found, length};
}

QString decodeCharacterReferences(const QString &text)
{
    QString decoded;
    decoded.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0;
         at = text.indexOf(QLatin1Char('&'), at + 1)) {
        const auto reference = characterReference(text, at);
        if (!reference)
            continue;
        decoded += QStringView(text).mid(from, at - from);
        decoded += reference->first;
        from = at + reference->second;
        at = from - 1;
    }
    decoded += QStringView(text).mid(from);
    return decoded;
}

// A response's header fields as one map; a field named twice holds its values joined by ", ".
QMap<QString, QString> headerMap(const webview::WebHeaders &headers)
{
    QMap<QString, QString> map;
    for (const auto &[name, value] : headers) {
        auto existing = map.find(name);
        if (existing == map.end())
            map.insert(name, value);
        else
            *existing += QStringLiteral(", ") + value;
    }
    return map;
}

qsizetype headerLength(const QMap<QString, QString> &headers)
{
    qsizetype length = 0;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        length += it.key().size() + it.value().size();
    return length;
}

// The fields within `max` characters of names and values, in the map's order: the field the
// bound falls in keeps the beginning of its value (when its name fits), later ones are left out.
void keepHeaders(QMap<QString, QString> &headers, qsizetype max)
{
    qsizetype room = max;
    auto it = headers.begin();
    while (it != headers.end() && it.key().size() + it.value().size() <= room) {
        room -= it.key().size() + it.value().size();
        ++it;
    }
    if (it != headers.end() && it.key().size() < room) {
        qsizetype cut = room - it.key().size();
        if (it.value().at(cut - 1).isHighSurrogate())
            --cut;
        it.value().truncate(cut);
        ++it;
    }
    while (it != headers.end())
        it = headers.erase(it);
}

// What matches an address: a digest of its whole encoded text, which a kept event may no longer
// hold.
QByteArray locationKey(const QString &encoded)
{
    return QCryptographicHash::hash(encoded.toUtf8(), QCryptographicHash::Sha256);
}

// An address as the console names it: its password masked, its beginning when it is long.
QString shownAddress(const QString &encoded)
{
    constexpr qsizetype shown = 200;
    const QString masked = withMaskedPassword(encoded);
    return masked.size() <= shown ? masked : masked.left(shown) + QStringLiteral("…");
}

// The last response's header lines of a transfer, as pairs.
webview::WebHeaders headerFields(const QStringList &lines)
{
    webview::WebHeaders fields;
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || line.startsWith(QLatin1String("HTTP/")))
            continue;
        fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return fields;
}

QList<webview::WebCookie> webCookiesFromJar(const CookieJar &jar)
{
    QList<webview::WebCookie> cookies;
    for (const Cookie &cookie : jar.cookies) {
        if (auto converted = webCookieFromCookie(cookie))
            cookies.append(*converted);
    }
    return cookies;
}

// The port a URL reaches, its scheme's default when it names none.
int effectivePort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

QString passphraseOf(const UlvoRequest &request)
{
    return request.properties()
        ->stringValue(ClientOptions::clientCertificatePassphrase)
        .value_or(QString());
}

} // namespace

std::optional<Cookie> cookieFromWebCookie(const webview::WebCookie &cookie)
{
    std::optional<QDateTime> expires;
    if (cookie.expires.isValid())
        expires = cookie.expires.toUTC();
    Cookie converted(cookie.name, cookie.domain.startsWith(QLatin1Char('.')), cookie.value,
                     cookie.domain, cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path,
                     cookie.secure, cookie.httpOnly, expires);
    if (!converted.isValid())
        return std::nullopt;
    return converted;
}

std::optional<webview::WebCookie> webCookieFromCookie(const Cookie &cookie)
{
    if (!cookie.isValid())
        return std::nullopt;
    webview::WebCookie converted;
    converted.name = cookie.name;
    converted.value = cookie.value;
    // A leading dot is what makes the engine send the cookie to every host of the domain.
    const QString bare =
        cookie.domain.startsWith(QLatin1Char('.')) ? cookie.domain.mid(1) : cookie.domain;
    converted.domain = cookie.flag ? QStringLiteral(".") + bare : bare;
    converted.path = cookie.path;
    if (cookie.expires)
        converted.expires = *cookie.expires;
    converted.secure = cookie.secure;
    converted.httpOnly = cookie.httpOnly;
    return converted;
}

webview::WebEngineOptions BrowserController::engineOptions(const UlvoRequest *request,
                                                           const OptionHolder &settings)
{
    webview::WebEngineOptions options;
    options.validateCertificates =
        !request || request->properties()->boolValue(ClientOptions::sslEnabled);
    options.userAgent = transferUserAgent();
    options.pageTextLimit = maxBodyLength;
    if (!settings.boolValue(globaloptions::kProxyEnabled))
        return options;
    // The transfer engine's reading of the proxy settings; the engine applies the exceptions to
    // each host it connects to (an exception of every host leaves no proxy at all).
    options.proxy.http = proxyForURL(QStringLiteral("http"), {}, settings).value_or(QString());
    options.proxy.https = proxyForURL(QStringLiteral("https"), {}, settings).value_or(QString());
    if (const auto noProxy = settings.stringValue(globaloptions::kNoProxy)) {
        for (const QString &piece : noProxy->split(QLatin1Char(','))) {
            if (!piece.trimmed().isEmpty())
                options.proxy.exceptions.append(piece.trimmed());
        }
    }
    return options;
}

// What the worker of a first hop hands back to the main thread.
struct BrowserController::FirstHop
{
    QUrl url;
    QString method;
    QvCurlResponse response;
    // Set when the transfer failed; nothing else is then used.
    QString error;
    QByteArray body;
};

BrowserController::BrowserController(webview::WebEngine &engine, QObject *parent)
    : QObject(parent), m_engine(engine)
{
    using webview::WebEngine;
    m_responseTimer.setSingleShot(true);
    connect(&m_responseTimer, &QTimer::timeout, this, &BrowserController::responseTimedOut);
    connect(&engine, &WebEngine::navigationRequested, this,
            &BrowserController::navigationRequested);
    connect(&engine, &WebEngine::responseReceived, this, &BrowserController::responseReceived);
    connect(&engine, &WebEngine::serverRedirected, this, &BrowserController::serverRedirected);
    connect(&engine, &WebEngine::loadStarted, this, [this] {
        m_stoppingTimedOutLoad = false;
        if (m_delegate)
            m_delegate->setLoading(true);
    });
    connect(&engine, &WebEngine::loadFinished, this, [this] {
        if (m_delegate)
            m_delegate->setLoading(false);
    });
    connect(&engine, &WebEngine::loadFailed, this, &BrowserController::loadFailed);
    connect(&engine, &WebEngine::pageTextPosted, this, &BrowserController::pageTextPosted);
    connect(&engine, &WebEngine::cookiesListed, this, &BrowserController::storeReceivedCookies);
    connect(&engine, &WebEngine::authenticationRequested, this,
            &BrowserController::authenticationRequested);
    connect(&engine, &WebEngine::downloadCancelled, this, &BrowserController::downloadCancelled);
}

BrowserController::~BrowserController()
{
    if (m_hop)
        m_hop->cancel();
}

void BrowserController::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    m_responseTimer.stop();
    if (m_hop)
        m_hop->cancel();
    m_engine.stop();
    disconnect(&m_engine, nullptr, this, nullptr);
}

void BrowserController::loadBrowserRequest(const std::shared_ptr<const UlvoRequest> &request,
                                           const std::shared_ptr<const Project> &project)
{
    m_request = request;
    m_project = project;
    const std::shared_ptr<OptionHolder> options = request->properties();

    m_engine.setUserAgent(transferUserAgent());
    for (const Header &header : request->headers()) {
        if (Header::normalizedKey(header.key) == QLatin1String("user-agent")) {
            m_engine.setUserAgent(header.value);
            break;
        }
    }
    m_shouldStoreCookies = options->boolValue(ClientOptions::storeCookies);

    const BrowserURLRequest composed = BrowserRequestComposer::makeURLRequest(*request);
    for (const QString &line : composed.leftOut) {
        if (m_delegate)
            m_delegate->browserDidFail(line);
    }
    const QUrl url = composed.url;
    const webview::WebHeaders headers = composed.headers;
    const QString method = QString::fromLatin1(composed.method);
    // The engine would send secure headers on to wherever a redirect leads; the transfer engine
    // sends them only where the rules for credentials allow.
    const bool native =
        method == QLatin1String("GET") && composed.body.isEmpty() && !composed.sendsSecureHeaders;
    const int timeoutSeconds = composed.timeoutSeconds;

    if (!options->boolValue(ClientOptions::sendCookies)) {
        startLoad(url, headers, method, native, timeoutSeconds);
        return;
    }
    m_cookieJar.emplace(cookieFilePath());
    // The page's first request must already carry the jar's cookies.
    m_engine.addCookies(
        webCookiesFromJar(*m_cookieJar),
        [self = QPointer<BrowserController>(this), url, headers, method, native, timeoutSeconds] {
            if (self && !self->m_stopped)
                self->startLoad(url, headers, method, native, timeoutSeconds);
        });
}

void BrowserController::startLoad(const QUrl &url, const webview::WebHeaders &headers,
                                  const QString &method, bool native, int timeoutSeconds)
{
    if (m_delegate)
        m_delegate->setLoading(true);
    if (native) {
        // The first hop of other requests has the transfer engine's own time-out.
        if (timeoutSeconds > 0)
            m_responseTimer.start(std::chrono::seconds(timeoutSeconds));
        m_engine.load(url, headers);
        return;
    }
    if (m_request.expired() || !m_project) {
        loadFailed(url, QStringLiteral("The request is no longer available"));
        return;
    }
    sendFirstHop(url, method);
}

void BrowserController::sendFirstHop(const QUrl &url, const QString &method)
{
    BrowserResponse event;
    event.location = url;
    event.type = BrowserResponseType::request;
    event.method = method;
    record(event);
    if (m_stopped)
        return;

    const auto request = m_request.lock();
    // The transfer engine may change the request it sends; the session's own stays as it is.
    std::shared_ptr<UlvoRequest> copy = request->copy();
    auto runner = std::make_shared<CurlRunner>();
    m_hop = runner;
    // A thread of its own, which ends with the transfer: libcurl and OpenSSL keep per-thread
    // state (the connection cache among it) that goes only when its thread does.
    QThread *worker = QThread::create(
        [self = QPointer<BrowserController>(this), copy, runner, project = m_project, url, method] {
            FirstHop hop{url, method, {}, {}, {}};
            try {
                hop.response = runner->curlPerform(*copy, *project);
                if (hop.response.error) {
                    hop.error = hop.response.error->localizedDescription();
                } else {
                    QFile file(hop.response.output.toLocalFile());
                    if (file.open(QIODevice::ReadOnly))
                        hop.body = file.readAll();
                    else if (hop.response.output.isValid())
                        hop.error =
                            QStringLiteral("The response could not be read: ") + file.errorString();
                }
            } catch (const QvCurlError &error) {
                hop.error = error.localizedDescription();
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, hop = std::move(hop)] {
                if (self && !self->m_stopped)
                    self->firstHopFinished(hop);
            });
        });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void BrowserController::firstHopFinished(const FirstHop &hop)
{
    m_hop.reset();
    if (!hop.error.isEmpty()) {
        loadFailed(hop.url, hop.error);
        return;
    }
    const QvCurlResponse &response = hop.response;
    for (const QString &location : response.visitedLocations) {
        serverRedirected(hop.url.resolved(QUrl(location)));
        if (m_stopped)
            return;
    }
    const QUrl finalUrl = QUrl(response.effectiveUrl.value_or(hop.url.toString()));
    const QString contentType = response.contentType.value_or(QString());
    const QString mimeType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    QString charset;
    for (const QString &parameter : contentType.split(QLatin1Char(';')).mid(1)) {
        const QString trimmed = parameter.trimmed();
        if (trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            charset = trimmed.mid(8).remove(QLatin1Char('"'));
    }

    webview::WebNavigationResponse navigation;
    navigation.url = finalUrl;
    navigation.statusCode = int(response.code);
    navigation.headers = headerFields(response.headers);
    navigation.mimeType = mimeType;
    responseReceived(navigation);
    if (m_stopped)
        return;

    // The cookies the hop received must be in the engine's store before the page's own requests.
    QList<webview::WebCookie> cookies;
    static const QLatin1String setCookie("set-cookie:");
    for (const QString &line : response.allCookieHeaders) {
        const QString value = line.startsWith(setCookie, Qt::CaseInsensitive)
                                  ? line.mid(setCookie.size()).trimmed()
                                  : line.trimmed();
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(value.toUtf8())) {
            cookie.normalize(hop.url);
            webview::WebCookie converted;
            converted.name = QString::fromUtf8(cookie.name());
            converted.value = QString::fromUtf8(cookie.value());
            converted.domain = cookie.domain();
            converted.path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
            if (!cookie.isSessionCookie())
                converted.expires = cookie.expirationDate();
            converted.secure = cookie.isSecure();
            converted.httpOnly = cookie.isHttpOnly();
            cookies.append(converted);
        }
    }
    m_engine.addCookies(cookies, [self = QPointer<BrowserController>(this), body = hop.body,
                                  mimeType, charset, finalUrl] {
        if (self && !self->m_stopped) {
            // The engine offers showing the bytes as a navigation of its own; nothing is sent.
            self->m_bytesLoadUrl = finalUrl;
            self->m_engine.loadBytes(body,
                                     mimeType.isEmpty() ? QStringLiteral("text/html") : mimeType,
                                     charset, finalUrl);
        }
    });
}

void BrowserController::responseTimedOut()
{
    // The engine reports the load it is told to stop as cancelled; the reason is the time-out.
    m_stoppingTimedOutLoad = true;
    m_engine.stop();
    failLoad(makeCurlError(CURLE_OPERATION_TIMEDOUT).localizedDescription());
}

void BrowserController::report(const BrowserResponse &event)
{
    if (!m_delegate)
        return;
    m_delegate->setCurrentResponse(event);
    if (!isAboutBlank(event.location))
        m_delegate->browserDidRecord(event);
}

QByteArray BrowserController::keep(BrowserResponse &event)
{
    const QString encoded = event.location.toString(QUrl::FullyEncoded);
    event.fullLocationLength.reset();
    if (encoded.size() <= maxLocationLength)
        return locationKey(encoded);
    // A page may keep opening addresses of hundreds of KiB; every event would hold one, and so
    // would every line a condition logs about it.
    qsizetype cut = maxLocationLength;
    // Never inside a percent escape, which would read as a literal "%" then.
    if (encoded.at(cut - 1) == QLatin1Char('%'))
        cut -= 1;
    else if (encoded.at(cut - 2) == QLatin1Char('%'))
        cut -= 2;
    event.location = QUrl(encoded.left(cut));
    event.fullLocationLength = encoded.size();
    // Said once per address opened, not for each of its events.
    if (m_delegate &&
        (event.type == BrowserResponseType::request || event.type == BrowserResponseType::redirect))
        m_delegate->browserDidFail(
            QStringLiteral("The address %1 is %L2 characters long: only its first %L3 are kept.")
                .arg(shownAddress(encoded))
                .arg(encoded.size())
                .arg(cut));
    return locationKey(encoded);
}

void BrowserController::record(BrowserResponse event)
{
    const QByteArray key = keep(event);
    append(event, key);
    report(event);
}

void BrowserController::append(BrowserResponse event, const QByteArray &key)
{
    // A page that reloads itself must not grow the session without end: the outputs need the
    // latest page text only, earlier ones stay as metadata; and the cookies of a response are
    // only read when it is reported, or by the page text that follows it, which has none.
    if (event.type == BrowserResponseType::body || event.type == BrowserResponseType::response) {
        for (BrowserResponse &earlier : m_responses) {
            if (earlier.type != event.type)
                continue;
            if (event.type == BrowserResponseType::body)
                earlier.body.reset();
            else
                earlier.cookies.clear();
        }
    }
    // The oldest events go first, but never the latest page text (the only event that still
    // holds one): a session ended now reports it.
    while (m_responses.size() >= maxRecordedEvents) {
        const BrowserResponse &oldest = m_responses.first();
        const qsizetype gone = oldest.type == BrowserResponseType::body && oldest.body ? 1 : 0;
        m_responses.removeAt(gone);
        m_locationKeys.removeAt(gone);
    }
    m_responses.append(std::move(event));
    m_locationKeys.append(key);
}

std::optional<BrowserResponse> BrowserController::matching(const QUrl &url,
                                                           BrowserResponseType type) const
{
    const QByteArray key = locationKey(url.toString(QUrl::FullyEncoded));
    for (qsizetype i = m_responses.size() - 1; i >= 0; --i) {
        if (m_responses.at(i).type == type && m_locationKeys.at(i) == key)
            return m_responses.at(i);
    }
    return std::nullopt;
}

void BrowserController::navigationRequested(const webview::WebNavigationAction &action)
{
    if (action.url.isEmpty())
        return;
    if (m_bytesLoadUrl && *m_bytesLoadUrl == action.url) {
        m_bytesLoadUrl.reset();
        return;
    }
    BrowserResponse event;
    event.location = action.url;
    event.type = BrowserResponseType::request;
    if (!action.method.isEmpty())
        event.method = action.method;
    record(event);
}

void BrowserController::responseReceived(const webview::WebNavigationResponse &response)
{
    // Only HTTP responses count: what the engine shows from memory has no status.
    if (response.url.isEmpty() || response.statusCode <= 0)
        return;
    if (response.mainFrame)
        m_responseTimer.stop();
    const auto request = matching(response.url, BrowserResponseType::request);
    if (!request)
        return;
    const auto session = m_request.lock();
    if (!session || session->properties()->boolValue(ClientOptions::storeCookies))
        m_engine.listCookies();

    BrowserResponse event;
    event.location = response.url;
    event.type = BrowserResponseType::response;
    event.statusCode = response.statusCode;
    event.method = request->method;
    event.headers = headerMap(response.headers);
    if (const qsizetype length = headerLength(event.headers); length > maxHeaderLength) {
        keepHeaders(event.headers, maxHeaderLength);
        if (m_delegate)
            m_delegate->browserDidFail(
                QStringLiteral("The header fields of the response of %1 are %L2 characters long: "
                               "only the first %L3 are kept.")
                    .arg(shownAddress(response.url.toString(QUrl::FullyEncoded)))
                    .arg(length)
                    .arg(headerLength(event.headers)));
    }
    event.cookies = receivedCookies();
    if (!response.mimeType.isEmpty())
        event.mimeType = response.mimeType;
    record(event);
}

void BrowserController::serverRedirected(const QUrl &url)
{
    if (url.isEmpty())
        return;
    BrowserResponse redirect;
    redirect.location = url;
    redirect.type = BrowserResponseType::redirect;
    redirect.statusCode = 300;
    const QByteArray key = keep(redirect);
    BrowserResponse request;
    request.location = redirect.location;
    request.fullLocationLength = redirect.fullLocationLength;
    request.type = BrowserResponseType::request;
    // Only the redirect is reported; the request that follows it is not.
    report(redirect);
    append(redirect, key);
    append(request, key);
}

void BrowserController::loadFailed(const QUrl &, const QString &message)
{
    m_responseTimer.stop();
    if (std::exchange(m_stoppingTimedOutLoad, false))
        return;
    failLoad(message);
}

void BrowserController::failLoad(const QString &message)
{
    if (!m_delegate)
        return;
    m_delegate->browserDidFail(message);
    m_delegate->setLoading(false);
}

QString BrowserController::bodyText(const QString &markup, const QString &mimeType, bool cut)
{
    const QString type = mimeType.toLower();
    if (type != QLatin1String("text/plain") && type != QLatin1String("application/json"))
        return markup;
    static const QRegularExpression contentExtractExpression(
        QStringLiteral("<pre.*?>(.*)</pre>"), QRegularExpression::DotMatchesEverythingOption);
    // The beginning of a long page ends before its pre element does.
    static const QRegularExpression cutContentExpression(
        QStringLiteral("<pre.*?>(.*)"), QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch match = contentExtractExpression.match(markup);
    if (!match.hasMatch() && cut)
        match = cutContentExpression.match(markup);
    if (!match.hasMatch())
        return markup;
    // The engine escaped the document's text to put it in markup; the body is that text.
    return decodeCharacterReferences(match.captured(1));
}

void BrowserController::pageTextPosted(const QUrl &frameUrl, const QString &markup,
                                       qint64 fullLength)
{
    if (frameUrl.isEmpty())
        return;
    const auto response = matching(frameUrl, BrowserResponseType::response);
    if (!response || !response->mimeType)
        return;
    BrowserResponse event = *response;
    event.location = frameUrl;
    event.type = BrowserResponseType::body;
    const bool longer = markup.size() > maxBodyLength;
    const bool cut = fullLength > markup.size() || longer;
    QString body = bodyText(longer ? markup.left(maxBodyLength) : markup, *response->mimeType, cut);
    if (body.size() > maxBodyLength)
        body.truncate(maxBodyLength);
    event.body = std::move(body);
    if (cut) {
        event.fullBodyLength = std::max<qint64>(fullLength, markup.size());
        if (m_delegate)
            m_delegate->browserDidFail(
                QStringLiteral("The page text of %1 is %L2 characters long: only its first %L3 "
                               "are kept.")
                    .arg(shownAddress(frameUrl.toString(QUrl::FullyEncoded)))
                    .arg(*event.fullBodyLength)
                    .arg(event.body->size()));
    }
    event.cookies.clear();
    event.log.reset();
    record(event);
}

void BrowserController::downloadCancelled(const QUrl &url)
{
    if (m_delegate)
        m_delegate->browserDidFail(
            QStringLiteral("The page started a download of %1; it was cancelled: pages may not "
                           "save files.")
                .arg(shownAddress(url.toString(QUrl::FullyEncoded))));
}

void BrowserController::storeReceivedCookies(const QList<webview::WebCookie> &cookies)
{
    if (!m_cookieJar || !m_shouldStoreCookies)
        return;
    QList<Cookie> stored;
    for (const webview::WebCookie &webCookie : cookies) {
        const auto cookie = cookieFromWebCookie(webCookie);
        if (!cookie)
            continue;
        // A cookie the jar already held enters this session's list only to replace one of its
        // name received earlier: the list shows what the session brought, not what it was sent.
        if (!m_cookieJar->cookies.contains(*cookie) || m_receivedCookies.contains(cookie->name))
            m_receivedCookies.insert(cookie->name, *cookie);
        m_cookieJar->merge({*cookie});
        stored.append(*cookie);
    }
    if (stored.isEmpty())
        return;
    // The file may have changed since the session loaded it (a transfer wrote it): what it holds
    // now is merged, so its other cookies stay, and it is written once for the whole list.
    CookieJar file(m_cookieJar->path());
    file.merge(stored);
    const auto saved = file.save(false);
    if (!saved && m_delegate)
        m_delegate->browserDidFail(QStringLiteral("Could not save the cookies: ") + saved.error());
}

void BrowserController::authenticationRequested(webview::WebAuthChallenge *challenge)
{
    if (!challenge)
        return;
    const auto request = m_request.lock();
    // The certificate is the request's credential for its own server: a page that leads to
    // another host or port does not get it presented there.
    if (challenge->kind() == webview::WebAuthChallenge::Kind::ClientCertificate && request &&
        request->certUrl() &&
        challenge->host().compare(request->url().host(), Qt::CaseInsensitive) == 0 &&
        challenge->port() == effectivePort(request->url())) {
        answerClientCertificate(*challenge, *request);
        return;
    }
    // Server trust is the engine's own policy, set from the request when the engine was made.
    const char *kind = challenge->kind() == webview::WebAuthChallenge::Kind::ClientCertificate
                           ? "client certificate"
                       : challenge->kind() == webview::WebAuthChallenge::Kind::HttpAuthentication
                           ? "HTTP authentication"
                           : "other";
    if (QSettings().value(cancelUnsupportedChallengesKey, false).toBool()) {
        qCInfo(lcBrowser, "[BrowserNode] Canceling unsupported authentication challenge: %s", kind);
        challenge->cancel();
        return;
    }
    qCInfo(lcBrowser, "[BrowserNode] Using default handling for authentication challenge: %s",
           kind);
    challenge->performDefault();
}

void BrowserController::answerClientCertificate(webview::WebAuthChallenge &challenge,
                                                const UlvoRequest &request)
{
    const QString path = request.certUrl()->toLocalFile();
    QByteArray passphrase = passphraseOf(request).toUtf8();
    WipeUnlessKept wipePassphrase(passphrase);
    QString error;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        QByteArray data = file.readAll();
        WipeUnlessKept wipeData(data);
        if (QFileInfo(path).suffix().toLower() == QLatin1String("pem")) {
            Pkcs12Result packed = pkcs12FromPem(data, passphrase);
            if (packed.ok())
                data = std::move(packed.bytes);
            else
                error = packed.error;
        }
        if (error.isEmpty() && challenge.useClientCertificate(data, passphrase, &error))
            return;
    }
    if (m_delegate)
        m_delegate->browserDidFail(QStringLiteral("Could not load certificate: ") + error);
    challenge.cancel();
}

} // namespace ulvo
