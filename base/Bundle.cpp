/*
 * Serves the version and build number fixed by build macros; the text form is made from the
 * integer, so they agree.
 */
#include "base/Bundle.h"

namespace ulvo {

static_assert(ULVO_BUILD_NUMBER >= 0, "the build number is a whole number");

QString Bundle::shortVersionString()
{
    return QStringLiteral(ULVO_SHORT_VERSION);
}

QString Bundle::buildVersionString()
{
    return QString::number(buildNumber());
}

int Bundle::buildNumber()
{
    return ULVO_BUILD_NUMBER;
}

} // namespace ulvo
