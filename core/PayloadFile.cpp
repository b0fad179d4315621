/*
 * Reduces a given name to a plain file name and writes files so that the target never shows
 * partial content. writePayloadFile fills a temporary file beside the target, flushes it to disk
 * and only then moves it into place. Failures are thrown as FileError.
 */
#include "core/PayloadFile.h"

#include "core/FileError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ulvo {

namespace {

[[noreturn]] void throwSystemError(int error, const QString &path)
{
    const auto kind = (error == EACCES || error == EPERM || error == EROFS)
                          ? FileError::Kind::PriviligeIssue
                          : FileError::Kind::BadData;
    throw FileError(kind,
                    path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

std::optional<QString> safeFileName(const QString &name)
{
    // Both separators are cut on every platform: "a\b/c.txt" gives "c.txt", while "a/" leaves
    // nothing and is refused.
    const qsizetype separator =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(separator + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return std::nullopt;
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    }
    return base;
}

void writePayloadFile(const QString &path, bool overwrite,
                      const std::function<bool(QFileDevice &)> &fill)
{
    const QFileInfo target(path);
    if (target.isDir())
        throw FileError(FileError::Kind::BadData, path + QStringLiteral(" is a folder"));
    // exists() follows links, so a link whose target is gone needs the second test to count as an
    // entry.
    const bool exists = target.exists() || target.isSymLink();
    if (exists && !overwrite)
        throw FileError(FileError::Kind::FileAlreadyExists, path);

    // The temporary file is in the target's folder because a rename cannot cross file systems.
    QTemporaryFile temporary(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        throw FileError(temporary.error() == QFileDevice::PermissionsError
                            ? FileError::Kind::PriviligeIssue
                            : FileError::Kind::BadData,
                        path + QStringLiteral(": ") + temporary.errorString());
    // Data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content. Throwing here deletes the temporary file through its destructor.
    if (!fill(temporary) || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        throw FileError(FileError::Kind::BadData,
                        path + QStringLiteral(": ") + temporary.errorString());
    // A new file gets the permissions of a file the user saves; a replaced one keeps its own.
    temporary.setPermissions(exists && target.isFile() ? target.permissions()
                                                       : QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther);
    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    // The earlier existence test can be outdated by now; RENAME_NOREPLACE makes the check and the
    // move one step and fails with EEXIST.
    int result = overwrite ? ::rename(from.constData(), to.constData())
                           : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                         RENAME_NOREPLACE);
    if (result != 0 && !overwrite && errno == EINVAL) {
        // File systems without an exclusive rename still refuse to link over an entry.
        result = ::link(from.constData(), to.constData());
        if (result == 0) {
            // After link() the content has two names, and only the temporary one is removed.
            temporary.remove();
            return;
        }
    }
    if (result != 0) {
        // Holds the error of the last attempt, which is link() if that was tried; it is saved
        // before other calls can change errno.
        const int error = errno;
        if (error == EEXIST)
            throw FileError(FileError::Kind::FileAlreadyExists, path);
        throwSystemError(error, path);
    }
    // The temporary name has become the target, so the destructor has nothing to delete.
    temporary.setAutoRemove(false);
}

} // namespace ulvo
