/*
 * Opens, reads and creates files and folders with direct system calls, each failure coming back as
 * an errno value. A file's type and size are checked on its open descriptor, not its name, so the
 * file checked is the file used. createPrivateFile joins the steps: it makes the folders, opens
 * the last one and creates the file relative to that descriptor.
 */
#include "platform/posix/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo::posix {

namespace {

FdResult fromCall(int fd)
{
    // errno is read while the caller's encoded path still exists; freeing that temporary comes
    // later and cannot change the value.
    if (fd < 0)
        return {{}, errno};
    return {UniqueFd(fd), 0};
}

} // namespace

FdResult openFolder(const QString &path)
{
    return fromCall(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FdResult openForReading(const QString &path)
{
    return fromCall(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

FdResult openAt(int folder, const QByteArray &name, int flags)
{
    return fromCall(::openat(folder, name.constData(), flags | O_CLOEXEC | O_NOFOLLOW));
}

FileContent readFileAt(int folder, const QByteArray &name, qint64 limit)
{
    const FdResult file = openAt(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file.ok())
        return {{}, file.error};
    struct stat info
    {
    };
    if (::fstat(file.fd.get(), &info) != 0)
        return {{}, errno};
    if (!S_ISREG(info.st_mode))
        return {{}, EINVAL};
    // Refuses a file already too large before reading any of it. The limit is inclusive: with 100,
    // a file of 100 bytes passes and one of 101 gives EFBIG.
    if (info.st_size > limit)
        return {{}, EFBIG};
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {{}, errno};
        if (got == 0)
            return {bytes, 0};
        // The file may grow while it is read.
        if (bytes.size() + got > limit)
            return {{}, EFBIG};
        bytes.append(buffer, got);
    }
}

FdResult createFileAt(int folder, const QByteArray &name, mode_t mode)
{
    return fromCall(::openat(folder, name.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

int createPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0)
        return 0;
    // Only a missing parent leads to recursion. For /a/b/c where just /a exists, the first mkdir
    // fails, the call for /a/b makes that folder, and the second mkdir makes c.
    if (errno == ENOENT) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return ENOENT;
        if (const int error = createPrivateFolder(parent))
            return error;
        if (::mkdir(name.constData(), 0700) == 0)
            return 0;
    }
    // EEXIST may come from either mkdir, also when another process made the folder in between.
    // stat follows links, so a link to a folder counts as one.
    if (errno != EEXIST)
        return errno;
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

int makeFilePrivate(const QString &path)
{
    // Non-blocking, so that a FIFO planted at the name cannot hold the open.
    const FdResult file =
        fromCall(::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.ok())
        return file.error;
    struct stat info
    {
    };
    if (::fstat(file.fd.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    // The mask includes the setuid, setgid and sticky bits. 0644 becomes 0600, and 0600 needs no
    // call.
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
        ::fchmod(file.fd.get(), S_IRUSR | S_IWUSR) != 0)
        return errno;
    return 0;
}

FdResult createPrivateFile(const QString &path)
{
    const QFileInfo info(path);
    if (const int error = createPrivateFolder(info.path()))
        return {{}, error};
    const FdResult folder = openFolder(info.path());
    if (!folder.ok())
        return {{}, folder.error};
    return createFileAt(folder.fd.get(), QFile::encodeName(info.fileName()), 0600);
}

} // namespace ulvo::posix
