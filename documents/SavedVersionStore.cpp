/*
 * Keeps one copy of a document's bytes per path, as a pair of files sharing a hashed name: the
 * version itself and a note holding the path, since the hash cannot be turned back into it.
 * Writing and removing both handle the version before the note, and the listing starts from the
 * notes and checks that each one's version exists.
 */
#include "documents/SavedVersionStore.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ulvo {

namespace {

const QString kVersionSuffix = QStringLiteral(".ulvo");
const QString kNoteSuffix = QStringLiteral(".path");

// A relative path is resolved against the current directory, so both spellings hash alike; links
// are not resolved.
QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // `readAll` returns what it got before an error, so the error is checked afterwards to refuse
    // a partial copy. An empty file gives an empty array, not nothing.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

SavedVersionStore::SavedVersionStore(QString folder) : m_folder(std::move(folder))
{}

QString SavedVersionStore::defaultFolder()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("Saved Versions"));
}

QString SavedVersionStore::versionPath(const QString &documentPath) const
{
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(absolute(documentPath)),
                                                     QCryptographicHash::Sha256)
                                .toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(hash) + kVersionSuffix);
}

QString SavedVersionStore::notePath(const QString &documentPath) const
{
    QString path = versionPath(documentPath);
    // The hash is 64 hex digits: chopping the 5 characters of ".ulvo" from 69 leaves those 64, and
    // ".path" follows.
    path.chop(kVersionSuffix.size());
    return path + kNoteSuffix;
}

Result<void, QString> SavedVersionStore::keepFile(const QString &documentPath,
                                                  const QByteArray &digest)
{
    const std::optional<QByteArray> bytes = readAll(documentPath);
    if (!bytes)
        return QStringLiteral("Could not read %1 to keep its saved version.").arg(documentPath);
    // The bytes hashed are the very bytes handed to `keep`; reading the file again there could
    // pick up a later write.
    if (QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256) != digest)
        return QStringLiteral("%1 changed since it was read or written.").arg(documentPath);
    return keep(documentPath, *bytes);
}

Result<void, QString> SavedVersionStore::keep(const QString &documentPath, const QByteArray &bytes)
{
    // Any failure here shows up in the `chmod` below, which fails when the folder does not exist.
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(m_folder));
    // An older folder may have been made with the umask's permissions; the versions are the
    // user's documents, which may be readable by nobody else.
    if (::chmod(QFile::encodeName(m_folder).constData(), 0700) != 0)
        return QStringLiteral("Could not make the folder %1 private.").arg(m_folder);
    if (auto written = writeFileAtomically(versionPath(documentPath), bytes); !written)
        return written.error();
    return writeFileAtomically(notePath(documentPath), QFile::encodeName(absolute(documentPath)));
}

std::optional<QByteArray> SavedVersionStore::saved(const QString &documentPath) const
{
    return readAll(versionPath(documentPath));
}

void SavedVersionStore::remove(const QString &documentPath)
{
    QFile::remove(versionPath(documentPath));
    QFile::remove(notePath(documentPath));
}

QStringList SavedVersionStore::documents() const
{
    QStringList paths;
    const QDir dir(m_folder);
    // Sorted by note name, so the order follows the hashes and not the document paths.
    for (const QString &note :
         dir.entryList({QStringLiteral("*") + kNoteSuffix}, QDir::Files, QDir::Name)) {
        const std::optional<QByteArray> path = readAll(dir.filePath(note));
        if (path && !path->isEmpty() && QFile::exists(versionPath(QFile::decodeName(*path))))
            paths.append(QFile::decodeName(*path));
    }
    return paths;
}

} // namespace ulvo
