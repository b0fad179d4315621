#include "app/DocumentRecovery.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"
#include "platform/posix/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio> // renameat2
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

const QString kNoteSuffix = QStringLiteral(".json");
const QString kStateSuffix = QStringLiteral(".ulvo");
const QString kVoucherSuffix = QStringLiteral(".seal");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kSetAsideFolder = QStringLiteral("Set Aside");
// A note holds a path and a name; anything larger is not one of ours.
constexpr qint64 kMaximumNoteBytes = 64 * 1024;
// A voucher holds an id and a digest.
constexpr qint64 kMaximumVoucherBytes = 4096;
// A state is a document, which has no limit of its own.
constexpr qint64 kAnyStateSize = std::numeric_limits<qint64>::max();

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

// The names in the folder open at `folder`, "." and ".." aside.
QList<QByteArray> namesIn(int folder)
{
    QList<QByteArray> names;
    // fdopendir() takes the descriptor it is given.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(copy), ::closedir);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir.get());
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    return names;
}

std::optional<struct stat> factsOf(int folder, const QByteArray &name)
{
    struct stat facts = {};
    if (::fstatat(folder, name.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return facts;
}

// Moves `name` from one folder to another, never over something already there.
bool moveEntry(int from, const QByteArray &name, int to)
{
    if (::renameat2(from, name.constData(), to, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse to replace: look first.
    if (factsOf(to, name) || errno != ENOENT)
        return false;
    return ::renameat(from, name.constData(), to, name.constData()) == 0;
}

// The temporary file of a write that the end of its instance cut short (base/AtomicFile names it
// after its target): not an entry, and the entry it was to replace is whole beside it.
bool isWriteLeftover(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.([0-9a-fA-F-]{36})\\.(json|ulvo|seal)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && isEntryId(match.captured(1));
}

std::optional<DocumentRecovery::Entry> parseNote(const QByteArray &bytes, const QString &id)
{
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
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

QString bounded(const QString &name)
{
    if (name.size() <= DocumentRecovery::kMaximumNameLength)
        return name;
    QString shortened = name.left(DocumentRecovery::kMaximumNameLength - 1);
    if (shortened.back().isHighSurrogate())
        shortened.chop(1);
    return shortened + QChar(0x2026);
}

bool makePrivateFolder(const QString &path)
{
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(path));
    // A folder made earlier with the umask's permissions holds the user's documents too.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace

// Where what an instance left behind and nobody can read goes: "Set Aside/<instance>" beside
// the instance folders, made when the first thing goes there.
class DocumentRecovery::SetAside
{
public:
    SetAside(int root, const QString &rootPath, const QString &instance)
        : m_root(root), m_path(QDir(rootPath).filePath(kSetAsideFolder + u'/' + instance)),
          m_instance(QFile::encodeName(instance))
    {}

    bool take(int from, const QByteArray &name)
    {
        if (!m_folder.isValid() && !open())
            return false;
        if (!moveEntry(from, name, m_folder.get()))
            return false;
        m_used = true;
        return true;
    }
    bool used() const { return m_used; }
    const QString &path() const { return m_path; }

private:
    bool open()
    {
        const QByteArray top = QFile::encodeName(kSetAsideFolder);
        if (::mkdirat(m_root, top.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        const posix::FdResult folder = posix::openAt(m_root, top, O_RDONLY | O_DIRECTORY);
        if (!folder.ok() ||
            (::mkdirat(folder.fd.get(), m_instance.constData(), 0700) != 0 && errno != EEXIST))
            return false;
        posix::FdResult mine = posix::openAt(folder.fd.get(), m_instance, O_RDONLY | O_DIRECTORY);
        m_folder = std::move(mine.fd);
        return m_folder.isValid();
    }

    int m_root;
    QString m_path;
    QByteArray m_instance;
    posix::UniqueFd m_folder;
    bool m_used = false;
};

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

DocumentRecovery::Adoption DocumentRecovery::adoptLeftBehind()
{
    Adoption adoption;
    if (!isClaimed())
        return adoption;
    const posix::FdResult root = posix::openFolder(m_root);
    const QString mineName = QFileInfo(m_instanceFolder).fileName();
    const posix::FdResult mine =
        root.ok()
            ? posix::openAt(root.fd.get(), QFile::encodeName(mineName), O_RDONLY | O_DIRECTORY)
            : posix::FdResult{{}, root.error};
    if (!mine.ok())
        return adoption;
    const QDir rootDir(m_root);
    for (const QByteArray &name : namesIn(root.fd.get())) {
        const QString instance = QFile::decodeName(name);
        if (!isEntryId(instance) || instance == mineName)
            continue;
        const std::optional<struct stat> facts = factsOf(root.fd.get(), name);
        if (!facts || !(S_ISDIR(facts->st_mode) || S_ISLNK(facts->st_mode)))
            continue;
        const QString lockPath = rootDir.filePath(instance + kLockSuffix);
        const posix::UniqueFd lock = lockFile(lockPath);
        if (!lock.isValid())
            continue; // still running
        SetAside aside(root.fd.get(), m_root, instance);
        bool gone = false;
        if (S_ISLNK(facts->st_mode)) {
            // A link where the instance's folder was: nothing is read through it.
            gone = aside.take(root.fd.get(), name);
        } else if (adoptFolder(root.fd.get(), name, mine.fd.get(), aside, adoption.entries)) {
            gone = ::unlinkat(root.fd.get(), name.constData(), AT_REMOVEDIR) == 0;
        }
        if (aside.used())
            adoption.setAside.append(aside.path());
        if (gone)
            QFile::remove(lockPath);
    }
    // Locks whose folder is gone, left by an instance that ended between taking one and making
    // its folder.
    for (const QString &name :
         rootDir.entryList({QStringLiteral("*") + kLockSuffix}, QDir::Files)) {
        const QString instance = name.chopped(kLockSuffix.size());
        const QString lockPath = rootDir.filePath(name);
        if (!isEntryId(instance) || lockPath == m_lockPath ||
            factsOf(root.fd.get(), QFile::encodeName(instance)))
            continue;
        if (lockFile(lockPath).isValid())
            QFile::remove(lockPath);
    }
    std::stable_sort(adoption.entries.begin(), adoption.entries.end(),
                     [](const Entry &a, const Entry &b) { return a.opened < b.opened; });
    return adoption;
}

bool DocumentRecovery::adoptFolder(int root, const QByteArray &name, int mine, SetAside &aside,
                                   QList<Entry> &adopted)
{
    const posix::FdResult opened = posix::openAt(root, name, O_RDONLY | O_DIRECTORY);
    if (!opened.ok())
        return false;
    const int left = opened.fd.get();
    const auto fileOf = [](const QString &id, const QString &suffix) {
        return QFile::encodeName(id + suffix);
    };
    const auto isRegular = [left](const QByteArray &file) {
        const std::optional<struct stat> facts = factsOf(left, file);
        return facts && S_ISREG(facts->st_mode);
    };

    // What each entry has of its three files; anything else is no entry.
    struct Files
    {
        bool note = false;
        bool state = false;
        bool voucher = false;
    };
    QMap<QString, Files> entries;
    QList<QByteArray> strangers;
    for (const QByteArray &file : namesIn(left)) {
        const QString text = QFile::decodeName(file);
        if (isWriteLeftover(text)) {
            ::unlinkat(left, file.constData(), 0);
            continue;
        }
        const QString id = text.left(36);
        const QString suffix = text.mid(36);
        if (!isEntryId(id) ||
            (suffix != kNoteSuffix && suffix != kStateSuffix && suffix != kVoucherSuffix)) {
            strangers.append(file);
            continue;
        }
        Files &files = entries[id];
        if (suffix == kNoteSuffix)
            files.note = true;
        else if (suffix == kStateSuffix)
            files.state = true;
        else
            files.voucher = true;
    }

    bool allMoved = true;
    const auto setAside = [&](const QByteArray &file) {
        allMoved = aside.take(left, file) && allMoved;
    };
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString &id = it.key();
        Files files = it.value();
        const QByteArray note = fileOf(id, kNoteSuffix);
        const QByteArray state = fileOf(id, kStateSuffix);
        const QByteArray voucher = fileOf(id, kVoucherSuffix);
        std::optional<Entry> entry;
        if (files.note) {
            const posix::FileContent content = posix::readFileAt(left, note, kMaximumNoteBytes);
            if (content.ok())
                entry = parseNote(content.bytes, id);
        }
        const bool readableState = files.state && isRegular(state);
        if ((files.state && !readableState) || (!files.state && !entry)) {
            // Nothing of it can be read, or its content only through what is not a file.
            const std::pair<bool, QByteArray> parts[] = {
                {files.note, note}, {files.state, state}, {files.voucher, voucher}};
            for (const auto &[present, file] : parts) {
                if (present)
                    setAside(file);
            }
            continue;
        }
        if (files.voucher && !isRegular(voucher)) {
            setAside(voucher);
            files.voucher = false;
        }
        // The state first: a note that moved without it would be offered without content.
        if (files.state && !moveEntry(left, state, mine)) {
            allMoved = false;
            continue;
        }
        if (files.voucher && !moveEntry(left, voucher, mine))
            allMoved = false;
        if (entry) {
            if (!moveEntry(left, note, mine)) {
                allMoved = false;
                continue;
            }
            adopted.append(*entry);
            continue;
        }
        // A state whose note is damaged or gone comes back under no name, in the order of its
        // last change, with a note of its own.
        if (files.note)
            setAside(note);
        Entry unnamed;
        unnamed.id = id;
        if (const std::optional<struct stat> facts = factsOf(mine, state))
            unnamed.opened =
                qint64(facts->st_mtim.tv_sec) * 1000 + facts->st_mtim.tv_nsec / 1000000;
        (void)record(unnamed);
        adopted.append(unnamed);
    }
    for (const QByteArray &file : std::as_const(strangers))
        setAside(file);
    return allMoved;
}

QString DocumentRecovery::pathOf(const QString &id, const QString &suffix) const
{
    return QDir(m_instanceFolder).filePath(id + suffix);
}

posix::FileContent DocumentRecovery::readEntryFile(const QString &id, const QString &suffix,
                                                   qint64 limit) const
{
    if (!isClaimed() || !isEntryId(id))
        return {{}, EINVAL};
    const posix::FdResult folder = posix::openFolder(m_instanceFolder);
    if (!folder.ok())
        return {{}, folder.error};
    return posix::readFileAt(folder.fd.get(), QFile::encodeName(id + suffix), limit);
}

Result<void, QString> DocumentRecovery::record(const Entry &entry)
{
    if (!isClaimed() || !isEntryId(entry.id))
        return QStringLiteral("No document can be kept for recovery.");
    QJsonObject note;
    if (!entry.filePath.isEmpty())
        note.insert(QStringLiteral("path"), entry.filePath);
    if (!entry.untitledName.isEmpty())
        note.insert(QStringLiteral("untitledName"), bounded(entry.untitledName));
    if (!entry.displayName.isEmpty())
        note.insert(QStringLiteral("displayName"), bounded(entry.displayName));
    note.insert(QStringLiteral("opened"), double(entry.opened));
    const QByteArray bytes = QJsonDocument(note).toJson();
    // What the next start could not read is not written.
    if (bytes.size() > kMaximumNoteBytes)
        return QStringLiteral("The document's path is too long to be kept for recovery.");
    return writeFileAtomically(pathOf(entry.id, kNoteSuffix), bytes);
}

Result<void, QString> DocumentRecovery::keepState(const QString &id, const QByteArray &bytes,
                                                  const QByteArray &voucher)
{
    if (!isClaimed() || !isEntryId(id))
        return QStringLiteral("No document can be kept for recovery.");
    if (auto kept = writeFileAtomically(pathOf(id, kStateSuffix), bytes); !kept)
        return kept;
    // A voucher that is not written costs only the files chosen in the document, which are
    // asked for again: the one there vouches for other bytes and goes.
    if (voucher.isEmpty() || !writeFileAtomically(pathOf(id, kVoucherSuffix), voucher))
        QFile::remove(pathOf(id, kVoucherSuffix));
    return {};
}

posix::FileContent DocumentRecovery::state(const QString &id) const
{
    return readEntryFile(id, kStateSuffix, kAnyStateSize);
}

std::optional<QByteArray> DocumentRecovery::voucher(const QString &id) const
{
    posix::FileContent content = readEntryFile(id, kVoucherSuffix, kMaximumVoucherBytes);
    if (!content.ok())
        return std::nullopt;
    return std::move(content.bytes);
}

Result<QString, int> DocumentRecovery::setAside(const QString &id)
{
    if (!isClaimed() || !isEntryId(id))
        return EINVAL;
    const posix::FdResult root = posix::openFolder(m_root);
    if (!root.ok())
        return root.error;
    const QString mineName = QFileInfo(m_instanceFolder).fileName();
    const posix::FdResult mine =
        posix::openAt(root.fd.get(), QFile::encodeName(mineName), O_RDONLY | O_DIRECTORY);
    if (!mine.ok())
        return mine.error;
    SetAside aside(root.fd.get(), m_root, mineName);
    // The state first, as adoption moves it: what a failure leaves here is then at most a note
    // without its state, which the next start drops, while the state is safe where it went.
    for (const QString &suffix : {kStateSuffix, kVoucherSuffix, kNoteSuffix}) {
        const QByteArray file = QFile::encodeName(id + suffix);
        if (!factsOf(mine.fd.get(), file))
            continue;
        if (!aside.take(mine.fd.get(), file)) {
            if (!aside.used())
                return errno;
            break;
        }
    }
    if (!aside.used())
        return ENOENT;
    return aside.path();
}

void DocumentRecovery::removeState(const QString &id)
{
    if (!isClaimed() || !isEntryId(id))
        return;
    QFile::remove(pathOf(id, kStateSuffix));
    QFile::remove(pathOf(id, kVoucherSuffix));
}

void DocumentRecovery::remove(const QString &id)
{
    if (!isClaimed() || !isEntryId(id))
        return;
    // The state first: what an interrupted removal leaves is a note, which brings back a file
    // that is still there or an untitled document without content, which is dropped.
    removeState(id);
    QFile::remove(pathOf(id, kNoteSuffix));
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
