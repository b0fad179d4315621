/*
 * Turns files in one folder into snippets and back. Reading goes from a path to a bare name, then
 * to a checked descriptor opened relative to the folder, then to bytes and a parsed entry; `list`,
 * `read` and `loadProject` share these steps. Saving builds an entry from a project and writes it
 * atomically. `list` rebuilds the cache on each full pass, `remove` drops its own entry from it,
 * and `save` leaves it alone, because a replaced file no longer matches what was remembered.
 */
#include "documents/SnippetStore.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"
#include "base/JsonText.h"
#include "documents/ProjectFileEntry.h"
#include "documents/ProjectOptionKeys.h"
#include "graph/Project.h"
#include "platform/posix/PrivateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo {

namespace {

const QString kFallbackName = QStringLiteral("File Snippet");
const QString kFallbackDescription = QStringLiteral("File Snippet");
const QString kFallbackKeywords = QStringLiteral("snippet");

// `SnippetStore` is no QObject and has no `tr` of its own; this one gives the helpers and the
// methods the same translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SnippetStore", text);
}

// Null `options` count as a missing key. A value that is present but empty is returned as it is,
// without the fallback.
QString utf8Option(const OptionHolder *options, const QString &key, const QString &fallback)
{
    const std::optional<QByteArray> bytes = options ? options->value(key) : std::nullopt;
    if (!bytes)
        return fallback;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The error state is known only after decoding, so the text is made first and dropped if any
    // byte was invalid.
    QString text = decoder.decode(*bytes);
    return decoder.hasError() ? fallback : text;
}

SnippetTexts textsOfOptions(const OptionHolder *options)
{
    return {utf8Option(options, snippetoptions::kName, kFallbackName),
            utf8Option(options, snippetoptions::kDescription, kFallbackDescription),
            utf8Option(options, snippetoptions::kKeywords, kFallbackKeywords)};
}

// Opens `name` in the folder for reading: never through a link, never blocking on a FIFO or a
// device, and only when it is a regular file of bounded size.
struct OpenedFile
{
    posix::UniqueFd fd;
    struct stat facts = {};
    QString error;
};

// On failure `fd` stays invalid and `error` says why, so callers test `fd` before using `facts`.
OpenedFile openSnippetFile(int folder, const QByteArray &name)
{
    OpenedFile opened;
    posix::FdResult file = posix::openAt(folder, name, O_RDONLY | O_NONBLOCK);
    if (!file.ok()) {
        opened.error = file.message();
        return opened;
    }
    // The checks ask the open descriptor, not the name, so they hold for the same file that is
    // read later, even if the name is replaced meanwhile.
    if (::fstat(file.fd.get(), &opened.facts) != 0) {
        opened.error = posix::errorText(errno);
        return opened;
    }
    if (!S_ISREG(opened.facts.st_mode)) {
        opened.error = tr("It is not a regular file.");
        return opened;
    }
    if (opened.facts.st_size > SnippetStore::kMaximumFileBytes) {
        opened.error = tr("It is too large to be a snippet.");
        return opened;
    }
    opened.fd = std::move(file.fd);
    return opened;
}

// Reads from the descriptor's current position to the end; a read interrupted by a signal is
// repeated.
Result<QByteArray, QString> readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return posix::errorText(errno);
        if (got == 0)
            return bytes;
        // The file may have grown since it was measured.
        if (bytes.size() + got > SnippetStore::kMaximumFileBytes)
            return tr("It is too large to be a snippet.");
        bytes.append(buffer, got);
    }
}

// The snippet the file holds, or why it holds none.
Result<ProjectFileEntry, QString> entryOf(const QByteArray &bytes)
{
    // Too deep nesting gets its own message; other parse errors and JSON that is no project file
    // entry share one.
    const auto json = parseJsonText(bytes);
    if (!json && json.error() == JsonParseError::nestedTooDeeply)
        return tr("The file is %1.").arg(nestedTooDeeplyReason());
    if (!json)
        return tr("The file is not a snippet.");
    CodingResult<ProjectFileEntry> entry = ProjectFileEntry::fromJson(json.value());
    if (!entry)
        return tr("The file is not a snippet.");
    return std::move(entry).value();
}

} // namespace

QString SnippetStore::defaultFolder()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("snippets"));
}

SnippetStore::SnippetStore(QString folder) : m_folder(std::move(folder))
{}

SnippetTexts SnippetStore::textsOf(const Project &snippet)
{
    return textsOfOptions(snippet.options().get());
}

QList<SnippetInfo> SnippetStore::list()
{
    QList<SnippetInfo> items;
    if (posix::createPrivateFolder(m_folder) != 0)
        return items;
    posix::FdResult folder = posix::openFolder(m_folder);
    if (!folder.ok())
        return items;
    // `System` brings in FIFOs and broken links as well; opening them fails or is refused below,
    // and they are skipped.
    const QStringList names = QDir(m_folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QHash<QString, Cached> seen;
    for (const QString &name : names) {
        OpenedFile file = openSnippetFile(folder.fd.get(), QFile::encodeName(name));
        if (!file.fd.isValid())
            continue;
        // The facts are taken before the bytes are read, so a write during the read changes the
        // time and the next listing reads the file again. The change time is one number in
        // nanoseconds: 2 s and 5 ns give 2000000005.
        Cached facts{qint64(file.facts.st_size),
                     qint64(file.facts.st_ctim.tv_sec) * 1000000000 + file.facts.st_ctim.tv_nsec,
                     quint64(file.facts.st_ino), std::nullopt};
        const auto known = m_cache.constFind(name);
        if (known != m_cache.constEnd() && known->size == facts.size &&
            known->changeTime == facts.changeTime && known->inode == facts.inode) {
            // This may be empty: a file found to be no snippet is remembered as such and not
            // parsed again until it changes.
            facts.info = known->info;
        } else if (Result<QByteArray, QString> bytes = readAll(file.fd.get()); bytes) {
            if (const Result<ProjectFileEntry, QString> entry = entryOf(bytes.value())) {
                const SnippetTexts texts = textsOfOptions(entry.value().options.get());
                SnippetInfo info{QDir(m_folder).filePath(name),
                                 name,
                                 texts.name,
                                 texts.description,
                                 texts.keywords,
                                 {}};
                for (const NodeFileEntry &node : entry.value().nodeEntries) {
                    if (!info.kinds.contains(node.nodeType))
                        info.kinds.append(node.nodeType);
                }
                facts.info = std::move(info);
            }
        }
        if (facts.info)
            items.append(*facts.info);
        // `facts` is moved from here, so its info has to be copied to `items` first.
        seen.insert(name, std::move(facts));
    }
    // Swapping in the new map forgets files that have left the folder.
    m_cache = std::move(seen);
    return items;
}

// Only the parent is made canonical, so the folder may be reached through links while the last
// name stays unresolved, leaving a link there for `openSnippetFile` to refuse.
std::optional<QByteArray> SnippetStore::nameInFolder(const QString &path) const
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (!file.isAbsolute() || name.isEmpty() || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return std::nullopt;
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    // A missing folder has an empty canonical path, which would equal that of a missing parent;
    // the empty check refuses that match.
    if (folder.isEmpty() || parent != folder)
        return std::nullopt;
    return QFile::encodeName(name);
}

Result<QByteArray, QString> SnippetStore::read(const QString &path) const
{
    const std::optional<QByteArray> name = nameInFolder(path);
    if (!name)
        return tr("The file is not in the snippets folder.");
    posix::FdResult folder = posix::openFolder(m_folder);
    if (!folder.ok())
        return folder.message();
    OpenedFile file = openSnippetFile(folder.fd.get(), *name);
    if (!file.fd.isValid())
        return file.error;
    return readAll(file.fd.get());
}

Result<std::shared_ptr<Project>, QString> SnippetStore::loadProject(const QString &path) const
{
    Result<QByteArray, QString> bytes = read(path);
    if (!bytes)
        return bytes.error();
    const Result<ProjectFileEntry, QString> entry = entryOf(bytes.value());
    if (!entry)
        return entry.error();
    return makeProject(entry.value());
}

Result<SavedSnippet, QString> SnippetStore::save(Project &buffer, const SnippetTexts &texts,
                                                 const QString &path)
{
    const QString name = texts.name.trimmed();
    if (name.isEmpty())
        return tr("A snippet needs a name.");
    // Comes before `nameInFolder`, which accepts no path while the folder does not exist.
    if (const int error = posix::createPrivateFolder(m_folder); error != 0)
        return tr("The snippets folder could not be made: %1").arg(posix::errorText(error));
    QByteArray fileName;
    if (path.isEmpty()) {
        fileName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + ".snp";
    } else if (const std::optional<QByteArray> existing = nameInFolder(path)) {
        fileName = *existing;
    } else {
        return tr("The file is not in the snippets folder.");
    }

    auto options = std::make_shared<OptionHolder>();
    options->setStoreEncrypted(true);
    options->setValue(name.toUtf8(), snippetoptions::kName);
    options->setValue(texts.description.toUtf8(), snippetoptions::kDescription);
    options->setValue(texts.keywords.trimmed().toUtf8(), snippetoptions::kKeywords);
    options->setValue("1", snippetoptions::kEditable);

    // Checked before `buffer` is touched, so this refusal leaves its options as they were.
    if (const std::optional<QString> node = keptNodeWithPlainSecureValue(buffer.keptRecords()))
        return tr("The node \"%1\" holds a secure value that a snippet cannot store.").arg(*node);
    // The nodes seal their secure values by the project's options, which a snippet's own options
    // do not carry: the entry is made under options that always seal, then gets the snippet's.
    auto sealing = std::make_shared<OptionHolder>();
    sealing->setValue("0", projectoptions::kStoreEncrypted);
    sealing->setValue("1", projectoptions::kSecureValuesStoreEncrypted);
    buffer.setOptions(sealing);
    CodingResult<ProjectFileEntry> entry = makeFileEntry(buffer);
    // Done before the error check, so the temporary sealing options never stay on `buffer`; it
    // keeps the snippet's options even if a later step fails.
    buffer.setOptions(options);
    if (!entry)
        return tr("The snippet was not saved: %1").arg(entry.error().message());
    // The entry was made under the sealing options; without this line the file would lack the
    // snippet's name, description and keywords.
    entry.value().options = options;
    CodingResult<OrderedJson> json = entry.value().toJson();
    if (!json)
        return tr("The snippet was not saved: %1").arg(json.error().message());

    const QString target = QDir(m_folder).filePath(QFile::decodeName(fileName));
    if (auto written = writeFileAtomically(target, compactJson(json.value()), 0600); !written)
        return written.error();
    return SavedSnippet{target};
}

Result<void, QString> SnippetStore::remove(const QString &path)
{
    const std::optional<QByteArray> name = nameInFolder(path);
    if (!name)
        return tr("The file is not in the snippets folder.");
    posix::FdResult folder = posix::openFolder(m_folder);
    if (!folder.ok())
        return folder.message();
    // Deletes the name itself: a link goes and its target stays, and with flags 0 a folder is
    // refused.
    if (::unlinkat(folder.fd.get(), name->constData(), 0) != 0)
        return tr("The snippet could not be deleted: %1").arg(posix::errorText(errno));
    // `list` keys the cache by decoded names, so the encoded name is decoded again to match.
    m_cache.remove(QFile::decodeName(*name));
    return {};
}

} // namespace ulvo
