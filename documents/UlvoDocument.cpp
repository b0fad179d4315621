#include "documents/UlvoDocument.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"
#include "documents/ChosenPath.h"
#include "documents/DocumentDigestStore.h"
#include "documents/DocumentSecrets.h"
#include "documents/ProjectOptionKeys.h"
#include "documents/UlvoDocumentFormat.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>

namespace ulvo {

namespace {

using projectoptions::kStoreEncrypted;
using projectoptions::kTitle;

Q_LOGGING_CATEGORY(lcDocument, "ulvo.documents.document")

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The file written is the application's own from now on; a store that cannot say so costs only
// the choices made for the project, which then ask again after the next start.
void noteWriting(const QString &location, const QByteArray &bytes, const QString &version)
{
    if (auto noted = DocumentDigestStore().willWrite(location, bytes, version); !noted)
        qCWarning(lcDocument).noquote()
            << QStringLiteral("Choices made for %1 hold for this session only: %2")
                   .arg(location, noted.error());
}

} // namespace

UlvoDocument::UlvoDocument(QObject *parent)
    : QObject(parent), m_content(std::make_shared<Project>())
{
    m_transientSignature = m_content->computeSignature();
}

UlvoDocument::~UlvoDocument() = default;

Result<std::unique_ptr<UlvoDocument>, DocumentError>
UlvoDocument::open(const QString &path, const std::optional<QString> &providedSecret,
                   const QString &documentPath)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DocumentError(FileError(file.error() == QFileDevice::PermissionsError
                                           ? FileError::Kind::PriviligeIssue
                                           : FileError::Kind::BadData,
                                       QStringLiteral("%1: %2").arg(path, file.errorString())));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return DocumentError(FileError(FileError::Kind::BadData,
                                       QStringLiteral("%1: %2").arg(path, file.errorString())));

    auto document = std::make_unique<UlvoDocument>();
    document->m_providedSecret = providedSecret;
    document->m_filePath = documentPath.isEmpty() ? path : documentPath;
    if (auto read = document->readFromData(data); !read)
        return read.error();
    return document;
}

std::shared_ptr<Project> UlvoDocument::content() const
{
    std::lock_guard lock(m_mutex);
    return m_content;
}

QString UlvoDocument::filePath() const
{
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

void UlvoDocument::setContent(std::shared_ptr<Project> project)
{
    std::lock_guard lock(m_mutex);
    m_content = std::move(project);
}

Result<void, DocumentError> UlvoDocument::readFromData(const QByteArray &data)
{
    auto container = UlvoDocumentFormat::decodeContainer(data, m_providedSecret);
    if (!container)
        return container.error();
    const std::optional<ProjectFileEntry> &entry = container.value().data;
    std::shared_ptr<Project> project = entry ? makeProject(*entry) : nullptr;
    // Choices made for the project's nodes are bound to where its file is, and to the version
    // of the file the application knows there: bytes written by anything else start a new one.
    if (const QString path = filePath(); !path.isEmpty()) {
        if (project) {
            const QString location = ChosenPath::documentLocation(path).toLocalFile();
            project->setFilename(ChosenPath::documentLocation(
                path, DocumentDigestStore().versionOf(location, data)));
        }
        m_fileDigest = digestOf(data);
    }
    setContent(std::move(project));
    m_transientSignature.reset();
    return {};
}

Result<QByteArray, DocumentError> UlvoDocument::dataOfType() const
{
    const std::shared_ptr<Project> project = content();
    if (!project)
        return DocumentError(ProjectError(ProjectError::Kind::ProjectGone));
    const bool encrypt = project->options()->boolValue(kStoreEncrypted);
    auto container = UlvoDocumentFormat::makeContainer(*project, encrypt);
    if (!container)
        return container.error();
    return UlvoDocumentFormat::encodeProject(container.value(), m_providedSecret);
}

Result<void, DocumentError> UlvoDocument::save(const QString &path)
{
    const QString target = path.isEmpty() ? filePath() : path;
    if (target.isEmpty())
        return DocumentError(
            FileError(FileError::Kind::BadData, QStringLiteral("The document has no file yet.")));
    emit saveTriggered();
    // The project is encoded for where it is written: its nodes seal their choices for that place
    // (ChosenPath::rebind). It stays there only once the file is written. Over its own file the
    // document keeps the version its choices are bound to; a file written anywhere else starts a
    // new one, whatever was there before.
    const std::shared_ptr<Project> project = content();
    const QUrl previous = project ? project->filename() : QUrl();
    const QUrl location = ChosenPath::documentLocation(target);
    QString version = ChosenPath::fileVersion(previous);
    if (version.isEmpty() || previous.adjusted(QUrl::RemoveFragment) != location)
        version = DocumentDigestStore::newVersion();
    if (project)
        project->setFilename(ChosenPath::documentLocation(target, version));
    const auto written = [&]() -> Result<void, DocumentError> {
        auto data = dataOfType();
        if (!data)
            return data.error();
        noteWriting(location.toLocalFile(), data.value(), version);
        // A project shared with a group stays shared; a new one is the user's alone.
        if (auto saved = writeFileAtomically(target, data.value(), 0600, ReplacedMode::keep);
            !saved) {
            DocumentDigestStore().writeFailed(location.toLocalFile(), data.value());
            return DocumentError(FileError(FileError::Kind::BadData, saved.error()));
        }
        m_fileDigest = digestOf(data.value());
        return {};
    }();
    if (!written) {
        if (project)
            project->setFilename(previous);
        return written.error();
    }
    {
        std::lock_guard lock(m_mutex);
        m_filePath = target;
    }
    updateChangeCount(ChangeType::cleared);
    return {};
}

Result<void, QString> UlvoDocument::restoreFile(const QByteArray &bytes)
{
    const QString path = filePath();
    if (path.isEmpty())
        return QStringLiteral("The document has no file yet.");
    const std::shared_ptr<Project> project = content();
    const QString version = project ? ChosenPath::fileVersion(project->filename()) : QString();
    const QString location = ChosenPath::documentLocation(path).toLocalFile();
    if (!version.isEmpty())
        noteWriting(location, bytes, version);
    if (auto written = writeFileAtomically(path, bytes, 0600, ReplacedMode::keep); !written) {
        DocumentDigestStore().writeFailed(location, bytes);
        return written.error();
    }
    m_fileDigest = digestOf(bytes);
    return {};
}

QByteArray UlvoDocument::fileDigest() const
{
    return m_fileDigest;
}

Result<void, DocumentError> UlvoDocument::setFullEncryption(bool on)
{
    const std::shared_ptr<Project> project = content();
    if (!project)
        return DocumentError(ProjectError(ProjectError::Kind::ProjectGone));
    const QString id = project->id();
    if (!isProjectId(id))
        return DocumentError(ProjectIOError(ProjectIOError::Kind::InvalidProject, id,
                                            QStringLiteral("The project id is not a UUID.")));

    // A document opened with a typed key is always written with that key, so a keychain secret
    // made here would open nothing: the file stays under the key the user knows.
    if (on && !m_providedSecret) {
        // An existing secret may still open other copies of this project; replacing it would
        // strand them, so it is reused.
        DocumentSecretResult secret = documentSecret(id);
        if (secret.notFound())
            secret = createDocumentSecret(id, documentsecrets::documentSecretComment());
        if (!secret)
            return DocumentError(ProjectIOError(ProjectIOError::Kind::CouldNotEncryptSecretNotFound,
                                                id, secret.message));
    }

    const std::shared_ptr<OptionHolder> options = project->options();
    const std::optional<QByteArray> before = options->value(kStoreEncrypted);
    options->setBool(on, kStoreEncrypted);
    updateChangeCount(ChangeType::done);
    if (!filePath().isEmpty()) {
        if (auto saved = save(); !saved) {
            if (before)
                options->setValue(*before, kStoreEncrypted);
            else
                options->setBool(!on, kStoreEncrypted);
            updateChangeCount(ChangeType::undone);
            return saved.error();
        }
    }
    // Only now no file on disk needs the secret any more.
    if (!on)
        (void)removeDocumentSecret(id);
    return {};
}

std::optional<QString> UlvoDocument::displayTitle() const
{
    const std::shared_ptr<Project> project = content();
    if (!project)
        return std::nullopt;
    const std::optional<QString> title = project->options()->stringValue(kTitle);
    if (!title || title->trimmed().isEmpty())
        return std::nullopt;
    return title->trimmed();
}

void UlvoDocument::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeType::done:
        ++m_changeCount;
        break;
    case ChangeType::undone:
        --m_changeCount;
        break;
    case ChangeType::cleared:
        m_changeCount = 0;
        break;
    }
    if (isDocumentEdited() != wasEdited)
        emit documentEditedChanged(isDocumentEdited());
}

bool UlvoDocument::isDocumentEdited() const
{
    return m_changeCount != 0;
}

void UlvoDocument::close()
{
    if (const std::shared_ptr<Project> project = content()) {
        AppSupport::clearTemporaryDirectory(project->id());
        project->messageBus().clear();
    }
    setContent(nullptr);
}

} // namespace ulvo
