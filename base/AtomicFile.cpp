#include "base/AtomicFile.h"

#include "platform/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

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

// A link that another user made in a shared folder: the file it names is not written, and the link
// itself may be replaced only where the folder allows it.
QString foreignLinkReason(const QString &path)
{
    return QStringLiteral("“%1” cannot be saved: it is a link that another user made in a shared "
                          "folder, and Ulvo neither saves through such a link nor may replace it. "
                          "Save under another name or in another folder.")
        .arg(QDir::toNativeSeparators(path));
}

// As many links as the kernel follows in one path.
constexpr int maxLinks = 40;

// The folder and the name that a save writes: the last component of the path with the links
// at it followed where the kernel would follow them itself. Kept as an open folder, so that the
// temporary file and the rename land in the folder that was checked.
struct Target
{
    posix::UniqueFd folder;
    QByteArray name;
    // The name is a link that is not followed: the save replaces the link itself.
    bool unfollowedLink = false;
    // The regular file that the save replaces, when there is one.
    std::optional<struct stat> replaced;
    int error = 0;
};

// The kernel's rule for links in shared folders (fs.protected_symlinks), applied whatever that
// setting is: in a sticky folder that everybody may write, a link is followed only when it
// belongs to the user or to the folder's owner, so no other user can point a save at a file of
// ours. Everywhere else a link is the user's own and is followed, as an editor saves the file it
// points to.
bool mayFollow(const struct stat &folder, const struct stat &link)
{
    if (link.st_uid == ::geteuid())
        return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == folder.st_uid;
}

std::pair<QByteArray, QByteArray> folderAndName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

Target resolve(const QString &path)
{
    Target target;
    auto [folder, name] = folderAndName(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    // O_PATH: a folder the user may write into but not list is still a place to save.
    int opened = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int links = 0;; ++links) {
        if (opened < 0) {
            target.error = errno;
            return target;
        }
        target.folder.reset(opened);
        target.name = name;
        if (name.isEmpty() || name == "." || name == "..") {
            target.error = EISDIR;
            return target;
        }
        struct stat entry
        {
        };
        if (::fstatat(target.folder.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                target.error = errno;
            return target;
        }
        if (!S_ISLNK(entry.st_mode)) {
            if (S_ISREG(entry.st_mode))
                target.replaced = entry;
            return target;
        }
        struct stat folderInfo
        {
        };
        if (::fstat(target.folder.get(), &folderInfo) != 0) {
            target.error = errno;
            return target;
        }
        if (!mayFollow(folderInfo, entry)) {
            target.unfollowedLink = true;
            return target;
        }
        if (links == maxLinks) {
            target.error = ELOOP;
            return target;
        }
        QByteArray text(PATH_MAX, Qt::Uninitialized);
        const ssize_t length =
            ::readlinkat(target.folder.get(), name.constData(), text.data(), size_t(text.size()));
        if (length < 0 || length >= text.size()) {
            target.error = length < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        text.truncate(length);
        // A relative link names a place in the link's own folder.
        std::tie(folder, name) = folderAndName(text);
        opened =
            ::openat(target.folder.get(), folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
}

// The temporary file until it is renamed over the target; closed and removed unless committed.
class TemporaryFile
{
public:
    TemporaryFile(int folder, const QByteArray &name) : m_folder(folder), m_name(name) {}
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        m_fd.reset();
        if (!m_committed && m_created)
            ::unlinkat(m_folder, m_path.constData(), 0);
    }

    // A new private file beside the target, under a hidden name nobody else has taken.
    bool create()
    {
        if (injected(atomicfile::Fault::Step::create))
            return false;
        static constexpr char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = '.' + m_name + '.';
            for (int i = 0; i < 6; ++i)
                m_path += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
            m_fd.reset(::openat(m_folder, m_path.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (m_fd.isValid() || errno != EEXIST)
                break;
        }
        m_created = m_fd.isValid();
        return m_created;
    }
    int fd() const { return m_fd.get(); }
    const QByteArray &path() const { return m_path; }
    // Closed before the rename, so a failed close (a delayed write error) fails the save.
    bool close() { return ::close(m_fd.release()) == 0; }
    void committed() { m_committed = true; }

private:
    const int m_folder;
    const QByteArray m_name;
    QByteArray m_path;
    posix::UniqueFd m_fd;
    bool m_created = false;
    bool m_committed = false;
};

// The permissions the new file gets. A replaced file's group is kept where the user may give it;
// elsewhere its group bits would reach the user's own group instead, so they are dropped.
// Special bits never pass on: they are no part of a document's sharing.
bool applyMode(int fd, const Target &target, unsigned mode, ReplacedMode replaced)
{
    mode_t bits = mode_t(mode);
    if (replaced == ReplacedMode::keep && target.replaced) {
        bits = target.replaced->st_mode & 0777;
        struct stat created
        {
        };
        if (::fstat(fd, &created) != 0)
            return false;
        if (created.st_gid != target.replaced->st_gid &&
            (injected(atomicfile::Fault::Step::group) ||
             ::fchown(fd, uid_t(-1), target.replaced->st_gid) != 0))
            bits &= ~mode_t(070);
    }
    return ::fchmod(fd, bits) == 0;
}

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
                                          unsigned mode, ReplacedMode replaced)
{
    const Target target = resolve(path);
    if (target.error != 0)
        return reason(target.error, path);
    TemporaryFile temporary(target.folder.get(), target.name);
    if (!temporary.create())
        return reason(errno, path);
    // The new file is private from its creation; a wider mode is set before it holds anything.
    if (!applyMode(temporary.fd(), target, mode, replaced))
        return reason(errno, path);
    if (!writeAll(temporary.fd(), bytes) || ::fsync(temporary.fd()) != 0)
        return reason(errno, path);
    if (!temporary.close())
        return reason(errno, path);
    // A rename replaces a link at the name rather than writing through it.
    if (injected(atomicfile::Fault::Step::rename) ||
        ::renameat(target.folder.get(), temporary.path().constData(), target.folder.get(),
                   target.name.constData()) != 0) {
        if (target.unfollowedLink && (errno == EPERM || errno == EACCES))
            return foreignLinkReason(path);
        return reason(errno, path);
    }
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
