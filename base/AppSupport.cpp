#include "base/AppSupport.h"

#include "platform/posix/PrivateFile.h"
#include "platform/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ulvo {

namespace {

constexpr mode_t privateFolderMode = 0700;
// The file in a program's temporary folder whose flock() says that the program is running.
constexpr char lockName[] = "lock";
constexpr char processFolderPrefix[] = "process-";
// A new folder of this program's loses the race when another program takes it for a leftover
// while it is being made (that program then removes it); a new name is tried, a few times.
constexpr int processFolderTries = 3;

std::atomic<bool> dataIsKept{true};

bool existsWithoutFollowing(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// mkdir -p with every created folder private; mkdir(2) applies the mode atomically, so no other
// user can slip in between creating and restricting a folder.
bool makePrivatePath(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(current).constData(), privateFolderMode) != 0 &&
            errno != EEXIST)
            return false;
    }
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The names in an open folder, all read before anything in it is removed.
std::optional<std::vector<QByteArray>> namesIn(int folder)
{
    // The listing gets a descriptor of its own: closedir closes the one it was given.
    posix::FdResult listed = posix::openAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (!listed.ok())
        return std::nullopt;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listed.fd.get()));
    if (!dir)
        return std::nullopt;
    (void)listed.fd.release();
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

bool removeAt(int parent, const QByteArray &name);

// Removes everything in the open folder but `kept`, in listing order, stopping at the first entry
// that cannot be removed.
bool emptyFolder(int folder, const char *kept = nullptr)
{
    const std::optional<std::vector<QByteArray>> names = namesIn(folder);
    if (!names)
        return false;
    for (const QByteArray &name : *names) {
        if ((!kept || name != kept) && !removeAt(folder, name))
            return false;
    }
    return true;
}

// Removes a file, a symbolic link (never what it points to) or a folder with its contents. Each
// step starts from the open folder above, so a link put in a folder's place is never walked into.
bool removeAt(int parent, const QByteArray &name)
{
    if (::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR)
        return false;
    const posix::FdResult folder = posix::openAt(parent, name, O_RDONLY | O_DIRECTORY);
    if (!folder.ok())
        return folder.error == ENOENT;
    return emptyFolder(folder.fd.get()) && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
}

// The private root of this user, open. The checks are made on the opened folder, so the folder
// checked is the one used.
struct Root
{
    QString path;
    posix::UniqueFd folder;
    struct stat facts = {};
};

std::optional<Root> openRoot()
{
    // On disk under the user's cache folder: the runtime folder is RAM-backed and small, and
    // response bodies can be large.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    Root root;
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache)) {
        const QString parent = QDir(cache).filePath(QStringLiteral("ulvo"));
        if (!makePrivatePath(parent))
            return std::nullopt;
        root.path = QDir(parent).filePath(QStringLiteral("tmp"));
    } else {
        root.path = QDir(QDir::tempPath()).filePath(QStringLiteral("ulvo-%1").arg(::getuid()));
    }
    const QByteArray native = QFile::encodeName(root.path);
    if (::mkdir(native.constData(), privateFolderMode) != 0 && errno != EEXIST)
        return std::nullopt;
    // Another user may have planted the name in a shared folder: only a real folder of ours.
    root.folder.reset(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.folder.isValid() || ::fstat(root.folder.get(), &root.facts) != 0 ||
        root.facts.st_uid != ::getuid())
        return std::nullopt;
    if ((root.facts.st_mode & 0777) != privateFolderMode &&
        ::fchmod(root.folder.get(), privateFolderMode) != 0)
        return std::nullopt;
    return root;
}

// A folder of this program's in the root, held by an flock() on its lock file for as long as this
// object lives: the lock, not a process id that may be reused, tells a running program's folder
// from one a program that ended left behind. Whoever takes a folder for a leftover takes its lock
// first and keeps it while removing the folder, so a folder is used only by a program that made
// it, locked it and then still found it in place.
class ProcessFolder
{
public:
    // A new folder, locked; none when the root takes none or locks do not work in it.
    static std::unique_ptr<ProcessFolder> make(Root root)
    {
        const int parent = root.folder.get();
        for (int attempt = 0; attempt < processFolderTries; ++attempt) {
            const QByteArray name =
                processFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
            if (::mkdirat(parent, name.constData(), privateFolderMode) != 0) {
                if (errno == EEXIST)
                    continue;
                return nullptr;
            }
            posix::FdResult folder = posix::openAt(parent, name, O_RDONLY | O_DIRECTORY);
            if (!folder.ok()) {
                // Taken for a leftover and removed already.
                if (folder.error == ENOENT)
                    continue;
                return nullptr;
            }
            posix::UniqueFd lock(::openat(folder.fd.get(), lockName,
                                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                          0600));
            if (!lock.isValid()) {
                // Taken for a leftover, which its remover finishes.
                if (errno == EEXIST || errno == ENOENT)
                    continue;
                (void)removeAt(parent, name);
                return nullptr;
            }
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    continue;
                (void)removeAt(parent, name);
                return nullptr;
            }
            // A remover that had the lock first has unlinked the file by the time it lets go.
            struct stat facts;
            if (::fstat(lock.get(), &facts) != 0 || facts.st_nlink == 0)
                continue;
            return std::unique_ptr<ProcessFolder>(
                new ProcessFolder(std::move(root), name, std::move(folder.fd), std::move(lock)));
        }
        return nullptr;
    }

    ProcessFolder(const ProcessFolder &) = delete;
    ProcessFolder &operator=(const ProcessFolder &) = delete;

    // What a program put in its folder goes with it. A child forked from this process inherits
    // this object, but the folder stays the parent's: only the process that made it removes it.
    ~ProcessFolder()
    {
        if (::getpid() == m_owner && isInPlace() && emptyFolder(m_folder.get()))
            (void)::unlinkat(m_root.get(), m_name.constData(), AT_REMOVEDIR);
    }

    // Whether the folder is still this program's in `root` (the cache folder may have changed,
    // or the folder been removed from outside).
    bool heldIn(const Root &root) const { return sameFile(m_rootFacts, root.facts) && isInPlace(); }

    const QString &path() const { return m_path; }
    const QByteArray &name() const { return m_name; }
    int root() const { return m_root.get(); }
    int folder() const { return m_folder.get(); }

private:
    ProcessFolder(Root root, QByteArray name, posix::UniqueFd folder, posix::UniqueFd lock)
        : m_path(QDir(root.path).filePath(QString::fromLatin1(name))), m_name(std::move(name)),
          m_root(std::move(root.folder)), m_rootFacts(root.facts), m_folder(std::move(folder)),
          m_lock(std::move(lock)), m_owner(::getpid())
    {}

    // The folder at its name, and the lock file in it: without that file another program would
    // make a lock of its own there and take the folder for a leftover.
    bool isInPlace() const
    {
        struct stat placed, opened, lock;
        return ::fstatat(m_root.get(), m_name.constData(), &placed, AT_SYMLINK_NOFOLLOW) == 0 &&
               ::fstat(m_folder.get(), &opened) == 0 && sameFile(placed, opened) &&
               ::fstat(m_lock.get(), &lock) == 0 && lock.st_nlink > 0;
    }

    QString m_path;
    QByteArray m_name;
    posix::UniqueFd m_root;
    struct stat m_rootFacts;
    posix::UniqueFd m_folder;
    posix::UniqueFd m_lock;
    pid_t m_owner;
};

// Removes the root's entry `name` when it is the folder of a program that has ended: one whose
// lock this program can take. A running program's folder, or one whose lock cannot be had for
// any reason, is left alone.
void removeIfEnded(int root, const QByteArray &name)
{
    const posix::FdResult folder = posix::openAt(root, name, O_RDONLY | O_DIRECTORY);
    if (!folder.ok()) {
        // A file or a link by that name is no program's folder.
        if (folder.error == ENOTDIR || folder.error == ELOOP)
            (void)removeAt(root, name);
        return;
    }
    struct stat facts;
    if (::fstat(folder.fd.get(), &facts) != 0 || facts.st_uid != ::getuid())
        return;
    // Created when the program ended before it made its lock file; a program making its folder
    // at this moment then finds the name taken and tries another.
    const posix::UniqueFd lock(
        ::openat(folder.fd.get(), lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (emptyFolder(folder.fd.get()))
        (void)::unlinkat(root, name.constData(), AT_REMOVEDIR);
}

// This program's folder, shared by every thread. Never destroyed, so a call from another static
// object's destructor still finds it; the folder itself goes at exit.
struct HeldFolder
{
    std::mutex mutex;
    std::unique_ptr<ProcessFolder> folder;
};

HeldFolder &heldFolder()
{
    static HeldFolder *const held = new HeldFolder;
    return *held;
}

void releaseAtExit()
{
    HeldFolder &held = heldFolder();
    const std::lock_guard lock(held.mutex);
    held.folder.reset();
}

// The folder this program holds in the current root, made when there is none and `make` is
// asked. Called with the mutex held.
ProcessFolder *currentFolder(HeldFolder &held, bool make)
{
    std::optional<Root> root = openRoot();
    if (!root)
        return nullptr;
    if (held.folder && held.folder->heldIn(*root))
        return held.folder.get();
    held.folder.reset();
    if (!make)
        return nullptr;
    held.folder = ProcessFolder::make(std::move(*root));
    static const bool registered = std::atexit(releaseAtExit) == 0;
    (void)registered;
    return held.folder.get();
}

bool isProjectId(const QString &projectId)
{
    // Only the plain 36-character form: no braces, nothing a path could make use of.
    return projectId.size() == 36 && !QUuid::fromString(projectId).isNull();
}

} // namespace

bool AppSupport::keepsData()
{
    return dataIsKept.load(std::memory_order_relaxed);
}

void AppSupport::setKeepsData(bool keeps)
{
    dataIsKept.store(keeps, std::memory_order_relaxed);
}

QUrl AppSupport::applicationSupportURL()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    createDirectoryIfNeeded(QUrl::fromLocalFile(path));
    return QUrl::fromLocalFile(path);
}

void AppSupport::createDirectoryIfNeeded(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || existsWithoutFollowing(path))
        return;
    makePrivatePath(path);
}

std::optional<QString> AppSupport::temporaryDirectory()
{
    HeldFolder &held = heldFolder();
    const std::lock_guard lock(held.mutex);
    if (const ProcessFolder *folder = currentFolder(held, true))
        return folder->path();
    return std::nullopt;
}

std::optional<QString> AppSupport::projectTemporaryDirectory(const QString &projectId)
{
    if (!isProjectId(projectId))
        return std::nullopt;
    const std::optional<QString> folder = temporaryDirectory();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(projectId);
}

void AppSupport::clearTemporaryDirectory()
{
    HeldFolder &held = heldFolder();
    const std::lock_guard lock(held.mutex);
    const ProcessFolder *own = currentFolder(held, true);
    if (!own)
        return;
    // The folder and its lock stay: the program goes on using them until it ends.
    (void)emptyFolder(own->folder(), lockName);
    const std::optional<std::vector<QByteArray>> names = namesIn(own->root());
    if (!names)
        return;
    for (const QByteArray &name : *names) {
        if (name == own->name())
            continue;
        if (name.startsWith(processFolderPrefix)) {
            removeIfEnded(own->root(), name);
        } else {
            // What an earlier layout kept in the root itself: no program keeps anything there.
            (void)removeAt(own->root(), name);
        }
    }
}

void AppSupport::clearTemporaryDirectory(const QString &projectId)
{
    if (!isProjectId(projectId))
        return;
    HeldFolder &held = heldFolder();
    const std::lock_guard lock(held.mutex);
    if (const ProcessFolder *own = currentFolder(held, false))
        (void)removeAt(own->folder(), projectId.toLatin1());
}

} // namespace ulvo
