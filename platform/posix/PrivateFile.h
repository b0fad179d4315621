#pragma once

#include "platform/posix/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ulvo::posix {

// Every descriptor opened here is close-on-exec, so no child process inherits it, and nothing is
// created through a symbolic link or over an existing entry.

// A folder open for the *at calls (openat, renameat, ...).
FdResult openFolder(const QString &path);
// An existing file for reading. A link is followed: the user may have chosen one.
FdResult openForReading(const QString &path);
// The entry `name` of `folder`, never through a link at that name; `flags` as for openat
// (O_CLOEXEC and O_NOFOLLOW are added).
FdResult openAt(int folder, const QByteArray &name, int flags);

// The content of the regular file `name` in `folder`, or the errno that kept it from being read:
// never through a link at that name (ELOOP), nothing but a regular file (EINVAL; a FIFO cannot
// hold the open), nothing over `limit` bytes (EFBIG).
struct [[nodiscard]] FileContent
{
    QByteArray bytes;
    int error = 0;

    bool ok() const { return error == 0; }
};
FileContent readFileAt(int folder, const QByteArray &name, qint64 limit);

// A new file `name` in `folder`, open for writing, with `mode` before the umask: O_CREAT|O_EXCL,
// so a name that exists (a file, a link, anything) is refused with EEXIST.
FdResult createFileAt(int folder, const QByteArray &name, mode_t mode);

// A new file only this user can read (0600), open for writing; missing folders on the way are
// created 0700. An existing entry at `path` is refused (EEXIST).
FdResult createPrivateFile(const QString &path);
// Creates `path` and missing parents 0700; 0 or the errno. Folders that exist are left as they
// are.
int createPrivateFolder(const QString &path);
// Takes every permission but the owner's read and write from the regular file at `path`, which
// something else may have created with a wider mode. Never through a link at `path` (ELOOP), and
// nothing that is not a regular file (EINVAL): 0, or the errno.
int makeFilePrivate(const QString &path);

} // namespace ulvo::posix
