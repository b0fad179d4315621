#include "nodes/data/FileNode.h"

#include "base/FileError.h"
#include "documents/ChosenPath.h"
#include "graph/Link.h"
#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "platform/posix/PrivateFile.h"
#include "records/CollectionPayload.h"
#include "records/File.h"
#include "records/FilePayload.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <stdexcept>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(lcFileNode, "ulvo.data.filenode")

ChosenPath::Purpose purposeOf(FileMode mode)
{
    return mode == FileMode::Write ? ChosenPath::Purpose::Write : ChosenPath::Purpose::Read;
}

// A choice that does not hold where the project's document is now.
QString chooseAgainMessage(FileMode mode)
{
    return QStringLiteral("The %1 was chosen for this project somewhere else (the project file "
                          "was copied, moved, received or changed outside Ulvo): choose it again")
        .arg(mode == FileMode::Write ? QStringLiteral("folder") : QStringLiteral("file"));
}

} // namespace

const QString FilePropertyWrapper::filenameKey = QStringLiteral("filenode.options.filename");
const QString FilePropertyWrapper::overwriteExistingKey =
    QStringLiteral("filenode.options.overwriteExisting");
const QString FilePropertyWrapper::formKeyKey = QStringLiteral("filenode.options.formkey");
const QString FileProperty::key = QStringLiteral("filenode.property");

FilePropertyWrapper::FilePropertyWrapper(FileMode mode, std::optional<QUrl> url)
    : options(std::make_shared<OptionHolder>()), mode(mode), url(std::move(url))
{
    options->setStoreEncrypted(true);
    options->setString(QStringLiteral("0"), overwriteExistingKey);
}

void FilePropertyWrapper::storeBookmark(const QString &path, const Project &project)
{
    if (auto record = ChosenPath::seal(path, purposeOf(mode), project))
        bookmarkData = std::move(record);
    else
        qCDebug(lcFileNode) << "Failed to save bookmark data for" << path;
}

std::optional<QString> FilePropertyWrapper::resolvedPath(const Project &project) const
{
    // A plain location has no seal, so it may come from anywhere: it is never used alone.
    if (!bookmarkData)
        return std::nullopt;
    auto path = ChosenPath::open(*bookmarkData, purposeOf(mode), project);
    if (!path)
        qCDebug(lcFileNode) << "Error resolving bookmark: the choice was not made here";
    return path;
}

void to_json(OrderedJson &json, const FilePropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["mode"] = int(record.mode);
    if (record.url)
        json["url"] = toStdString(record.url->toString(QUrl::FullyEncoded));
    if (record.bookmarkData)
        json["bookmarkData"] = record.bookmarkData->toBase64().toStdString();
}

void from_json(const OrderedJson &json, FilePropertyWrapper &record)
{
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    const auto mode = JsonMember::integer(json, "mode", {});
    const auto url = JsonMember::optionalString(json, "url", {});
    const auto bookmark = JsonMember::optionalString(json, "bookmarkData", {});
    if (!holder || !mode || (*mode != 0 && *mode != 1) || !url || !bookmark)
        throw std::domain_error("unreadable File node settings");
    record.options = std::move(*holder);
    record.mode = FileMode(*mode);
    record.url = *url ? std::optional<QUrl>(QUrl(**url)) : std::nullopt;
    record.bookmarkData =
        *bookmark ? std::optional<QByteArray>(QByteArray::fromBase64((*bookmark)->toLatin1()))
                  : std::nullopt;
}

FileProperty::FileProperty()
    : Property<FilePropertyWrapper>(PropertyKey{key}, FilePropertyWrapper())
{}

void FileProperty::prepareForSave(Project &project)
{
    FilePropertyWrapper wrapper = value();
    if (!wrapper.bookmarkData)
        return;
    if (auto rebound =
            ChosenPath::rebind(*wrapper.bookmarkData, purposeOf(wrapper.mode), project)) {
        wrapper.bookmarkData = std::move(rebound);
        // The same choice, for the place the file is written to: nothing for observers to show.
        assignValue(std::move(wrapper));
    }
}

FileNode::FileNode(Token token) : Node(token)
{
    addPort(PortType::Input, {PortMessageType::Payload, PortMessageType::Document},
            PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::File, {PortMessageType::File}, PortDirection::output, 64);
    addPort(PortType::Meta, {PortMessageType::Collection}, PortDirection::output, 64);
    addProperty(std::make_shared<FileProperty>());
}

std::shared_ptr<FileProperty> FileNode::fileProperty() const
{
    return property<FileProperty>(FileProperty::key);
}

NodeResult FileNode::execute(Project &project, RunDelegate *)
{
    const FilePropertyWrapper settings = fileProperty()->value();
    return settings.mode == FileMode::Write ? write(project, settings) : read(project, settings);
}

NodeResult FileNode::read(Project &project, const FilePropertyWrapper &settings)
{
    const auto path = settings.resolvedPath(project);
    if (!path)
        throw NodeError(shared_from_this(),
                        settings.hasChoice() ? chooseAgainMessage(FileMode::Read)
                                             : QStringLiteral("No file was selected"),
                        ErrorLevel::Warning);
    const QFileInfo info(*path);
    if (info.isDir()) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("The specified path: ") + *path +
                            QStringLiteral(" is not a file"),
                        ErrorLevel::Warning);
    }
    if (!info.isFile() || !info.isReadable()) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("Could not read file at: ") +
                            QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded),
                        ErrorLevel::Fatal);
    }
    return post(project, *path, settings);
}

NodeResult FileNode::write(Project &project, const FilePropertyWrapper &settings)
{
    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, ManifestContextHolder::auxPort(*this));
    const auto folderPath = settings.resolvedPath(project);
    if (!folderPath)
        throw NodeError(shared_from_this(),
                        settings.hasChoice()
                            ? chooseAgainMessage(FileMode::Write)
                            : QStringLiteral("Target directory not specified or inaccessible"),
                        ErrorLevel::Fatal);
    if (!QFileInfo(*folderPath).isDir()) {
        throw NodeError(shared_from_this(),
                        QStringLiteral("The specified path ") + *folderPath +
                            QStringLiteral(" is not a directory"),
                        ErrorLevel::Fatal);
    }
    const QList<Message> inputs = project.messageBus().messages(*ports().at(0), project);
    if (inputs.isEmpty() || !inputs.first().payload)
        throw NodeError(shared_from_this(), QStringLiteral("No input, nothing to write"),
                        ErrorLevel::Warning);
    const std::shared_ptr<const PayloadType> payload = inputs.first().payload;

    QString name;
    if (const auto resolved =
            settings.options->resolvedString(FilePropertyWrapper::filenameKey, context, true)) {
        name = *resolved;
    } else {
        // A suggested name is kept, so the next run writes to the same file. A resolved template
        // is not: the template stays, and what it resolved to (maybe a secret) stays out of the
        // project file.
        name = payload->suggestedFileName();
        settings.options->setString(name, FilePropertyWrapper::filenameKey);
    }

    const bool overwrite = settings.options->boolValue(FilePropertyWrapper::overwriteExistingKey);
    const posix::FdResult folder = posix::openFolder(*folderPath);
    try {
        if (!folder.ok())
            throw FileError(FileError::Kind::PriviligeIssue, *folderPath);
        if (!payload->writeInto(folder.fd.get(), name, overwrite)) {
            throw NodeError(shared_from_this(),
                            QStringLiteral("This kind of input cannot be written to a file"),
                            ErrorLevel::Warning);
        }
    } catch (const FileError &error) {
        if (error.kind == FileError::Kind::FileAlreadyExists)
            throw NodeError(shared_from_this(), QStringLiteral("File not written (already exists)"),
                            ErrorLevel::Warning);
        throw NodeError(shared_from_this(),
                        QStringLiteral("Error writing to file: ") + error.localizedDescription(),
                        ErrorLevel::Error);
    }
    return post(project, QDir(*folderPath).filePath(name), settings);
}

NodeResult FileNode::post(Project &project, const QString &path,
                          const FilePropertyWrapper &settings)
{
    File record;
    record.filename = QFileInfo(path).fileName();
    record.key = settings.options->stringValue(FilePropertyWrapper::formKeyKey)
                     .value_or(QStringLiteral("file"));
    record.url = QUrl::fromLocalFile(path);

    Message file;
    file.payload = std::make_shared<FilePayload>(record);
    project.messageBus().post(std::move(file), ports().at(2));
    Message facts;
    facts.payload = std::make_shared<CollectionPayload>(fileInfoCollection(record));
    project.messageBus().post(std::move(facts), ports().at(3));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

void FileNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    const FilePropertyWrapper settings = fileProperty()->value();
    auto text = settings.options->stringValue(FilePropertyWrapper::filenameKey);
    if (!text)
        return;
    for (auto it = newIds.cbegin(); it != newIds.cend(); ++it) {
        text->replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                      QStringLiteral("{{") + it.value() + QLatin1Char('.'));
        settings.options->setString(*text, FilePropertyWrapper::filenameKey);
    }
}

QList<AutoCompleteEntry> FileNode::completionEntries(const Link &link) const
{
    if (link.from() != ports().at(3))
        return {};
    const QString prefix =
        id() + QLatin1Char('.') + portTypeTitle(PortType::Meta) + QLatin1Char('.');
    const std::pair<const char *, const char *> facts[] = {
        {"path", "The path of the file"},
        {"mime-type", "The MIMI type of the file"},
        {"size", "The size of the file in bytes"},
        {"last-updated", "The date & time the file was last updated"},
    };
    QList<AutoCompleteEntry> entries;
    for (const auto &[fact, description] : facts) {
        AutoCompleteEntry entry;
        entry.value = prefix + QLatin1String(fact);
        entry.description = QString::fromUtf8(description);
        entry.type = AutoCompleteEntryType::ulvoVariable;
        entry.pairAction = AutoPairAction::noMove();
        entry.isTemplateValue = true;
        entries.append(entry);
    }
    return entries;
}

} // namespace ulvo
