/*
 * Writes a file by filling a temporary entry in the target's folder and then moving it to the
 * target's name, and reduces outside names to bare file names. writePayloadFile opens the folder
 * and passes its descriptor to writePayloadFileAt, whose steps all work relative to it, so
 * renaming the folder meanwhile does not redirect the write. The order matters: fill, flush, sync,
 * set the mode, rename. When a step throws, the temporary's destructor removes the unfinished
 * file.
 */
#include "base/PayloadFile.h"

#include "base/FileError.h"
#include "platform/posix/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

// Takes the error as a value because later calls may overwrite errno. Missing permission and a
// read-only file system are told apart from the rest; a full disk, for example, gives BadData.
[[noreturn]] void throwSystemError(int error, const QString &path)
{
    const auto kind = (error == EACCES || error == EPERM || error == EROFS)
                          ? FileError::Kind::PriviligeIssue
                          : FileError::Kind::BadData;
    throw FileError(kind,
                    path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// The temporary file a write fills before it takes the target's place; removed unless kept.
class TemporaryEntry
{
public:
    TemporaryEntry(int folder, const QString &target) : m_folder(folder)
    {
        // Created as a file the user saves (0666 less the umask), so the target gets the mode
        // the user asks new files to have.
        posix::FdResult created;
        // Only a name already taken is worth another draw, up to 16 in all; any other error ends
        // the loop at once.
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_name = QByteArrayLiteral(".ulvo-") +
                     QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                     QByteArrayLiteral(".tmp");
            created = posix::createFileAt(folder, m_name, 0666);
            if (created.ok() || created.error != EEXIST)
                break;
        }
        if (!created.ok())
            throwSystemError(created.error, target);
        m_fd = std::move(created.fd);
    }
    ~TemporaryEntry()
    {
        m_fd.reset();
        // After a rename the temporary name is gone, so keep() skips this. After linkat the file
        // has two names, and removing this one leaves the target in place.
        if (!m_kept)
            (void)::unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryEntry(const TemporaryEntry &) = delete;
    TemporaryEntry &operator=(const TemporaryEntry &) = delete;

    int fd() const { return m_fd.get(); }
    const QByteArray &name() const { return m_name; }
    void keep() { m_kept = true; }

private:
    // Borrowed: the descriptor must stay open until the destructor has unlinked through it.
    int m_folder;
    posix::UniqueFd m_fd;
    QByteArray m_name;
    bool m_kept = false;
};

bool isBaseName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

std::optional<QString> safeFileName(const QString &name)
{
    // Without a separator both searches give -1, so mid(0) keeps the whole name. For "a/b\c.txt"
    // the later separator is at 3, which leaves "c.txt".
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
    // isDir follows links, so a link to a folder is refused here too.
    if (target.isDir())
        throw FileError(FileError::Kind::BadData, path + QStringLiteral(" is a folder"));
    const posix::FdResult folder = posix::openFolder(target.absolutePath());
    if (!folder.ok())
        throwSystemError(folder.error, path);
    writePayloadFileAt(folder.fd.get(), target.fileName(), overwrite, fill);
}

void writePayloadFileAt(int folder, const QString &fileName, bool overwrite,
                        const std::function<bool(QFileDevice &)> &fill)
{
    if (!isBaseName(fileName))
        throw FileError(FileError::Kind::BadData,
                        QStringLiteral("\"%1\" is not a plain file name").arg(fileName));
    const QByteArray name = QFile::encodeName(fileName);
    struct stat existing
    {
    };
    // Looks at the link itself, so a dangling link counts as existing and a link to a regular file
    // fails the type check below.
    const bool exists = ::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !overwrite)
        throw FileError(FileError::Kind::FileAlreadyExists, fileName);
    if (exists && !S_ISREG(existing.st_mode))
        throw FileError(FileError::Kind::BadData,
                        fileName + QStringLiteral(" is not a regular file"));

    TemporaryEntry temporary(folder, fileName);
    {
        QFile file;
        // The descriptor must outlive the QFile, since fsync and fchmod still use it. flush hands
        // over QFile's own buffer, which fsync would not see.
        if (!file.open(temporary.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !fill(file) || !file.flush())
            throw FileError(FileError::Kind::BadData,
                            fileName + QStringLiteral(": ") + file.errorString());
    }
    // Synced before the rename, so that after a crash the target's name does not stand for content
    // that never reached the disk.
    if (::fsync(temporary.fd()) != 0)
        throwSystemError(errno, fileName);
    // A replaced file keeps its own permissions.
    if (exists && ::fchmod(temporary.fd(), existing.st_mode & 07777) != 0)
        throwSystemError(errno, fileName);

    // The exclusive rename closes the gap since the fstatat check: a target that appeared
    // meanwhile gives EEXIST instead of being replaced.
    int result = overwrite
                     ? ::renameat(folder, temporary.name().constData(), folder, name.constData())
                     : ::renameat2(folder, temporary.name().constData(), folder, name.constData(),
                                   RENAME_NOREPLACE);
    if (result != 0 && !overwrite && errno == EINVAL) {
        // File systems without an exclusive rename still refuse to link over an entry.
        result = ::linkat(folder, temporary.name().constData(), folder, name.constData(), 0);
    } else if (result == 0) {
        temporary.keep();
    }
    if (result != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw FileError(FileError::Kind::FileAlreadyExists, fileName);
        throwSystemError(error, fileName);
    }
}

} // namespace ulvo
