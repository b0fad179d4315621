#include "app/DocumentRecovery.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

const QString kNoteSuffix = QStringLiteral(".json");
const QString kStateSuffix = QStringLiteral(".ulvo");
const QString kLockSuffix = QStringLiteral(".lock");
// A note holds a path and a name; anything larger is not one of ours.
constexpr qint64 kMaximumNoteBytes = 64 * 1024;

bool isEntryId(const QString &text)
{
    // The plain 36-character form only: an id names files and must never name a path.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

// An open, exclusively locked descriptor of the lock file at `path` (created 0600 when missing),
// or none when another process holds the lock or the file cannot be opened.
posix::UniqueFd lockFile(const QString &path)
{
    posix::UniqueFd fd(::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

std::optional<QByteArray> readFile(const QString &path, qint64 limit = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (limit >= 0 && file.size() > limit))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<DocumentRecovery::Entry> readNote(const QString &path, const QString &id)
{
    const std::optional<QByteArray> bytes = readFile(path, kMaximumNoteBytes);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(*bytes);
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject note = json.object();
    DocumentRecovery::Entry entry;
    entry.id = id;
    entry.filePath = note.value(QStringLiteral("path")).toString();
    entry.untitledName = note.value(QStringLiteral("untitledName")).toString();
    entry.displayName = note.value(QStringLiteral("displayName")).toString();
    entry.opened = qint64(note.value(QStringLiteral("opened")).toDouble());
    if (!entry.filePath.isEmpty() && !QDir::isAbsolutePath(entry.filePath))
        return std::nullopt;
    return entry;
}

bool makePrivateFolder(const QString &path)
{
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(path));
    // A folder made earlier with the umask's permissions holds the user's documents too.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace

DocumentRecovery::DocumentRecovery(QString root) : m_root(std::move(root))
{}

DocumentRecovery::~DocumentRecovery()
{
    release();
}

QString DocumentRecovery::defaultRoot()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("Recovery"));
}

QString DocumentRecovery::newEntryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Result<void, QString> DocumentRecovery::claim()
{
    if (isClaimed())
        return {};
    if (!makePrivateFolder(m_root))
        return QStringLiteral("Could not make the folder %1 private.").arg(m_root);
    const QString instance = newEntryId();
    const QDir root(m_root);
    // The lock comes first: a folder without a held lock is one its instance left behind.
    posix::UniqueFd lock = lockFile(root.filePath(instance + kLockSuffix));
    if (!lock.isValid())
        return QStringLiteral("Could not lock %1.").arg(root.filePath(instance + kLockSuffix));
    const QString folder = root.filePath(instance);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        QFile::remove(root.filePath(instance + kLockSuffix));
        return QStringLiteral("Could not create the folder %1.").arg(folder);
    }
    m_lock = std::move(lock);
    m_lockPath = root.filePath(instance + kLockSuffix);
    m_instanceFolder = folder;
    return {};
}

QList<DocumentRecovery::Entry> DocumentRecovery::adoptLeftBehind()
{
    QList<Entry> adopted;
    if (!isClaimed())
        return adopted;
    const QDir root(m_root);
    const QDir mine(m_instanceFolder);
    for (const QString &instance : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = root.filePath(instance);
        if (!isEntryId(instance) || folder == m_instanceFolder)
            continue;
        const QString lockPath = root.filePath(instance + kLockSuffix);
        const posix::UniqueFd lock = lockFile(lockPath);
        if (!lock.isValid())
            continue; // still running
        const QDir left(folder);
        bool allMoved = true;
        const auto move = [&left, &mine](const QString &name) {
            return ::rename(QFile::encodeName(left.filePath(name)).constData(),
                            QFile::encodeName(mine.filePath(name)).constData()) == 0;
        };
        for (const QString &note :
             left.entryList({QStringLiteral("*") + kNoteSuffix}, QDir::Files)) {
            const QString id = note.chopped(kNoteSuffix.size());
            if (!isEntryId(id))
                continue;
            const std::optional<Entry> entry = readNote(left.filePath(note), id);
            if (!entry)
                continue;
            // The state first: a note that moved without it would be offered without content.
            const QString state = id + kStateSuffix;
            if ((QFile::exists(left.filePath(state)) && !move(state)) || !move(note)) {
                allMoved = false;
                continue;
            }
            adopted.append(*entry);
        }
        // What stays is no entry: a damaged note, a state whose note went, the temporary file of
        // a write the end interrupted. An entry that could not move keeps the whole folder.
        if (allMoved) {
            for (const QString &name : left.entryList(QDir::Files | QDir::Hidden | QDir::System))
                QFile::remove(left.filePath(name));
        }
        if (::rmdir(QFile::encodeName(folder).constData()) == 0)
            QFile::remove(lockPath);
    }
    // Locks whose folder is gone, left by an instance that ended between taking one and making
    // its folder.
    for (const QString &name : root.entryList({QStringLiteral("*") + kLockSuffix}, QDir::Files)) {
        const QString instance = name.chopped(kLockSuffix.size());
        const QString lockPath = root.filePath(name);
        if (!isEntryId(instance) || lockPath == m_lockPath || root.exists(instance))
            continue;
        if (lockFile(lockPath).isValid())
            QFile::remove(lockPath);
    }
    std::stable_sort(adopted.begin(), adopted.end(),
                     [](const Entry &a, const Entry &b) { return a.opened < b.opened; });
    return adopted;
}

QString DocumentRecovery::notePath(const QString &id) const
{
    return QDir(m_instanceFolder).filePath(id + kNoteSuffix);
}

QString DocumentRecovery::statePath(const QString &id) const
{
    return QDir(m_instanceFolder).filePath(id + kStateSuffix);
}

Result<void, QString> DocumentRecovery::record(const Entry &entry)
{
    if (!isClaimed() || !isEntryId(entry.id))
        return QStringLiteral("No document can be kept for recovery.");
    QJsonObject note;
    if (!entry.filePath.isEmpty())
        note.insert(QStringLiteral("path"), entry.filePath);
    if (!entry.untitledName.isEmpty())
        note.insert(QStringLiteral("untitledName"), entry.untitledName);
    if (!entry.displayName.isEmpty())
        note.insert(QStringLiteral("displayName"), entry.displayName);
    note.insert(QStringLiteral("opened"), double(entry.opened));
    return writeFileAtomically(notePath(entry.id), QJsonDocument(note).toJson());
}

Result<void, QString> DocumentRecovery::keepState(const QString &id, const QByteArray &bytes)
{
    if (!isClaimed() || !isEntryId(id))
        return QStringLiteral("No document can be kept for recovery.");
    return writeFileAtomically(statePath(id), bytes);
}

std::optional<QByteArray> DocumentRecovery::state(const QString &id) const
{
    if (!isClaimed() || !isEntryId(id))
        return std::nullopt;
    return readFile(statePath(id));
}

void DocumentRecovery::removeState(const QString &id)
{
    if (isClaimed() && isEntryId(id))
        QFile::remove(statePath(id));
}

void DocumentRecovery::remove(const QString &id)
{
    if (!isClaimed() || !isEntryId(id))
        return;
    // The state first: what an interrupted removal leaves is a note, which brings back a file
    // that is still there or an untitled document without content, which is dropped.
    QFile::remove(statePath(id));
    QFile::remove(notePath(id));
}

void DocumentRecovery::release()
{
    if (!isClaimed())
        return;
    if (::rmdir(QFile::encodeName(m_instanceFolder).constData()) == 0)
        QFile::remove(m_lockPath);
    m_lock.reset();
    m_instanceFolder.clear();
    m_lockPath.clear();
}

} // namespace ulvo
