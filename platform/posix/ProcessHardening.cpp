/*
 * Clears the dumpable flag, then the core size limit, returning at the first failure.
 */
#include "platform/posix/ProcessHardening.h"

#include "platform/posix/UniqueFd.h"

#include <cerrno>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace ulvo::posix {

QString makeProcessNonDumpable()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return QStringLiteral("prctl(PR_SET_DUMPABLE): ") + errorText(errno);
    // The hard limit is zero too, so an unprivileged process cannot raise it again.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        return QStringLiteral("setrlimit(RLIMIT_CORE): ") + errorText(errno);
    return {};
}

} // namespace ulvo::posix
