#include "transfer/CurlRunner.h"

#include "graph/Project.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "transfer/CurlBindings.h"
#include "transfer/CurlCommand.h"
#include "transfer/CurlRequestComposer.h"
#include "transfer/ResponseBodyFolder.h"
#include "transfer/SecretHeaderMask.h"
#include "transfer/TransferCookies.h"
#include "transfer/TransferPlan.h"
#include "transfer/UlvoRequestTransfer.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace ulvo {

namespace {

struct HeaderContext
{
    CURL *curl = nullptr;
    long lastRedirectCount = 0;
    QStringList headers;
    QStringList cookieHeaders;
    QStringList visitedLocations;
};

size_t headerCallback(char *line, size_t size, size_t count, void *context)
{
    const size_t n = size * count;
    if (count == 0 || !line || !context)
        return n;
    auto &header = *static_cast<HeaderContext *>(context);
    const QString text = QString::fromUtf8(line, qsizetype(n));
    long redirects = -1;
    curlGetInfo(header.curl, CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects != header.lastRedirectCount) {
        // A new response after a redirect has begun.
        header.headers.clear();
        if (const auto url = curlInfoString(header.curl, CURLINFO_EFFECTIVE_URL))
            header.visitedLocations.append(*url);
    }
    header.lastRedirectCount = redirects;
    header.headers.append(text);
    if (text.contains(QLatin1String("set-cookie"), Qt::CaseInsensitive))
        header.cookieHeaders.append(text);
    return n;
}

int progressCallback(void *canceled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return canceled && static_cast<std::atomic<bool> *>(canceled)->load(std::memory_order_relaxed)
               ? 1
               : 0;
}

// libcurl's verbose log as its own writer would print it to stderr ("* " info, "< " received
// and "> " sent headers), with the values of credential, cookie and secure headers masked before
// they are kept, and cut at the limit.
struct VerboseLog
{
    explicit VerboseLog(const UlvoRequest &request) : mask(request) {}

    SecretHeaderMask mask;
    QByteArray text;
    bool full = false;
};

int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *context)
{
    auto &log = *static_cast<VerboseLog *>(context);
    const char *prefix = nullptr;
    switch (type) {
    case CURLINFO_TEXT:
        prefix = "* ";
        break;
    case CURLINFO_HEADER_IN:
        prefix = "< ";
        break;
    case CURLINFO_HEADER_OUT:
        prefix = "> ";
        break;
    default:
        return 0;
    }
    if (log.full)
        return 0;
    log.text.append(prefix);
    log.mask.appendMasked(log.text, data, qsizetype(size));
    if (log.text.size() >= CurlRunner::verboseLogLimit) {
        log.text.truncate(CurlRunner::verboseLogLimit);
        log.full = true;
    }
    return 0;
}

// The lines of the headers marked secure in the list libcurl reads. libcurl keeps its own
// credential headers (Authorization, Cookie) from other hosts after a redirect, but would send
// these to any host a redirect names, and in clear text after a redirect from https to http.
// Before each request libcurl sends, each line is cut to its bare name ("Name:", for which
// libcurl sends nothing) unless the request goes to the scheme, host and port of the first, or
// the user lets credentials follow redirects and both ends are https; it is put back whole when
// a later redirect returns there. The list is ours, so its lines may be rewritten in place.
struct SecureHeaderLines
{
    struct Line
    {
        char *data;
        QByteArray whole;
        // Just past the first colon.
        qsizetype nameEnd;
    };

    CURL *curl = nullptr;
    QUrl origin;
    bool redirectAuth = false;
    std::vector<Line> lines;
};

bool maySendSecureHeaders(const QUrl &origin, const QUrl &target, bool redirectAuth)
{
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    };
    if (origin.scheme() == target.scheme() && origin.host() == target.host() &&
        port(origin) == port(target))
        return true;
    return redirectAuth && origin.scheme() == QLatin1String("https") &&
           target.scheme() == QLatin1String("https");
}

int prereqCallback(void *context, char *, char *, int, int)
{
    auto &secure = *static_cast<SecureHeaderLines *>(context);
    const std::optional<QString> url = curlInfoString(secure.curl, CURLINFO_EFFECTIVE_URL);
    const bool send = url && maySendSecureHeaders(secure.origin, QUrl(*url), secure.redirectAuth);
    for (const SecureHeaderLines::Line &line : secure.lines) {
        if (send)
            std::memcpy(line.data, line.whole.constData(), std::size_t(line.whole.size()) + 1);
        else
            line.data[line.nameEnd] = '\0';
    }
    return CURL_PREREQFUNC_OK;
}

// A byte count or rate; -1 when libcurl does not give it.
curl_off_t offsetInfo(CURL *curl, CURLINFO info)
{
    curl_off_t value = -1;
    curlGetInfo(curl, info, &value);
    return value;
}

double timing(CURL *curl, CURLINFO info)
{
    double seconds = -1.0;
    curlGetInfo(curl, info, &seconds);
    return seconds;
}

// What libcurl's text for a failure leaves out: the URL when libcurl could not use it, otherwise
// the host and port the transfer was talking to and the proxy in between. Passwords masked.
QString failureFacts(CURLcode code, const QString &url, const TransferPlan &plan)
{
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return {};
    const QUrl parsed(url);
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL ||
        parsed.host().isEmpty())
        return QStringLiteral("URL ") + withMaskedPassword(url);
    const QString host = parsed.host().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + parsed.host() + QLatin1Char(']')
                             : parsed.host();
    const int port = parsed.port(parsed.scheme() == QLatin1String("https") ? 443 : 80);
    QString facts = QStringLiteral("host %1:%2").arg(host).arg(port);
    if (plan.proxy)
        facts += QStringLiteral(", proxy ") + withMaskedPassword(*plan.proxy);
    return facts;
}

QString verboseText(const QString &version, const QByteArray &log,
                    const QList<QPair<QString, double>> &timings, const QString &command)
{
    QString text = version + QLatin1Char('\n');
    QString captured = QString::fromUtf8(log);
    captured.replace(QStringLiteral("> "), QStringLiteral("\n"));
    text += captured;
    text += QStringLiteral("\nTiming details:\n");
    for (const auto &[name, seconds] : timings) {
        // The C library's own rounding, without Qt's format parser.
        char milliseconds[64];
        std::snprintf(milliseconds, sizeof milliseconds, "%.2f", seconds * 1000.0);
        text += name + QStringLiteral(": ") + QLatin1String(milliseconds) + QStringLiteral("ms\n");
    }
    text += QStringLiteral("\nEquivalent Curl Command:\n") + command;
    return text;
}

} // namespace

QvCurlResponse CurlRunner::curlPerform(UlvoRequest &request, const Project &project)
{
    return curlPerform(request, project, *GlobalSettings::shared().options());
}

QvCurlResponse CurlRunner::curlPerform(UlvoRequest &request, const Project &project,
                                       const OptionHolder &settings)
{
    const TransferPlan plan = TransferPlan::make(request, settings);
    auto composed = composedBody(request);
    if (!composed)
        throw composed.error();
    CurlRequestComposer composer(std::move(composed).value());
    ResponseBodyFile body = ResponseBodyFolder::forThisThread().create(project.id());
    // What libcurl's callbacks and options point at outlives the handle, however this ends.
    HeaderContext headerContext;
    VerboseLog log(request);
    QvCurlSlist headerList;
    SecureHeaderLines secureLines;
    TransferCookies cookies(plan);
    CurlEasyLease easy = CurlEasyLease::forThisThread();
    if (easy.isNull())
        throw makeCurlError(CURLE_FAILED_INIT);
    CURL *curl = easy.get();
    // libcurl composes the text anew, asking every library it uses, on each call.
    static const QString version = QString::fromUtf8(curl_version());

    // Each option is checked: one libcurl refuses fails the transfer, named, before anything is
    // sent, above all the protocol limits.
    CurlOptionCheck options;
    options.require(
        curlSetOption(curl, CURLOPT_SHARE, static_cast<void *>(curlShareForThisThread())));
    options.require(curlSetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    options.require(curlSetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    // libcurl offers and decodes every encoding it supports.
    options.require(curlSetOption(curl, CURLOPT_ACCEPT_ENCODING, ""));
    options.require(curlSetOption(curl, CURLOPT_TIMEOUT, long(plan.timeout)));
    options.require(curlSetOption(curl, CURLOPT_FOLLOWLOCATION, long(plan.followRedirects)));
    options.require(curlSetPostRedirect(curl, plan.keepPostOnRedirect));
    options.require(curlSetOption(curl, CURLOPT_MAXREDIRS, long(plan.maxRedirects)));
    options.require(curlSetOption(curl, CURLOPT_UNRESTRICTED_AUTH, long(plan.redirectAuth)));
    if (!plan.verifyTls) {
        options.require(curlSetOption(curl, CURLOPT_SSL_VERIFYHOST, 0L));
        options.require(curlSetOption(curl, CURLOPT_SSL_VERIFYPEER, 0L));
    }
    if (plan.clientCertificate) {
        options.require(curlSetOption(curl, CURLOPT_SSLCERT, plan.clientCertificate->path));
        options.require(curlSetOption(curl, CURLOPT_KEYPASSWD, plan.clientCertificate->passphrase));
        options.require(curlSetOption(curl, CURLOPT_SSLCERTTYPE, plan.clientCertificate->type));
    }
    // The empty text means no proxy at all, whatever the environment says.
    options.require(curlSetOption(curl, CURLOPT_PROXY, plan.proxy.value_or(QString())));
    if (const auto failure = composer.composeRequest(curl, request))
        throw *failure;
    options.require(curlSetOption(curl, CURLOPT_URL, QString::fromUtf8(request.url().toEncoded())));

    if (const auto failure = cookies.configure(curl))
        throw *failure;

    const QList<Header> sentHeaders = headersForBody(headerLines(request), composer.body());
    QStringList lines;
    for (const Header &header : sentHeaders)
        lines.append(header.key + QStringLiteral(": ") + header.value);
    auto builtList = QvCurlSlist::make(lines);
    if (!builtList)
        throw builtList.error();
    headerList = std::move(builtList).value();
    options.require(curlSetOption(curl, CURLOPT_HTTPHEADER, headerList.rawSlist()));
    secureLines.curl = curl;
    secureLines.origin = request.url();
    secureLines.redirectAuth = plan.redirectAuth;
    curl_slist *item = headerList.rawSlist();
    for (const Header &header : sentHeaders) {
        // Cut at the first colon, where libcurl ends the name, whatever the key holds.
        if (header.secure) {
            const QByteArray whole(item->data);
            secureLines.lines.push_back({item->data, whole, whole.indexOf(':') + 1});
        }
        item = item->next;
    }
    if (!secureLines.lines.empty()) {
        options.require(curlSetOption(curl, CURLOPT_PREREQDATA, static_cast<void *>(&secureLines)));
        options.require(curlSetPrereqFunction(curl, prereqCallback));
    }

    options.require(curlSetOption(curl, CURLOPT_BUFFERSIZE, receiveBufferSize));
    options.require(curlSetOption(curl, CURLOPT_WRITEDATA, static_cast<void *>(body.file.get())));
    headerContext.curl = curl;
    options.require(curlSetOption(curl, CURLOPT_HEADERDATA, static_cast<void *>(&headerContext)));
    options.require(curlSetHeaderFunction(curl, headerCallback));
    options.require(curlSetOption(curl, CURLOPT_NOPROGRESS, 0L));
    options.require(curlSetOption(curl, CURLOPT_XFERINFODATA, static_cast<void *>(&m_isCanceled)));
    options.require(curlSetProgressFunction(curl, progressCallback));
    options.require(curlSetOption(curl, CURLOPT_HTTP_VERSION, plan.httpVersion));
    options.require(curlSetOption(curl, CURLOPT_DEBUGDATA, static_cast<void *>(&log)));
    options.require(curlSetDebugFunction(curl, debugCallback));
    options.require(curlSetOption(curl, CURLOPT_VERBOSE, 1L));
    options.require(curlSetOption(curl, CURLOPT_USERAGENT, plan.userAgent));

    if (const auto &failure = options.failure())
        throw *failure;

    const CURLcode result = curl_easy_perform(curl);

    QvCurlResponse response;
    response.output = QUrl::fromLocalFile(body.path);
    if (result != CURLE_OK)
        response.error = makeCurlError(result);
    response.headers = headerContext.headers;
    response.allCookieHeaders = headerContext.cookieHeaders;
    curlGetInfo(curl, CURLINFO_RESPONSE_CODE, &response.code);
    response.scheme = curlInfoString(curl, CURLINFO_SCHEME);
    curlGetInfo(curl, CURLINFO_TOTAL_TIME, &response.totalTime);
    response.totalBytes = double(offsetInfo(curl, CURLINFO_SIZE_DOWNLOAD_T));
    response.contentType = curlInfoString(curl, CURLINFO_CONTENT_TYPE);
    response.speed = double(offsetInfo(curl, CURLINFO_SPEED_DOWNLOAD_T));
    response.effectiveMethod = curlInfoString(curl, CURLINFO_EFFECTIVE_METHOD);
    response.redirectCount = -1;
    curlGetInfo(curl, CURLINFO_REDIRECT_COUNT, &response.redirectCount);
    response.effectiveUrl = curlInfoString(curl, CURLINFO_EFFECTIVE_URL);
    response.visitedLocations = headerContext.visitedLocations;
    if (response.error)
        response.error->facts = failureFacts(
            result, response.effectiveUrl.value_or(QString::fromUtf8(request.url().toEncoded())),
            plan);

    const QList<QPair<QString, double>> timings = {
        {QStringLiteral("namelookup"), timing(curl, CURLINFO_NAMELOOKUP_TIME)},
        {QStringLiteral("connect"), timing(curl, CURLINFO_CONNECT_TIME)},
        {QStringLiteral("appconnect"), timing(curl, CURLINFO_APPCONNECT_TIME)},
        {QStringLiteral("pretransfer"), timing(curl, CURLINFO_PRETRANSFER_TIME)},
        {QStringLiteral("redirect"), timing(curl, CURLINFO_REDIRECT_TIME)},
        {QStringLiteral("starttransfer"), timing(curl, CURLINFO_STARTTRANSFER_TIME)},
        {QStringLiteral("total"), timing(curl, CURLINFO_TOTAL_TIME)},
    };
    response.timingDetails = timings;
    response.verbose = verboseText(version, log.text, timings, curlCommand(request, plan));

    // A body that did not reach the disk whole must not pass for a complete response.
    if (std::fclose(body.file.release()) != 0 && !response.error)
        response.error = makeCurlError(CURLE_WRITE_ERROR);
    cookies.collect(curl);
    easy.flushCookies();
    cookies.finish();
    return response;
}

} // namespace ulvo
