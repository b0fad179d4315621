#include "base/AppSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

constexpr mode_t privateFolderMode = 0700;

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

// Removes a file, a symbolic link (never what it points to) or a folder with its contents, in
// listing order, stopping at the first entry that cannot be removed.
bool removeEntry(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0;
    const QDir dir(path);
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &entry : entries) {
        if (!removeEntry(dir.filePath(entry)))
            return false;
    }
    return ::rmdir(native.constData()) == 0;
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
    // On disk under the user's cache folder: the runtime folder is RAM-backed and small, and
    // response bodies can be large.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString root;
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache)) {
        const QString parent = QDir(cache).filePath(QStringLiteral("ulvo"));
        if (!makePrivatePath(parent))
            return std::nullopt;
        root = QDir(parent).filePath(QStringLiteral("tmp"));
    } else {
        root = QDir(QDir::tempPath()).filePath(QStringLiteral("ulvo-%1").arg(::getuid()));
    }
    const QByteArray native = QFile::encodeName(root);
    if (::mkdir(native.constData(), privateFolderMode) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    if ((st.st_mode & 0777) != privateFolderMode &&
        ::chmod(native.constData(), privateFolderMode) != 0)
        return std::nullopt;
    return root;
}

std::optional<QString> AppSupport::projectTemporaryDirectory(const QString &projectId)
{
    if (!isProjectId(projectId))
        return std::nullopt;
    const std::optional<QString> root = temporaryDirectory();
    if (!root)
        return std::nullopt;
    return QDir(*root).filePath(projectId);
}

void AppSupport::clearTemporaryDirectory()
{
    const std::optional<QString> root = temporaryDirectory();
    if (!root)
        return;
    const QDir dir(*root);
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &entry : entries) {
        if (!removeEntry(dir.filePath(entry)))
            return;
    }
}

void AppSupport::clearTemporaryDirectory(const QString &projectId)
{
    const std::optional<QString> folder = projectTemporaryDirectory(projectId);
    if (folder)
        removeEntry(*folder);
}

} // namespace ulvo
