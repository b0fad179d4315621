#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDevice;

namespace ulvo {

// A file name that came from outside (a server's Content-Disposition, the last component of a
// URL) reduced to a name that can only name an entry of the folder it is used in: the part after
// the last "/" or "\". Nothing when that part is empty, "." or "..", or holds a NUL or another
// control character.
std::optional<QString> safeFileName(const QString &name);

// Writes a payload's file: `fill` writes the content into a new temporary file beside `path`,
// which then takes the target's place, so a failed or partial write never harms what was there.
// Without `overwrite` an existing target is never replaced (even one that appears meanwhile):
// FileError FileAlreadyExists. A folder is never a target. A new file gets 0666 less the umask, as
// any file the user saves; a replaced one keeps its mode. `fill` returns false when it could not
// write everything. Throws FileError; runs on the caller's thread.
void writePayloadFile(const QString &path, bool overwrite,
                      const std::function<bool(QFileDevice &)> &fill);

// The same write as the entry `fileName` of the folder open as the descriptor `folder`: the name
// must be a base name (no "/" or NUL, not "." or ".."); the new file is created with O_EXCL and
// O_NOFOLLOW and takes the target's place by rename. With `overwrite` only a regular file is
// replaced: a link, a folder or anything else at the name is refused (FileError BadData).
void writePayloadFileAt(int folder, const QString &fileName, bool overwrite,
                        const std::function<bool(QFileDevice &)> &fill);

} // namespace ulvo
