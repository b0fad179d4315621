#pragma once

#include "base/Result.h"
#include "transfer/Cookie.h"

#include <QList>
#include <QString>

namespace ulvo {

// The cookies of a cookie file in the format libcurl's cookie engine reads and writes, as a
// snapshot: loaded whole, changed in memory, written whole. libcurl (during transfers), the
// Browser node and the cookie editor each work on their own snapshot; there is no lock between
// them and the last whole-file write wins. The write is atomic, so no reader sees half a file.
// Any thread; a jar itself is used by one thread at a time.
class CookieJar
{
public:
    // Loads the file; a missing or unreadable file gives an empty jar. Damaged lines are skipped.
    explicit CookieJar(QString path);

    const QString &path() const { return m_path; }
    QList<Cookie> cookies;

    // Every stored cookie that no new cookie equals (same name, domain and path) stays in its
    // place; then all new cookies follow in their order, so a received cookie replaces its
    // namesake.
    void merge(const QList<Cookie> &received);
    // Drops every cookie whose expiry has passed; session cookies stay.
    void purgeExpired();
    // Optionally purges, then writes the header and every valid cookie, atomically and readable
    // by the user only. Invalid cookies stay in the jar but are not written.
    Result<void, QString> save(bool purgeExpired);

private:
    QString m_path;
};

} // namespace ulvo
