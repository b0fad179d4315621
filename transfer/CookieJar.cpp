/*
 * Reads a cookie file into a list, changes that list in memory and writes the whole list back. The
 * constructor decodes the bytes and hands each line to parseCookieLine; save turns the cookies
 * back into lines with netscapeLine. merge and purgeExpired touch only the list, so their changes
 * reach the disk when save runs.
 */
#include "transfer/CookieJar.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QRegularExpression>

namespace ulvo {

CookieJar::CookieJar(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // libcurl writes the file in the bytes it received; anything not UTF-8 is kept as Latin-1
    // rather than lost.
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : text.split(lineBreak)) {
        if (auto cookie = parseCookieLine(line))
            cookies.append(std::move(*cookie));
    }
}

// With a, b and c stored and a new b received, the result is a, c, new b. Duplicates within the
// received list itself are not removed.
void CookieJar::merge(const QList<Cookie> &received)
{
    QList<Cookie> kept;
    for (const Cookie &cookie : cookies) {
        if (!received.contains(cookie))
            kept.append(cookie);
    }
    kept.append(received);
    cookies = std::move(kept);
}

void CookieJar::purgeExpired()
{
    // One time serves the whole pass. A cookie that expires exactly at this moment stays, because
    // the comparison is strict.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    cookies.removeIf([&](const Cookie &cookie) { return cookie.expires && *cookie.expires < now; });
}

Result<void, QString> CookieJar::save(bool purge)
{
    if (purge)
        purgeExpired();
    QString text = QStringLiteral("# Netscape HTTP Cookie File\n"
                                  "# https://curl.se/docs/http-cookies.html\n"
                                  "# Updated by Ulvo on ") +
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) +
                   QStringLiteral("\n\n");
    for (const Cookie &cookie : cookies) {
        if (cookie.isValid())
            text += cookie.netscapeLine();
    }
    return writeFileAtomically(m_path, text.toUtf8());
}

} // namespace ulvo
