#include "transfer/TransferPlan.h"

#include "base/AppSupport.h"
#include "base/Bundle.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "transfer/CookieJar.h"
#include "transfer/RunnerNodeProperty.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ulvo {

namespace {

std::optional<ClientCertificate> presentedCertificate(const UlvoRequest &request,
                                                      const OptionHolder &options)
{
    const std::optional<QUrl> url = request.certUrl();
    // Without a passphrase entry the certificate is not presented at all; an empty passphrase
    // counts as an entry.
    const std::optional<QString> passphrase =
        options.stringValue(ClientOptions::clientCertificatePassphrase);
    if (!url || !passphrase)
        return std::nullopt;
    const QString path = url->toLocalFile();
    const bool pem =
        QFileInfo(path).suffix().compare(QLatin1String("pem"), Qt::CaseInsensitive) == 0;
    return ClientCertificate{path, pem ? QStringLiteral("PEM") : QStringLiteral("P12"),
                             *passphrase};
}

// Whether one piece of the exception list covers the host, as curl's no-proxy list reads it:
// "*" covers every host; otherwise the piece, less a leading dot, names the host itself or a
// domain the host is in. Host names compare ignoring case.
bool isProxyException(const QString &piece, const QString &host)
{
    if (piece == QLatin1String("*"))
        return true;
    const QString domain = piece.startsWith(QLatin1Char('.')) ? piece.mid(1) : piece;
    if (domain.isEmpty())
        return false;
    if (host.compare(domain, Qt::CaseInsensitive) == 0)
        return true;
    return host.size() > domain.size() && host.endsWith(domain, Qt::CaseInsensitive) &&
           host.at(host.size() - domain.size() - 1) == QLatin1Char('.');
}

// Where cookies go while the data folder keeps nothing: a file in this program's temporary folder,
// which no other program empties (nothing keeps a second program of the same data folder out
// then) and which goes at quit, starting with the cookies kept before; empty without a temporary
// folder.
QString sessionCookieFile(const QString &kept)
{
    const std::optional<QString> folder = AppSupport::temporaryDirectory();
    if (!folder)
        return {};
    CookieJar session(QDir(*folder).filePath(QStringLiteral("cookies.dat")));
    session.cookies = CookieJar(kept).cookies;
    // Written even without cookies. Should that fail, the first transfer that stores a cookie
    // says why.
    (void)session.save(false);
    return session.path();
}

} // namespace

TransferPlan TransferPlan::make(const UlvoRequest &request, const OptionHolder &settings)
{
    const std::shared_ptr<OptionHolder> options = request.properties();
    TransferPlan plan;
    plan.timeout = options->isEmptyValue(ClientOptions::timeout)
                       ? GlobalSettings::networkTimeout(settings)
                       : options->intValue(ClientOptions::timeout);
    plan.followRedirects = options->boolValue(ClientOptions::followRedirects);
    plan.keepPostOnRedirect = options->boolValue(ClientOptions::redirectOriginalMethod);
    plan.maxRedirects = options->intValue(ClientOptions::maxRedirects);
    plan.redirectAuth = options->boolValue(ClientOptions::redirectAuth);
    plan.verifyTls = options->boolValue(ClientOptions::sslEnabled);
    plan.clientCertificate = presentedCertificate(request, *options);

    const QUrl url = request.url();
    if (settings.boolValue(globaloptions::kProxyEnabled) && !url.scheme().isEmpty() &&
        !url.host().isEmpty())
        plan.proxy = proxyForURL(url.scheme(), url.host(), settings);

    plan.sendCookies = options->boolValue(ClientOptions::sendCookies);
    plan.storeCookies = options->boolValue(ClientOptions::storeCookies);
    if (plan.sendCookies || plan.storeCookies)
        plan.cookieFile = cookieFilePath();
    const auto version =
        httpVersionFromRawValue(settings.intValue(globaloptions::kPreferredHttpVersion));
    plan.httpVersion = long(version.value_or(HttpVersion::Auto));
    plan.userAgent = transferUserAgent();
    return plan;
}

std::optional<QString> proxyForURL(const QString &scheme, const QString &host,
                                   const OptionHolder &settings)
{
    QStringList exceptions;
    if (const auto noProxy = settings.stringValue(globaloptions::kNoProxy)) {
        for (const QString &piece : noProxy->split(QLatin1Char(',')))
            exceptions.append(piece.trimmed());
    }
    QLatin1String key;
    if (scheme == QLatin1String("http"))
        key = globaloptions::kHttpProxy;
    else if (scheme == QLatin1String("https"))
        key = globaloptions::kHttpsProxy;
    else
        return std::nullopt;
    if (std::any_of(exceptions.begin(), exceptions.end(),
                    [&](const QString &piece) { return isProxyException(piece, host); }))
        return std::nullopt;
    const std::optional<QString> proxy = settings.stringValue(key);
    if (!proxy || proxy->isEmpty())
        return std::nullopt;
    return proxy;
}

QString transferUserAgent()
{
    return QStringLiteral("Ulvo/") + Bundle::shortVersionString().toLower();
}

QString cookieFilePath()
{
    const QString kept = QDir(AppSupport::applicationSupportURL().toLocalFile())
                             .filePath(QStringLiteral("cookies.dat"));
    if (AppSupport::keepsData())
        return kept;
    // Made once, by whichever thread asks first.
    static const QString session = sessionCookieFile(kept);
    return session.isEmpty() ? kept : session;
}

} // namespace ulvo
