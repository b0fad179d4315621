#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace ulvo {

// One cookie as the cookie file holds it. Cookies are the same cookie when their name, domain
// and path are equal (exact texts); nothing else takes part. A plain value.
struct Cookie
{
    QString name;
    QString value;
    QString domain;
    QString path = QStringLiteral("/");
    bool secure = false;
    // Every host within the domain may receive the cookie (the file's include-subdomains field).
    bool flag = false;
    bool httpOnly = false;
    // No expiry: the cookie lasts for the session. Shown, never written.
    bool session = false;
    std::optional<QDateTime> expires;
    // When this record was made; never written.
    QDateTime createDate = QDateTime::currentDateTimeUtc();

    Cookie() = default;
    // `session` follows from `expires`; `createDate` is now.
    Cookie(QString name, bool flag, QString value, QString domain, QString path, bool secure,
           bool httpOnly, std::optional<QDateTime> expires);

    // A name and a domain that are not blank, and no tab or line break in any field (the file
    // has no escaping, so such a field would break the line). An empty value is a legal cookie.
    bool isValid() const;
    // The cookie's line of the file, line feed included. The domain carries a leading dot exactly
    // when `flag` is set, as libcurl writes it and other readers of the format expect.
    QString netscapeLine() const;

    bool operator==(const Cookie &other) const
    {
        return name == other.name && domain == other.domain && path == other.path;
    }
};

// One line of a cookie file: exactly seven tab-separated fields (a value may be empty). Comment
// lines, the header, empty and damaged lines give nothing.
std::optional<Cookie> parseCookieLine(const QString &line);

// "true", "t", "yes", "y", "1" and their false counterparts, in any case; nothing for others.
std::optional<bool> boolFromText(const QString &text);

} // namespace ulvo
