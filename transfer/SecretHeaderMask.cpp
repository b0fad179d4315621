#include "transfer/SecretHeaderMask.h"

#include "records/UlvoRequest.h"
#include "transfer/UlvoRequestTransfer.h"

#include <QByteArrayView>

#include <optional>
#include <utility>

namespace ulvo {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A byte that may be part of a word: "-" and "_", ASCII letters and digits, and any byte of a
// multi-byte character, which is most likely a letter.
bool isWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || c == '-' || c == '_' || (c >= '0' && c <= '9') ||
           (lower(c) >= 'a' && lower(c) <= 'z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool startsWithName(const char *data, qsizetype size, const QByteArray &name)
{
    if (size < name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (lower(data[i]) != name.at(i))
            return false;
    }
    return true;
}

// libcurl's cookie engine logs each cookie it takes in, value and all:
//     Added cookie sid="value" for domain example.org, path /, expire 0
// The range of the value when the line at `data` is one of those ("Replaced cookie" too); the
// value ends at the last "\" for domain" of the line, or with the line.
std::optional<std::pair<qsizetype, qsizetype>> loggedCookieValue(const char *data, qsizetype size)
{
    const QByteArrayView line(data, size);
    if (!line.startsWith("Added cookie ") && !line.startsWith("Replaced cookie "))
        return std::nullopt;
    qsizetype end = 0;
    while (end < size && data[end] != '\r' && data[end] != '\n')
        ++end;
    const QByteArrayView text = line.first(end);
    const qsizetype open = text.indexOf("=\"");
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.lastIndexOf("\" for domain ");
    return std::pair{open + 2, close > open ? close : end};
}

} // namespace

SecretHeaderMask::SecretHeaderMask(const UlvoRequest &request)
    : m_names{QByteArrayLiteral("authorization"), QByteArrayLiteral("proxy-authorization"),
              QByteArrayLiteral("cookie"), QByteArrayLiteral("set-cookie")}
{
    for (const Header &header : request.headers()) {
        const QByteArray name = header.key.trimmed().toUtf8();
        if (!header.secure || name.isEmpty())
            continue;
        QByteArray lowered(name.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < name.size(); ++i)
            lowered[i] = lower(name.at(i));
        if (!m_names.contains(lowered))
            m_names.append(lowered);
    }
}

void SecretHeaderMask::appendMasked(QByteArray &out, const char *data, qsizetype size) const
{
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < size) {
        if (i == 0 || data[i - 1] == '\n') {
            if (const auto cookie = loggedCookieValue(data + i, size - i)) {
                out.append(data + copied, i + cookie->first - copied);
                out.append(maskedSecret.toLatin1());
                copied = i = i + cookie->second;
                continue;
            }
        }
        if (i > 0 && isWordByte(data[i - 1])) {
            ++i;
            continue;
        }
        qsizetype valueStart = -1;
        for (const QByteArray &name : m_names) {
            if (!startsWithName(data + i, size - i, name))
                continue;
            qsizetype at = i + name.size();
            while (at < size && isSpace(data[at]))
                ++at;
            if (at >= size || data[at] != ':')
                continue;
            ++at;
            while (at < size && (data[at] == ' ' || data[at] == '\t'))
                ++at;
            if (at < size && data[at] != '\r' && data[at] != '\n') {
                valueStart = at;
                break;
            }
        }
        if (valueStart < 0) {
            ++i;
            continue;
        }
        qsizetype valueEnd = valueStart;
        while (valueEnd < size && data[valueEnd] != '\r' && data[valueEnd] != '\n')
            ++valueEnd;
        out.append(data + copied, valueStart - copied);
        out.append(maskedSecret.toLatin1());
        copied = i = valueEnd;
    }
    out.append(data + copied, size - copied);
}

} // namespace ulvo
