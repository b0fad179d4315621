/*
 * Settles a request's header list and client options for a transfer and keeps passwords out of
 * text that people read. A node's options and certificate are put on the request by one function,
 * which hands back a warning when the certificate cannot be used. The status line runs the URL
 * through the masking below before showing it. Both masking functions work on plain text with one
 * rule: between the scheme and the path, whatever lies between the first colon and the last @ is
 * replaced.
 */
#include "transfer/UlvoRequestTransfer.h"

#include "transfer/RunnerNodeProperty.h"

#include <QColor>
#include <QFont>

#include <algorithm>

namespace ulvo {

QList<Header> headerLines(const UlvoRequest &request)
{
    QList<Header> lines = request.headers();
    if (request.sendDefaultHeaders())
        return lines;
    const QString defaults[] = {QStringLiteral("Host"), QStringLiteral("User-Agent"),
                                QStringLiteral("Accept"), QStringLiteral("Accept-Encoding")};
    const QList<Header> userHeaders = lines;
    for (const QString &name : defaults) {
        // Both sides of the comparison go through normalizedKey, so a header the user spelled
        // differently still counts as set.
        const QString normalized = Header::normalizedKey(name);
        const bool set = std::any_of(userHeaders.begin(), userHeaders.end(), [&](const Header &h) {
            return Header::normalizedKey(h.key) == normalized;
        });
        // A request that sets just Accept ends with its own line followed by empty Host,
        // User-Agent and Accept-Encoding lines.
        if (!set)
            lines.append(Header{name, QString()});
    }
    return lines;
}

const QString certificateChosenElsewhere =
    QStringLiteral("The client certificate was not presented: it was chosen for this project "
                   "somewhere else (the project file was copied, moved, received or changed "
                   "outside Ulvo). Choose it again in the node's client options.");

std::optional<QString> adoptClientOptions(UlvoRequest &request,
                                          const RunnerNodePropertyWrapper &options,
                                          const Project &project)
{
    // The options are adopted before the certificate is looked at, so a run that reports the
    // warning still uses the node's other options.
    request.setProperties(options.optionHolder());
    if (const auto certificate = options.resolvedCertificateURL(project))
        request.setCertUrl(certificate);
    else if (options.mustChooseCertificateAgain(project))
        return certificateChosenElsewhere;
    return std::nullopt;
}

AttributedText statusLine(const UlvoRequest &request)
{
    const QvHttpMethod method = request.method();
    const QvHttpMethodPresentation shown = presentation(method);
    QTextCharFormat badge;
    badge.setForeground(QColor(Qt::white));
    badge.setBackground(QColor(shown.color));
    badge.setFontPointSize(9);
    badge.setFontWeight(QFont::Black);
    badge.setProperty(methodBadgeProperty, int(method));

    AttributedText line(shown.shortLabel, badge);
    line.append(QStringLiteral(" ") + withMaskedPassword(request.url().toString()));
    return line;
}

bool isSecretHeader(const QString &key)
{
    // The literals below are lower case, so the match relies on normalizedKey giving lower-case
    // names.
    const QString name = Header::normalizedKey(key);
    return name == QLatin1String("authorization") || name == QLatin1String("proxy-authorization") ||
           name == QLatin1String("cookie");
}

QString withMaskedPassword(const QString &url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = start;
    while (end < url.size() && url.at(end) != QLatin1Char('/') && url.at(end) != QLatin1Char('?') &&
           url.at(end) != QLatin1Char('#'))
        ++end;
    const qsizetype at = end > start ? url.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
    if (at < start)
        return url;
    const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
    // Leaves the text alone when the colon belongs to a port, as in "u@h:80", or when the password
    // is empty, as in "u:@h".
    if (colon < 0 || colon + 1 >= at)
        return url;
    return url.left(colon + 1) + maskedSecret + url.mid(at);
}

QString withMaskedPasswords(const QString &text)
{
    static const QString schemeEnd = QStringLiteral("://");
    // Where an address's authority ends in free text: its path, query or fragment, or whatever
    // may close a quoted or marked-up address.
    static const QString authorityEnd = QStringLiteral("/?#\"'<>`()[]{},;");
    QString masked;
    // Everything before this position is already in the masked text; 0 at the end means that
    // nothing was masked.
    qsizetype copied = 0;
    for (qsizetype found = text.indexOf(schemeEnd); found >= 0;
         found = text.indexOf(schemeEnd, found + schemeEnd.size())) {
        const qsizetype start = found + schemeEnd.size();
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace() && !authorityEnd.contains(text.at(end)))
            ++end;
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
        if (end == start || at < start)
            continue;
        const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
        if (colon < 0 || colon + 1 >= at)
            continue;
        masked.append(QStringView(text).mid(copied, colon + 1 - copied));
        masked.append(maskedSecret);
        copied = at;
    }
    if (copied == 0)
        return text;
    masked.append(QStringView(text).mid(copied));
    return masked;
}

} // namespace ulvo
