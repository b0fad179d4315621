/*
 * Keeps one JSON entry per document location, a version with up to two digests, and answers
 * whether a file's bytes are among those recorded there. versionOf() takes the bytes a file holds;
 * around a save, willWrite() comes first and writeFailed() takes its digest back if the save
 * fails. These three work through read() and write(), so the entries on disk are the only state
 * they share. An entry's modification time doubles as its time of last use, which decides what
 * goes when the folder is full.
 */
#include "documents/DocumentDigestStore.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"
#include "platform/posix/PrivateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(lcDigests, "ulvo.documents.digests")

const QString kEntrySuffix = QStringLiteral(".json");
// A version and two digests; anything larger is not one of ours.
constexpr qint64 kMaximumEntryBytes = 4096;
constexpr qsizetype kKeptDigests = 2;

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Lower case only, which is what toHex() and QUuid's Id128 form produce.
bool isHex(const QString &text, qsizetype length)
{
    return text.size() == length && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace

// An empty version means that nothing is known for the location; read() returns it for any entry
// it cannot use.
struct DocumentDigestStore::Known
{
    QString version;
    // Hex SHA-256 digests, the newest first.
    QList<QByteArray> digests;
};

DocumentDigestStore::DocumentDigestStore(QString folder, int maximumDocuments)
    : m_folder(std::move(folder)), m_maximumDocuments(maximumDocuments)
{}

QString DocumentDigestStore::defaultFolder()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("Document Digests"));
}

QString DocumentDigestStore::newVersion()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Hashing gives a name of fixed length, 64 hex digits plus ".json", whatever characters the
// location holds. The location cannot be read back from the entry.
QString DocumentDigestStore::entryName(const QString &location) const
{
    return QString::fromLatin1(
               QCryptographicHash::hash(QFile::encodeName(location), QCryptographicHash::Sha256)
                   .toHex()) +
           kEntrySuffix;
}

DocumentDigestStore::Known DocumentDigestStore::read(const QString &location) const
{
    const posix::FdResult folder = posix::openFolder(m_folder);
    if (!folder.ok())
        return {};
    const posix::FileContent content = posix::readFileAt(
        folder.fd.get(), QFile::encodeName(entryName(location)), kMaximumEntryBytes);
    if (!content.ok())
        return {};
    const QJsonObject entry = QJsonDocument::fromJson(content.bytes).object();
    Known known;
    known.version = entry.value(QStringLiteral("version")).toString();
    // newVersion() makes 32 hex digits. A missing or non-string version reads as an empty string
    // and is turned away here too.
    if (!isHex(known.version, 32))
        return {};
    for (const QJsonValue &digest : entry.value(QStringLiteral("digests")).toArray()) {
        // A malformed digest is skipped without using up one of the two places, so a good one
        // after it still counts.
        if (isHex(digest.toString(), 64) && known.digests.size() < kKeptDigests)
            known.digests.append(digest.toString().toLatin1());
    }
    return known;
}

Result<void, QString> DocumentDigestStore::write(const QString &location, const Known &known) const
{
    if (const int error = posix::createPrivateFolder(m_folder); error != 0)
        return QStringLiteral("Could not make the folder %1: %2")
            .arg(m_folder, posix::errorText(error));
    // A folder made earlier with the umask's permissions tells which projects the user has.
    if (::chmod(QFile::encodeName(m_folder).constData(), 0700) != 0)
        return QStringLiteral("Could not make the folder %1 private.").arg(m_folder);
    const QString name = entryName(location);
    const QString path = QDir(m_folder).filePath(name);
    const QFileInfo before(path);
    // The write would follow a link where the entry belongs, and change whatever it names.
    if (before.isSymLink() && !QFile::remove(path))
        return QStringLiteral("Could not replace the link %1.").arg(path);
    // A removed link counts as added because no entry is left under that name; exists() alone
    // would have answered for the link's target.
    const bool added = before.isSymLink() || !before.exists();
    QJsonArray digests;
    for (const QByteArray &digest : known.digests)
        digests.append(QString::fromLatin1(digest));
    const QJsonObject entry{{QStringLiteral("version"), known.version},
                            {QStringLiteral("digests"), digests}};
    if (auto written =
            writeFileAtomically(path, QJsonDocument(entry).toJson(QJsonDocument::Compact));
        !written)
        return written.error();
    // Replacing an entry leaves the number of files as it was, so only a new one can push the
    // folder past its limit.
    if (added)
        dropLeastRecentlyUsed(name);
    return {};
}

void DocumentDigestStore::dropLeastRecentlyUsed(const QString &kept) const
{
    // QDir::Time sorts by modification time, newest first. With a limit of 1000 and 1001 entries,
    // only index 1000, the oldest, is removed. The entry just written is spared even if equal or
    // later times on others sort it past the limit, and the folder then holds one more than the
    // limit.
    QFileInfoList entries =
        QDir(m_folder).entryInfoList({QStringLiteral("*") + kEntrySuffix}, QDir::Files, QDir::Time);
    // Newest first: what lies past the limit was used least recently.
    for (qsizetype i = m_maximumDocuments; i < entries.size(); ++i) {
        if (entries.at(i).fileName() != kept)
            QFile::remove(entries.at(i).filePath());
    }
}

QString DocumentDigestStore::versionOf(const QString &location, const QByteArray &bytes) const
{
    const QByteArray digest = digestOf(bytes);
    Known known = read(location);
    // Either digest will do. After willWrite() has recorded [B, A] under one version, a file
    // holding B and one still holding A both get that version.
    if (!known.version.isEmpty() && known.digests.contains(digest)) {
        // Used now: the last to go when the store is full.
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(entryName(location)));
        (void)::utimensat(AT_FDCWD, path.constData(), nullptr, AT_SYMLINK_NOFOLLOW);
        return known.version;
    }
    // The new entry replaces the old one with its digests, so bytes known earlier count as foreign
    // if they come back. When the entry cannot be written, the version is still returned, but a
    // later call will not find it.
    known = {newVersion(), {digest}};
    if (auto written = write(location, known); !written)
        qCWarning(lcDigests).noquote()
            << QStringLiteral("Choices made for %1 hold for this session only: %2")
                   .arg(location, written.error());
    return known.version;
}

// Must run before the file itself is written: were it to run afterwards, a crash in between would
// leave bytes on disk that no entry knows.
Result<void, QString> DocumentDigestStore::willWrite(const QString &location,
                                                     const QByteArray &bytes,
                                                     const QString &version) const
{
    const QByteArray digest = digestOf(bytes);
    const Known before = read(location);
    Known known{version, {digest}};
    // The previous digest is carried over only under the same version; otherwise older bytes would
    // pass for the new version. Writing B over [A, Z] gives [B, A], and writing A again gives [A]
    // without a duplicate.
    if (before.version == version && !before.digests.isEmpty() && before.digests.first() != digest)
        known.digests.append(before.digests.first());
    return write(location, known);
}

// Undoes willWrite() by taking out its digest: [B, A] becomes [A] when writing B failed. An
// unknown location or digest leaves the entry untouched.
void DocumentDigestStore::writeFailed(const QString &location, const QByteArray &bytes) const
{
    Known known = read(location);
    if (known.version.isEmpty() || !known.digests.removeOne(digestOf(bytes)))
        return;
    (void)write(location, known);
}

} // namespace ulvo
