/*
 * Fetches a small JSON feed over https and decides whether it names a newer release than the
 * running one. A check goes from start() through the reply's signals to replyFinished(), which
 * picks one result and hands it to finish(). The time limit and the size limit both work by
 * setting a flag and aborting the reply, and replyFinished() reads those flags to tell its own
 * aborts from network errors. The state belongs to a single check and is reset at the next start,
 * so a second start is refused while one runs.
 */
#include "transfer/UpdateCheck.h"

#include "base/JsonText.h"
#include "documents/UlvoVersion.h"
#include "records/GlobalSettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace ulvo {

std::optional<QVersionNumber> parseReleaseVersion(const QString &text)
{
    // At most six digits keep each component well within an int, and the pattern must match before
    // the text is parsed, because fromString would accept a number followed by other text.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6}){0,3}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // Trailing zero components name the same release: 2.1 is 2.1.0.
    return QVersionNumber::fromString(text).normalized();
}

bool isNewerVersion(const QString &published, const QString &running)
{
    const auto newest = parseReleaseVersion(published);
    const auto current = parseReleaseVersion(running);
    return newest && current && QVersionNumber::compare(*newest, *current) > 0;
}

UpdateCheck::UpdateCheck(QObject *parent) : UpdateCheck(Limits{}, parent)
{}

UpdateCheck::UpdateCheck(Limits limits, QObject *parent)
    : QObject(parent), m_limits(std::move(limits)), m_deadline(new QTimer(this))
{
    // One timer covers the whole check, redirects and body included, since it is started once and
    // not restarted when data arrives. The flag is set before the abort because abort() emits
    // finished() at once, and replyFinished() needs the flag to name the cause.
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
}

UpdateCheck::~UpdateCheck()
{
    // Leaving with a transfer running must not report into a half-destroyed object.
    if (m_reply) {
        // Aborting emits finished(), so the connections go first; otherwise replyFinished() would
        // run during destruction.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QUrl UpdateCheck::configuredFeedUrl()
{
    const std::optional<QString> stored =
        GlobalSettings::shared().options()->stringValue(globaloptions::kUpdateFeedUrl);
    // The stored text wins whenever there is one, even if it is empty. Strict parsing leaves a
    // malformed address invalid instead of repairing it, and start() then reports it as a failure.
    const QString text = stored ? *stored : QStringLiteral(ULVO_UPDATE_FEED_URL);
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

QUrl UpdateCheck::changelogUrl(const QUrl &feedUrl)
{
    QUrl changelog;
    changelog.setScheme(feedUrl.scheme());
    changelog.setHost(feedUrl.host());
    changelog.setPort(feedUrl.port());
    changelog.setPath(QStringLiteral("/changelog.html"));
    return changelog;
}

bool UpdateCheck::start(const QUrl &feedUrl, const QString &runningVersion)
{
    if (m_running)
        return false;
    // Marked as running before the address is checked, so the failure queued below also counts as
    // a running check and a second start is refused until it is reported.
    m_running = true;
    m_feedUrl = feedUrl;
    m_runningVersion = runningVersion;
    m_body.clear();
    m_timedOut = false;
    m_tooLarge = false;

    if (!feedUrl.isValid() || feedUrl.scheme() != QLatin1String("https") ||
        feedUrl.host().isEmpty()) {
        // Queued so that finished() is not emitted before start() has returned. With this object
        // as the context, the call is dropped if the check is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                finish(failure(tr("The update feed address is not an https address: %1")
                                   .arg(m_feedUrl.toDisplayString())));
            },
            Qt::QueuedConnection);
        return true;
    }

    // A network stack of its own for each check: nothing of one answer (connection, TLS
    // session, cookie) stands in for the next, and nothing of it outlives the check.
    m_manager = new QNetworkAccessManager(this);

    QNetworkRequest request(feedUrl);
    // This policy refuses a redirect from https to http; such a reply ends with
    // InsecureRedirectError, which replyFinished() reports in its own words.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // The file replaces the default authorities for this request alone; other connections of the
    // application keep theirs.
    if (!m_limits.caCertificatesFile.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(m_limits.caCertificatesFile));
        request.setSslConfiguration(tls);
    }

    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A declared length over the bound ends the transfer before any of it is read.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_limits.maxBodyBytes) {
            m_tooLarge = true;
            // Has to stay the last step: the abort runs replyFinished(), which clears m_reply
            // before control comes back here.
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::replyFinished);
    m_deadline->start(m_limits.timeout);
    return true;
}

void UpdateCheck::readBody()
{
    // Data may still be announced after the reply was given up or found too large; it is left
    // unread.
    if (!m_reply || m_tooLarge)
        return;
    // One byte past the bound is enough to know the body is too large.
    m_body += m_reply->read(m_limits.maxBodyBytes + 1 - m_body.size());
    if (m_body.size() > m_limits.maxBodyBytes) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void UpdateCheck::replyFinished()
{
    m_deadline->stop();
    // Picks up what arrived after the last readyRead. It runs before the tests below because it
    // may itself find the body too large.
    if (!m_tooLarge && !m_timedOut && m_reply->error() == QNetworkReply::NoError)
        readBody();
    // The member is cleared so that the timer and the destructor see no transfer, while the local
    // pointer stays usable for the rest of this method: deleteLater() waits for the event loop.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // The reply goes with its manager, once its own signal has returned.
    m_manager->deleteLater();
    m_manager = nullptr;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The order matters: an abort by either limit also leaves an error on the reply, so the flags
    // are tested first. The HTTP status comes before the general error because Qt reports a 404 as
    // an error too, and the status makes the clearer message.
    if (m_tooLarge) {
        finish(failure(tr("The update feed is larger than %1 bytes.").arg(m_limits.maxBodyBytes)));
    } else if (m_timedOut) {
        // The limit is kept in milliseconds: 10000 is shown as 10 and 2500 as 2.5.
        finish(failure(tr("The update server did not answer within %1 seconds.")
                           .arg(double(m_limits.timeout.count()) / 1000.0)));
    } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
        finish(failure(tr("The update server redirected to an address that is not https.")));
    } else if (status.isValid() && status.toInt() != 200) {
        // Our own words: the server's reason phrase is not shown to the user.
        finish(failure(tr("The update server answered with HTTP status %1.").arg(status.toInt())));
    } else if (reply->error() != QNetworkReply::NoError) {
        finish(failure(reply->errorString()));
    } else {
        finish(resultFor(m_body));
    }
}

UpdateCheckResult UpdateCheck::resultFor(const QByteArray &body) const
{
    const std::optional<OrderedJson> json = parseJson(body);
    if (!json)
        return failure(tr("The update feed is not JSON."));
    const CodingResult<UlvoVersion> feed = UlvoVersion::fromJson(*json);
    if (!feed)
        return failure(tr("The update feed is not valid: %1").arg(feed.error().message()));
    if (!parseReleaseVersion(feed->version))
        return failure(tr("The update feed's version is not a version number."));
    // Checked separately because isNewerVersion() gives false for an unreadable version, which
    // would otherwise pass for being up to date.
    if (!parseReleaseVersion(m_runningVersion))
        return failure(tr("The running version is not a version number."));

    UpdateCheckResult result;
    result.outcome = isNewerVersion(feed->version, m_runningVersion)
                         ? UpdateCheckResult::Outcome::UpdateAvailable
                         : UpdateCheckResult::Outcome::UpToDate;
    result.publishedVersion = feed->version;
    result.changelogUrl = changelogUrl(m_feedUrl);
    return result;
}

UpdateCheckResult UpdateCheck::failure(const QString &reason) const
{
    // The outcome keeps its default, Failed. The change log address is filled in here too, so a
    // failed check can still offer it.
    UpdateCheckResult result;
    result.reason = reason;
    result.changelogUrl = changelogUrl(m_feedUrl);
    return result;
}

void UpdateCheck::finish(const UpdateCheckResult &result)
{
    // Cleared before the signal so that a receiver may start the next check from its slot.
    m_running = false;
    emit finished(result);
}

} // namespace ulvo
