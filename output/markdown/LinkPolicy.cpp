/*
 * Sorts a link by its scheme against a short list of allowed forms, and whatever matches none of
 * them falls through to `ignore`.
 */
#include "output/markdown/LinkPolicy.h"

#include <QUrl>

namespace ulvo {

LinkAction linkAction(const QString &target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return LinkAction::ignore;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ulvo"))
        return url.host().compare(QLatin1String("docs"), Qt::CaseInsensitive) == 0
                   ? LinkAction::showDocumentation
                   : LinkAction::ignore;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return LinkAction::openExternally;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return LinkAction::openExternally;
    return LinkAction::ignore;
}

} // namespace ulvo
