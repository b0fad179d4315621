/*
 * Hands each link to a replaceable callback held in a function-local static, created on first use.
 */
#include "output/docs/DocLinks.h"

#include <QDesktopServices>

namespace ulvo {

namespace {
DocLinks::Opener &exampleOpener()
{
    static DocLinks::Opener opener;
    return opener;
}
DocLinks::Opener &externalOpener()
{
    static DocLinks::Opener opener;
    return opener;
}
} // namespace

void DocLinks::setExampleOpener(Opener opener)
{
    exampleOpener() = std::move(opener);
}

void DocLinks::setExternalOpener(Opener opener)
{
    externalOpener() = std::move(opener);
}

void DocLinks::openExample(const QUrl &url)
{
    // Without an opener the link is dropped; calling an empty std::function would throw.
    if (exampleOpener())
        exampleOpener()(url);
}

void DocLinks::openExternally(const QUrl &url)
{
    // Setting an empty opener brings back the desktop's handler.
    if (externalOpener())
        externalOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace ulvo
