#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace ulvo {

// A release version as the update feed publishes it and the application carries it: one to four
// whole numbers of at most six digits, separated by dots ("2.0.10"). Nothing for any other text,
// so markup or a long string from a server never gets as far as an alert.
std::optional<QVersionNumber> parseReleaseVersion(const QString &text);
// Whether `published` is a newer release than `running`, compared number by number (2.0.10 is
// newer than 2.0.9; 2.1 and 2.1.0 are the same release). False when either is no release version.
bool isNewerVersion(const QString &published, const QString &running);

// How one update check ended.
struct UpdateCheckResult
{
    enum class Outcome { UpToDate, UpdateAvailable, Failed };

    Outcome outcome = Outcome::Failed;
    // The version the feed published (UpToDate and UpdateAvailable).
    QString publishedVersion;
    // The change log beside the feed, on the feed's own host.
    QUrl changelogUrl;
    // Why the check failed, in words for the alert's details (Failed only).
    QString reason;
};

// Asks the update feed (a small JSON record of the newest release, fetched over https) whether a
// newer version than the running one has been published. Main thread; the fetch runs on Qt's
// network stack and reports through `finished`, exactly once per started check.
//
// The fetch is strict because its answer is shown to the user: https only with the certificate
// checked, redirects followed only to https, a total time limit, a bounded body, and only a 200
// whose body is a valid feed with a release version counts. One check runs at a time.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        std::chrono::milliseconds timeout{10'000};
        qint64 maxBodyBytes = 64 * 1024;
        // A PEM file of the certificate authorities trusted in place of the system's; empty: the
        // system's.
        QString caCertificatesFile;
    };

    explicit UpdateCheck(QObject *parent = nullptr);
    explicit UpdateCheck(Limits limits, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // The feed address in the application settings; when the user never set one, the address the
    // build was configured with (none unless the packager chose one). Empty: checks are off.
    static QUrl configuredFeedUrl();
    // "/changelog.html" on the feed's scheme, host and port.
    static QUrl changelogUrl(const QUrl &feedUrl);

    // Starts a check of `feedUrl` against `runningVersion`. Returns false, starting nothing, while
    // a check runs. An address that is not https with a host fails (reported from the event loop)
    // without any connection being made.
    bool start(const QUrl &feedUrl, const QString &runningVersion);
    bool isRunning() const { return m_running; }

signals:
    void finished(const ulvo::UpdateCheckResult &result);

private:
    void readBody();
    void replyFinished();
    UpdateCheckResult resultFor(const QByteArray &body) const;
    void finish(const UpdateCheckResult &result);
    UpdateCheckResult failure(const QString &reason) const;

    Limits m_limits;
    QTimer *m_deadline;
    // Both exist only while a check runs.
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_feedUrl;
    QString m_runningVersion;
    QByteArray m_body;
    bool m_running = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
};

} // namespace ulvo
