#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ulvo {

// Writes `bytes` to `path` so that the file holds either its previous content or all of the new
// bytes, whatever happens meanwhile (a crash, a full disk): the bytes go to a temporary file in
// the same folder, which is flushed and renamed over the target. The new file gets `mode` (by
// default readable and writable by its owner only) before any byte is written to it, so a
// private file is never readable by others, not even for a moment.
//
// Fails with a message that says why in the user's words (a full disk, a read-only folder) and
// names the file; the target is then untouched. Any thread; no state.
Result<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                          unsigned mode = 0600);

namespace atomicfile {

// Tests only: makes writes fail as the system would, with `error` as errno, at creating the
// temporary file or at writing its bytes, so that what a user reads can be checked without a
// full or read-only disk. Not thread-safe; absent restores the system's behaviour.
struct Fault
{
    enum class Step { create, write };
    Step step;
    int error;
};
void injectFaultForTesting(std::optional<Fault> fault);

} // namespace atomicfile

} // namespace ulvo
