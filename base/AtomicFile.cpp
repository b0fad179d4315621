#include "base/AtomicFile.h"

#include "platform/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

std::optional<atomicfile::Fault> g_fault;

bool injected(atomicfile::Fault::Step step)
{
    if (!g_fault || g_fault->step != step)
        return false;
    errno = g_fault->error;
    return true;
}

// Why a write failed, as the user can act on it.
QString reason(int error, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("The disk is full: there is not enough space to save “%1”. Free "
                              "some space and save again.")
            .arg(file);
    case EROFS:
        return QStringLiteral("“%1” cannot be saved: its folder is on a read-only disk.").arg(file);
    case EACCES:
    case EPERM:
        return QStringLiteral("“%1” cannot be saved: its folder is read-only for you (you have no "
                              "permission to write there).")
            .arg(file);
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("“%1” cannot be saved: its folder does not exist.").arg(file);
    default:
        return QStringLiteral("Could not write “%1”: %2")
            .arg(file, QString::fromLocal8Bit(std::strerror(error)));
    }
}

// The temporary file until it is renamed over the target; closed and removed unless committed.
class TemporaryFile
{
public:
    explicit TemporaryFile(QByteArray path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        m_fd.reset();
        if (!m_committed && m_created)
            ::unlink(m_path.constData());
    }

    bool create()
    {
        if (injected(atomicfile::Fault::Step::create))
            return false;
        m_fd.reset(::mkostemp(m_path.data(), O_CLOEXEC));
        m_created = m_fd.isValid();
        return m_created;
    }
    int fd() const { return m_fd.get(); }
    const QByteArray &path() const { return m_path; }
    // Closed before the rename, so a failed close (a delayed write error) fails the save.
    bool close() { return ::close(m_fd.release()) == 0; }
    void committed() { m_committed = true; }

private:
    QByteArray m_path;
    posix::UniqueFd m_fd;
    bool m_created = false;
    bool m_committed = false;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (injected(atomicfile::Fault::Step::write))
            return false;
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

Result<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                          unsigned mode)
{
    // A link is written through, as an editor saves the file it points to.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QFileInfo targetInfo(target);
    TemporaryFile temporary(QFile::encodeName(
        QDir(targetInfo.absolutePath())
            .filePath(QLatin1Char('.') + targetInfo.fileName() + QStringLiteral(".XXXXXX"))));
    if (!temporary.create())
        return reason(errno, target);
    // mkostemp's file is already private; a wider `mode` is set before it holds anything.
    if (::fchmod(temporary.fd(), mode_t(mode)) != 0)
        return reason(errno, target);
    if (!writeAll(temporary.fd(), bytes) || ::fsync(temporary.fd()) != 0)
        return reason(errno, target);
    if (!temporary.close())
        return reason(errno, target);
    if (::rename(temporary.path().constData(), QFile::encodeName(target).constData()) != 0)
        return reason(errno, target);
    temporary.committed();
    return {};
}

namespace atomicfile {

void injectFaultForTesting(std::optional<Fault> fault)
{
    g_fault = fault;
}

} // namespace atomicfile

} // namespace ulvo
