/*
 * Turns typed URL text into a checked QUrl by working on encoded text. The steps run in order:
 * encodeUrlText makes the text pure ASCII, withDefaultScheme completes it, and makeRequestUrl adds
 * the parameters and parses the result. requestTarget then reads path and query back from the
 * parsed URL. No state is kept between the calls.
 */
#include "nodes/request/RequestUrl.h"

namespace ulvo {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// "%", "[" and "]" are missing from the set because whether they may stay depends on their place
// in the text; encodeUrlText decides that.
bool isAllowedAsTyped(QChar c)
{
    // This test has to come first: isLetterOrNumber() also accepts letters such as "é", which must
    // be encoded.
    if (c.unicode() >= 0x80)
        return false;
    if (c.isLetterOrNumber())
        return true;
    static const QString allowed = QStringLiteral("-._~!$&'()*+,;=:@/?#");
    return allowed.contains(c);
}

// Where the authority of `text` lies: after "<scheme>://" when the text has a scheme, else from
// the start (the default scheme will be put in front), up to the first "/", "?" or "#".
std::pair<qsizetype, qsizetype> authorityRange(const QString &text)
{
    qsizetype start = 0;
    const qsizetype separator = text.indexOf(QStringLiteral("://"));
    if (separator > 0) {
        bool isScheme = text.at(0).isLetter();
        for (qsizetype i = 1; i < separator && isScheme; ++i) {
            const QChar c = text.at(i);
            isScheme = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('+') ||
                                              c == QLatin1Char('-') || c == QLatin1Char('.'));
        }
        if (isScheme)
            start = separator + 3;
    }
    qsizetype end = start;
    while (end < text.size() && text.at(end) != QLatin1Char('/') &&
           text.at(end) != QLatin1Char('?') && text.at(end) != QLatin1Char('#'))
        ++end;
    return {start, end};
}

// "&", "=", "+", "#" and "%" are not in the exclusion list, so they cannot break up the query:
// "a&b" becomes "a%26b". Input counts as plain text, so "%20" becomes "%2520".
QByteArray encodeQueryComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("-._~!$'()*,;:@/?"));
}

} // namespace

QString encodeUrlText(const QString &text)
{
    const auto [authorityStart, authorityEnd] = authorityRange(text);
    QString encoded;
    encoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool inAuthority = i >= authorityStart && i < authorityEnd;
        // "%41" stays, while the "%" of "100%" or "%zz" becomes "%25".
        if (isAllowedAsTyped(c) ||
            (inAuthority && (c == QLatin1Char('[') || c == QLatin1Char(']'))) ||
            (c == QLatin1Char('%') && i + 2 < text.size() && isHexDigit(text.at(i + 1)) &&
             isHexDigit(text.at(i + 2)))) {
            encoded += c;
            continue;
        }
        // A surrogate pair is one character: encode both halves' UTF-8 together.
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray utf8 = QStringView(text).mid(i, length).toUtf8();
        // The quint8 cast keeps bytes from 0x80 up from turning negative where char is signed, and
        // the padding keeps two digits: a line feed gives "%0A".
        for (const char byte : utf8)
            encoded += QLatin1Char('%') +
                       QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
        // The loop's own ++i takes the last step, so only a surrogate pair skips an extra
        // position.
        i += length - 1;
    }
    return encoded;
}

QString withDefaultScheme(const QString &encoded, bool https)
{
    static const QLatin1String schemes[] = {QLatin1String("https://"), QLatin1String("http://"),
                                            QLatin1String("wss://"), QLatin1String("ws://")};
    for (const QLatin1String &scheme : schemes) {
        if (encoded.startsWith(scheme, Qt::CaseInsensitive))
            return encoded;
    }
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + encoded;
}

std::optional<QUrl> makeRequestUrl(const QString &encoded,
                                   const QList<std::pair<QString, QString>> &parameters)
{
    // Loses nothing as long as the text went through encodeUrlText, which leaves only ASCII.
    QByteArray text = encoded.toLatin1();
    if (!parameters.isEmpty()) {
        const qsizetype hash = text.indexOf('#');
        QByteArray fragment;
        if (hash >= 0) {
            fragment = text.mid(hash);
            text.truncate(hash);
        }
        QByteArray added;
        for (const auto &[name, value] : parameters) {
            if (!added.isEmpty())
                added += '&';
            added += encodeQueryComponent(name) + '=' + encodeQueryComponent(value);
        }
        const qsizetype question = text.indexOf('?');
        // No "&" is added after a bare "?" or a trailing "&", which would create an empty item.
        if (question < 0)
            text += '?';
        else if (question + 1 < text.size() && !text.endsWith('&'))
            text += '&';
        text += added + fragment;
    }
    // Strict mode makes QUrl reject malformed text instead of repairing it. The host is tested
    // separately because a URL can be valid without one.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString requestTarget(const QUrl &url)
{
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return target;
}

} // namespace ulvo
