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
// A link at `path` is followed where the kernel would follow it (fs.protected_symlinks): always,
// except in a sticky folder that everybody may write (/tmp, a shared drop folder), where only a
// link of the user's own or of the folder's owner is. Another user's link there is replaced by the
// file itself, or, where the folder does not allow that, the save fails and says why: a link
// planted in a shared folder never makes a save overwrite the file it points to.
//
// Fails with a message that says why in the user's words (a full disk, a read-only folder) and
// names the file; the target is then untouched. Any thread; no state.
//
// With ReplacedMode::keep, a file that is replaced passes its permission bits and its group on to
// the new one, as editors do, so a document shared with a group stays readable to it; `mode` is
// then what a new file gets. Where the user may not give the new file the old group, the group
// bits are dropped rather than granted to the user's own group. A link that is not followed
// passes nothing on: its replacement is a new file.
enum class ReplacedMode { set, keep };
Result<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                          unsigned mode = 0600,
                                          ReplacedMode replaced = ReplacedMode::set);

namespace atomicfile {

// Tests only: makes writes fail as the system would, with `error` as errno, at creating the
// temporary file, at giving it the replaced file's group, at writing its bytes or at renaming it
// over the target, so that what a user reads can be checked without a full or read-only disk or
// another user's group. Not thread-safe; absent restores the system's behaviour.
struct Fault
{
    enum class Step { create, group, write, rename };
    Step step;
    int error;
};
void injectFaultForTesting(std::optional<Fault> fault);

} // namespace atomicfile

} // namespace ulvo
