/*
 * Words a failure as a clause for the user, filling the caller's templates with the limit or the
 * cause.
 */
#include "helpers/HelperFailure.h"

namespace ulvo {

QString HelperFailure::reason(const HelperWording &wording) const
{
    switch (kind) {
    case Kind::OutOfMemory:
        // Bytes become whole megabytes, rounded down: 283115520 gives 270.
        return wording.memory.arg(limit >> 20);
    case Kind::OutOfTime:
        return wording.time.arg(limit);
    case Kind::NotStarted:
        return QStringLiteral("%1 could not be started (%2)").arg(wording.process, cause);
    case Kind::Lost:
        return QStringLiteral("%1 could no longer be watched (%2) and was ended")
            .arg(wording.process, cause);
    case Kind::Stalled:
        return QStringLiteral("%1 did no work for %2 seconds and was ended")
            .arg(wording.process)
            .arg(limit);
    // These carry no limit or cause to tell, so they share the general sentence after the switch.
    case Kind::Crashed:
    case Kind::Stopped:
    case Kind::AnswerTooLong:
        break;
    }
    return QStringLiteral("%1 stopped unexpectedly").arg(wording.process);
}

} // namespace ulvo
