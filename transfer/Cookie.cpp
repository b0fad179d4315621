/*
 * Converts cookies to and from the lines of a Netscape cookie file: seven fields separated by
 * tabs, in the order domain, subdomain flag, path, secure, expiry, name, value. Writing does no
 * checks or escaping, so isValid() should be asked before netscapeLine(). A cookie without an
 * expiry date is a session cookie and is written with expiry 0, which the parser reads back as no
 * date.
 */
#include "transfer/Cookie.h"

#include <cmath>
#include <limits>

namespace ulvo {

namespace {

// A tab would shift the fields of a cookie line and a line break would cut it in two; the format
// has no way to escape them.
bool holdsBreak(const QString &text)
{
    return text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QLatin1Char('\r'));
}

QString bareDomain(const QString &domain)
{
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

} // namespace

// `session` is not passed in but follows from `expires`: no date means a session cookie.
Cookie::Cookie(QString name, bool flag, QString value, QString domain, QString path, bool secure,
               bool httpOnly, std::optional<QDateTime> expires)
    : name(std::move(name)), value(std::move(value)), domain(std::move(domain)),
      path(std::move(path)), secure(secure), flag(flag), httpOnly(httpOnly),
      session(!expires.has_value()), expires(std::move(expires))
{}

bool Cookie::isValid() const
{
    // A domain of just "." counts as empty. An empty value or path is accepted here, though
    // parseCookieLine() refuses a line with an empty path.
    if (name.trimmed().isEmpty() || bareDomain(domain).trimmed().isEmpty())
        return false;
    return !holdsBreak(name) && !holdsBreak(value) && !holdsBreak(domain) && !holdsBreak(path);
}

QString Cookie::netscapeLine() const
{
    qint64 seconds = 0;
    if (expires) {
        // Rounded down; a date beyond what the field can hold is written as the latest it can.
        const double exact = std::floor(double(expires->toMSecsSinceEpoch()) / 1000.0);
        // As a double the largest qint64 rounds up to 2^63, which no longer fits the type, so the
        // test has to be >= to keep that value away from the cast.
        seconds = exact >= double(std::numeric_limits<qint64>::max())
                      ? std::numeric_limits<qint64>::max()
                      : qint64(exact);
    }
    const QString tab = QStringLiteral("\t");
    // The leading dot follows the flag and not the stored text: ".host" without the flag is
    // written as "host", and "host" with it as ".host".
    const QString fieldDomain = (flag ? QStringLiteral(".") : QString()) + bareDomain(domain);
    return (httpOnly ? QStringLiteral("#HttpOnly_") : QString()) + fieldDomain + tab +
           (flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) + tab + path + tab +
           (secure ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) + tab +
           QString::number(seconds) + tab + name + tab + value + QLatin1Char('\n');
}

std::optional<Cookie> parseCookieLine(const QString &line)
{
    // Six tabs make exactly seven fields, so blank lines and ordinary comments are refused here.
    // The line must come without its line break, which would otherwise stay in the value.
    if (line.count(QLatin1Char('\t')) != 6)
        return std::nullopt;
    const QStringList fields = line.split(QLatin1Char('\t'));
    // Every field but the value must be there.
    for (qsizetype i = 0; i < 6; ++i) {
        if (fields.at(i).isEmpty())
            return std::nullopt;
    }
    std::optional<QDateTime> expires;
    bool isNumber = false;
    const double seconds = fields.at(4).toDouble(&isNumber);
    // Zero, a negative number or text that is no number leaves the cookie without a date instead
    // of refusing the line. The upper limit keeps the product in milliseconds within qint64.
    if (isNumber && seconds > 0 && std::isfinite(seconds))
        expires = QDateTime::fromMSecsSinceEpoch(qint64(std::min(seconds, 253402300799.0) * 1000.0),
                                                 Qt::UTC);

    static const QString httpOnlyPrefix = QStringLiteral("#HttpOnly_");
    // The prefix has to be cut off before the domain is used, or it would become part of the host
    // name and hide the leading dot from the test below.
    const bool httpOnly = fields.at(0).startsWith(httpOnlyPrefix);
    const QString domain = httpOnly ? fields.at(0).mid(httpOnlyPrefix.size()) : fields.at(0);
    // An unreadable flag is settled by the domain, so ".host" counts as true; an unreadable secure
    // field counts as false.
    const bool flag = boolFromText(fields.at(1)).value_or(domain.startsWith(QLatin1Char('.')));
    const bool secure = boolFromText(fields.at(3)).value_or(false);
    return Cookie(fields.at(5), flag, fields.at(6), domain, fields.at(2), secure, httpOnly,
                  expires);
}

// Unknown text gives nothing instead of false, so each caller can choose its own default. Case is
// ignored but spaces are not: "TRUE" is true, " true" is unknown.
std::optional<bool> boolFromText(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("t") ||
        lower == QLatin1String("yes") || lower == QLatin1String("y") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("false") || lower == QLatin1String("f") ||
        lower == QLatin1String("no") || lower == QLatin1String("n") || lower == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace ulvo
