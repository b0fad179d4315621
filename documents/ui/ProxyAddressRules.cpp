#include "documents/ui/ProxyAddressRules.h"

#include <QHostAddress>
#include <QStringList>

namespace ulvo::proxyrules {

namespace {

// The schemes libcurl understands in a proxy address.
const QStringList &proxySchemes()
{
    static const QStringList schemes = {QStringLiteral("http"),   QStringLiteral("https"),
                                        QStringLiteral("socks4"), QStringLiteral("socks4a"),
                                        QStringLiteral("socks5"), QStringLiteral("socks5h")};
    return schemes;
}

bool isHostLabelChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-';
}

// Dot-separated labels of letters, digits and hyphens, none empty or starting or ending with a
// hyphen: "proxy.example.com", "localhost".
bool isHostName(const QString &text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    for (const QString &label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!isHostLabelChar(c))
                return false;
        }
    }
    return true;
}

bool isIpAddress(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text);
}

// A host of a proxy address: a name, an IPv4 address or a bracketed IPv6 address.
bool isProxyHost(const QString &text)
{
    if (text.startsWith(u'[') && text.endsWith(u']'))
        return QHostAddress(text.mid(1, text.size() - 2)).protocol() ==
               QAbstractSocket::IPv6Protocol;
    return isHostName(text) || (isIpAddress(text) && !text.contains(u':'));
}

std::optional<QString> portProblem(const QString &port)
{
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    for (const QChar c : port) {
        if (c < u'0' || c > u'9')
            ok = false;
    }
    if (!ok || number < 1 || number > 65535)
        return QStringLiteral("The port must be a number from 1 to 65535.");
    return std::nullopt;
}

QString formHint()
{
    return QStringLiteral("Enter host:port (127.0.0.1:8005) or an http, https or socks URL "
                          "(socks5://127.0.0.1:1080).");
}

} // namespace

std::optional<QString> proxyProblem(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(u'@'))
        return QStringLiteral("A proxy cannot carry a user name or password here: it would be "
                              "stored in the settings file and shown in logs and command lines.");
    QString rest = text;
    bool isUrl = false;
    if (const qsizetype schemeEnd = text.indexOf(QLatin1String("://")); schemeEnd >= 0) {
        if (!proxySchemes().contains(text.left(schemeEnd).toLower()))
            return QStringLiteral("Only http, https and socks proxies are supported.");
        rest = text.mid(schemeEnd + 3);
        isUrl = true;
        // "http://proxy:8080/" names the same proxy; anything after the slash does not belong.
        if (rest.endsWith(u'/'))
            rest.chop(1);
    }
    if (rest.contains(u'/') || rest.contains(u'?') || rest.contains(u'#'))
        return QStringLiteral("A proxy address has no path: ") + formHint();
    // The port follows the last colon outside an IPv6 address's brackets.
    const qsizetype bracketEnd = rest.lastIndexOf(u']');
    const qsizetype colon = rest.lastIndexOf(u':');
    const bool hasPort = colon > bracketEnd;
    const QString host = hasPort ? rest.left(colon) : rest;
    if (!isProxyHost(host))
        return formHint();
    if (hasPort)
        return portProblem(rest.mid(colon + 1));
    // A bare host would make libcurl guess the port; a URL's scheme says which one it means.
    if (!isUrl)
        return QStringLiteral("Add the proxy's port: ") + formHint();
    return std::nullopt;
}

std::optional<QString> noProxyProblem(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QStringList entries = text.split(u',');
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const QString entry = entries.at(index).trimmed();
        if (entry.isEmpty())
            return QStringLiteral("Entry %1 is empty: separate hosts with single commas.")
                .arg(index + 1);
        if (entry == QLatin1String("*"))
            continue;
        const QString host = entry.startsWith(u'.') ? entry.mid(1) : entry;
        if (isHostName(host) || QHostAddress::parseSubnet(entry).second >= 0 || isIpAddress(entry))
            continue;
        return QStringLiteral("“%1” is not a host, domain or IP address.").arg(entry);
    }
    return std::nullopt;
}

} // namespace ulvo::proxyrules
