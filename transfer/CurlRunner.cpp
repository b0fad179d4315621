#include "transfer/CurlRunner.h"

#include "base/AppSupport.h"
#include "graph/Project.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "transfer/CurlBindings.h"
#include "transfer/CurlCommand.h"
#include "transfer/CurlRequestComposer.h"
#include "transfer/TransferCookies.h"
#include "transfer/TransferPlan.h"
#include "transfer/UlvoRequestTransfer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ulvo {

namespace {

struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

struct BodyFile
{
    QString path;
    FileHandle file;
};

// A new private file for the response body in the project's temporary folder. Created with
// O_EXCL and O_NOFOLLOW, so nothing planted there can redirect the write.
BodyFile createBodyFile(const QString &projectId)
{
    const std::optional<QString> folder = AppSupport::projectTemporaryDirectory(projectId);
    if (!folder)
        throw QvCurlError(CURLE_WRITE_ERROR,
                          QStringLiteral("The project has no temporary folder for the response."));
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(*folder));
    const QString path = QDir(*folder).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".dat"));
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw QvCurlError(
            CURLE_WRITE_ERROR,
            QStringLiteral("The response body file %1 cannot be created (%2).").arg(path, reason));
    }
    return {path, FileHandle(file)};
}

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
    QRegularExpression secrets;
    QByteArray text;
    bool full = false;
};

// Header lines, and the "[name: value]" form libcurl logs HTTP/2 request headers in (the closing
// bracket goes too: a value may hold one), of the credential and cookie headers and of the
// request's headers marked secure.
QRegularExpression secretHeaderPattern(const UlvoRequest &request)
{
    QStringList names = {QStringLiteral("(?:proxy-)?authorization"), QStringLiteral("cookie"),
                         QStringLiteral("set-cookie")};
    for (const Header &header : request.headers()) {
        if (header.secure && !header.key.trimmed().isEmpty())
            names.append(QRegularExpression::escape(header.key.trimmed()));
    }
    return QRegularExpression(
        QStringLiteral(R"((?<![\w-])(%1)(\s*:[ \t]*)([^\r\n]+))").arg(names.join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
}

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
    const QByteArray entry =
        prefix + QString::fromUtf8(data, qsizetype(size))
                     .replace(log.secrets, QStringLiteral("\\1\\2") + maskedSecret)
                     .toUtf8();
    const qsizetype room = CurlRunner::verboseLogLimit - log.text.size();
    log.text.append(entry.left(room));
    log.full = log.text.size() >= CurlRunner::verboseLogLimit;
    return 0;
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

QString verboseText(const QString &version, const QByteArray &log,
                    const QList<QPair<QString, double>> &timings, const QString &command)
{
    QString text = version + QLatin1Char('\n');
    QString captured = QString::fromUtf8(log);
    captured.replace(QStringLiteral("> "), QStringLiteral("\n"));
    text += captured;
    text += QStringLiteral("\nTiming details:\n");
    for (const auto &[name, seconds] : timings)
        text += name + QStringLiteral(": ") + QString::asprintf("%.2f", seconds * 1000.0) +
                QStringLiteral("ms\n");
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
    BodyFile body = createBodyFile(project.id());
    // What libcurl's callbacks and options point at outlives the handle, however this ends.
    HeaderContext headerContext;
    VerboseLog log;
    log.secrets = secretHeaderPattern(request);
    QvCurlSlist headerList;
    TransferCookies cookies(plan);
    CurlEasy easy = CurlEasy::make();
    if (easy.isNull())
        throw makeCurlError(CURLE_FAILED_INIT);
    CURL *curl = easy.get();
    const QString version = QString::fromUtf8(curl_version());

    curlSetOption(curl, CURLOPT_SHARE, static_cast<void *>(curlShareForThisThread()));
    curlSetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curlSetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl offers and decodes every encoding it supports.
    curlSetOption(curl, CURLOPT_ACCEPT_ENCODING, "");
    curlSetOption(curl, CURLOPT_TIMEOUT, long(plan.timeout));
    curlSetOption(curl, CURLOPT_FOLLOWLOCATION, long(plan.followRedirects));
    curlSetPostRedirect(curl, plan.keepPostOnRedirect);
    curlSetOption(curl, CURLOPT_MAXREDIRS, long(plan.maxRedirects));
    curlSetOption(curl, CURLOPT_UNRESTRICTED_AUTH, long(plan.redirectAuth));
    if (!plan.verifyTls) {
        curlSetOption(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curlSetOption(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    }
    if (plan.clientCertificate) {
        curlSetOption(curl, CURLOPT_SSLCERT, plan.clientCertificate->path);
        curlSetOption(curl, CURLOPT_KEYPASSWD, plan.clientCertificate->passphrase);
        curlSetOption(curl, CURLOPT_SSLCERTTYPE, plan.clientCertificate->type);
    }
    // The empty text means no proxy at all, whatever the environment says.
    curlSetOption(curl, CURLOPT_PROXY, plan.proxy.value_or(QString()));
    if (const auto failure = composer.composeRequest(curl, request))
        throw *failure;
    curlSetOption(curl, CURLOPT_URL, QString::fromUtf8(request.url().toEncoded()));

    cookies.configure(curl);

    QStringList lines;
    for (const Header &header : headersForBody(headerLines(request), composer.body()))
        lines.append(header.key + QStringLiteral(": ") + header.value);
    headerList = QvCurlSlist(lines);
    curlSetOption(curl, CURLOPT_HTTPHEADER, headerList.rawSlist());

    curlSetOption(curl, CURLOPT_WRITEDATA, static_cast<void *>(body.file.get()));
    headerContext.curl = curl;
    curlSetOption(curl, CURLOPT_HEADERDATA, static_cast<void *>(&headerContext));
    curlSetHeaderFunction(curl, headerCallback);
    curlSetOption(curl, CURLOPT_NOPROGRESS, 0L);
    curlSetOption(curl, CURLOPT_XFERINFODATA, static_cast<void *>(&m_isCanceled));
    curlSetProgressFunction(curl, progressCallback);
    curlSetOption(curl, CURLOPT_HTTP_VERSION, plan.httpVersion);
    curlSetOption(curl, CURLOPT_DEBUGDATA, static_cast<void *>(&log));
    curlSetDebugFunction(curl, debugCallback);
    curlSetOption(curl, CURLOPT_VERBOSE, 1L);
    curlSetOption(curl, CURLOPT_USERAGENT, plan.userAgent);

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
    // libcurl writes its cookie jar here.
    easy.reset();
    cookies.finish();
    return response;
}

} // namespace ulvo
