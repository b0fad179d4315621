#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

namespace ulvo {

// Writes `bytes` to `path` so that the file holds either its previous content or all of the new
// bytes, whatever happens meanwhile (a crash, a full disk): the bytes go to a temporary file in
// the same folder, which is flushed and renamed over the target. The new file gets `mode` (by
// default readable and writable by its owner only) before any byte is written to it, so a
// private file is never readable by others, not even for a moment.
//
// Fails with a message naming the file and what the system said; the target is then untouched.
// Any thread; no state.
Result<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                          unsigned mode = 0600);

} // namespace ulvo
