/*
 * Reads documentation pages and example projects from two folders, the bundled ones unless
 * setFolders() names others. Pages are read from disk on each call, while the list of examples is
 * built on first request and kept until the folders change. One mutex guards the folder names and
 * the list.
 */
#include "output/docs/DocResources.h"

#include "documents/ProjectFileEntry.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <mutex>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(lcDocs, "ulvo.docs")

struct Folders
{
    std::mutex mutex;
    QString doc;
    QString examples;
    std::shared_ptr<const std::vector<DocExample>> exampleList;
};

Folders &folders()
{
    static Folders shared;
    return shared;
}

// Resolved from the executable's folder, so the working directory has no influence.
QString bundledFolder(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/ulvo/") + name);
}

std::optional<QByteArray> readBounded(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > limit) {
        qCWarning(lcDocs) << "skipping" << QFileInfo(path).fileName() << "larger than" << limit;
        return std::nullopt;
    }
    // Asks for one byte more than allowed, to catch a file that grew after the size check: with a
    // limit of 10, an 11-byte result is refused.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

// Examples are read without any key: an encrypted file would send the reader to the keychain,
// so it is left out before decoding.
bool isEncrypted(const QByteArray &bytes)
{
    // A file without a parsable header is tried as JSON. Bytes that are not JSON give an empty
    // object, count as unencrypted here and are left to decodeContainer().
    if (const auto header = UlvoDocumentFormat::parseHeader(bytes))
        return header->encrypted;
    const QJsonObject container = QJsonDocument::fromJson(bytes).object();
    return container.value(QStringLiteral("encrypted")).toBool(false);
}

std::optional<DocExample> readExample(const QString &path)
{
    const auto bytes = readBounded(path, DocResources::maximumExampleSize);
    if (!bytes || isEncrypted(*bytes))
        return std::nullopt;
    auto container = UlvoDocumentFormat::decodeContainer(*bytes, std::nullopt);
    if (!container || !container.value().data)
        return std::nullopt;
    const auto project = makeProject(*container.value().data);
    if (!project)
        return std::nullopt;
    const auto option = [&](const QString &key) {
        const auto value = project->options()->stringValue(key);
        // A missing title or description and an empty one both read "Unknown".
        return value && !value->isEmpty() ? *value : QStringLiteral("Unknown");
    };
    return DocExample{QFileInfo(path).completeBaseName(),
                      option(QStringLiteral("project.options.title")),
                      option(QStringLiteral("project.options.description"))};
}

} // namespace

QString DocResources::docFolder()
{
    std::lock_guard lock(folders().mutex);
    return folders().doc.isEmpty() ? bundledFolder(QStringLiteral("doc")) : folders().doc;
}

QString DocResources::examplesFolder()
{
    std::lock_guard lock(folders().mutex);
    return folders().examples.isEmpty() ? bundledFolder(QStringLiteral("examples"))
                                        : folders().examples;
}

void DocResources::setFolders(const QString &docFolder, const QString &examplesFolder)
{
    std::lock_guard lock(folders().mutex);
    folders().doc = docFolder;
    folders().examples = examplesFolder;
    // The list came from the previous folder; the next examples() call builds it anew.
    folders().exampleList.reset();
}

std::optional<QString> DocResources::readPage(const QString &relativePath)
{
    const auto bytes = readBounded(QDir(docFolder()).filePath(relativePath), maximumPageSize);
    // Only a failed or oversized read gives nullopt; an empty page gives an empty string.
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::vector<DocExample> DocResources::examples()
{
    // Fetched before locking: examplesFolder() takes the same mutex, which is not recursive, so
    // calling it under the lock would deadlock.
    const QString folder = examplesFolder();
    std::lock_guard lock(folders().mutex);
    // Built under the lock, so callers arriving meanwhile wait and share one reading. An empty
    // list is kept too.
    if (!folders().exampleList) {
        auto list = std::make_shared<std::vector<DocExample>>();
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("*.ulvo")}, QDir::Files | QDir::Readable, QDir::Name)) {
            // A file that can't be read as an example is left out without failing the rest.
            if (auto example = readExample(dir.filePath(name)))
                list->push_back(std::move(*example));
        }
        folders().exampleList = std::move(list);
    }
    // Returns a copy, which a later setFolders() doesn't affect.
    return *folders().exampleList;
}

} // namespace ulvo
