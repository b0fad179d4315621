#include "base/PayloadFile.h"

#include "base/FileError.h"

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

[[noreturn]] void throwSystemError(int error, const QString &path)
{
    const auto kind = (error == EACCES || error == EPERM || error == EROFS)
                          ? FileError::Kind::PriviligeIssue
                          : FileError::Kind::BadData;
    throw FileError(kind,
                    path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The temporary file a write fills before it takes the target's place; removed unless kept.
class TemporaryEntry
{
public:
    TemporaryEntry(int folder, const QString &target) : m_folder(folder)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_name = QByteArrayLiteral(".ulvo-") +
                     QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                     QByteArrayLiteral(".tmp");
            m_fd = ::openat(folder, m_name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            throwSystemError(errno, target);
    }
    ~TemporaryEntry()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryEntry(const TemporaryEntry &) = delete;
    TemporaryEntry &operator=(const TemporaryEntry &) = delete;

    int fd() const { return m_fd; }
    const QByteArray &name() const { return m_name; }
    void keep() { m_kept = true; }

private:
    int m_folder;
    int m_fd = -1;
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
    const Descriptor folder(::open(QFile::encodeName(target.absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throwSystemError(errno, path);
    writePayloadFileAt(folder.get(), target.fileName(), overwrite, fill);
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
    const bool exists = ::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !overwrite)
        throw FileError(FileError::Kind::FileAlreadyExists, fileName);
    if (exists && !S_ISREG(existing.st_mode))
        throw FileError(FileError::Kind::BadData,
                        fileName + QStringLiteral(" is not a regular file"));

    TemporaryEntry temporary(folder, fileName);
    {
        QFile file;
        if (!file.open(temporary.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !fill(file) || !file.flush())
            throw FileError(FileError::Kind::BadData,
                            fileName + QStringLiteral(": ") + file.errorString());
    }
    if (::fsync(temporary.fd()) != 0)
        throwSystemError(errno, fileName);
    // A new file gets the permissions of a file the user saves; a replaced one keeps its own.
    ::fchmod(temporary.fd(), exists ? (existing.st_mode & 07777) : 0644);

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
