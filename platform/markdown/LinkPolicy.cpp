/*
 * Sorts a link's target by scheme and host into an action, and reads the example name out of
 * example links. Both public functions parse through parsed() and check the name through
 * exampleId(), so a target that linkAction() answers with openExample also gives a name from
 * exampleLinkId(). A target that no branch accepts ends as ignore.
 */
#include "platform/markdown/LinkPolicy.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace ulvo {

namespace {

QUrl parsed(const QString &target)
{
    return QUrl(target.trimmed(), QUrl::StrictMode);
}

bool isHost(const QUrl &url, QLatin1String host)
{
    return url.host().compare(host, Qt::CaseInsensitive) == 0;
}

bool isExampleName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'-';
    });
}

std::optional<QString> exampleId(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("ulvo"), Qt::CaseInsensitive) != 0 ||
        !isHost(url, QLatin1String("example")))
        return std::nullopt;
    // The first "id" item decides, even when its value is refused: "?id=a/b&id=ok" gives nothing.
    // Full decoding comes before the check, so "%2F" is seen as the "/" it stands for.
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("id"))
            return isExampleName(value) ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> exampleLinkId(const QString &target)
{
    return exampleId(parsed(target));
}

LinkAction linkAction(const QString &target, LinkSource source)
{
    const QUrl url = parsed(target);
    if (!url.isValid())
        return LinkAction::ignore;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ulvo")) {
        if (isHost(url, QLatin1String("docs")))
            return LinkAction::showDocumentation;
        if (source == LinkSource::bundledPage && exampleId(url))
            return LinkAction::openExample;
        return LinkAction::ignore;
    }
    // A web link needs a host: "https:page" parses, but has none and is ignored.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return LinkAction::openExternally;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return LinkAction::openExternally;
    return LinkAction::ignore;
}

} // namespace ulvo
