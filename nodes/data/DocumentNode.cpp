#include "nodes/data/DocumentNode.h"

#include "base/GrowthBound.h"
#include "graph/Link.h"
#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "json-formatter/UlvoJSONFormatter.h"
#include "records/ContextVariableProcessor.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "records/MediaPayload.h"
#include "records/TextLanguage.h"

#include <algorithm>

namespace ulvo {

namespace {

// A Text document is mostly one whose language nobody chose: what was typed into a new document.
// It goes out as the kind its text shows itself to be, so typed JSON is sent as JSON and typed
// HTML can be cleaned; the stored document keeps its language.
DocumentLang postedLanguage(const Document &document)
{
    if (document.language != DocumentLang::Text)
        return document.language;
    return detectedTextLanguage(document.body).value_or(DocumentLang::Text);
}

} // namespace

const QString DocumentPropertyWrapper::inferContentTypeAndEncodingKey =
    QStringLiteral("documentnode.options.inferContentTypeAndEncoding");
const QString DocumentPropertyWrapper::autoFormatInputKey =
    QStringLiteral("documentnode.options.autoFormatInput");
const QString DocumentPropertyWrapper::cursorPositionKey =
    QStringLiteral("documentnode.options.cursorposition");
const QString DocumentPropertyWrapper::hasBeenResizedKey =
    QStringLiteral("documentnode.options.hasBeenResized");
const QString DocumentProperty::key = QStringLiteral("documentnode.document");

DocumentPropertyWrapper::DocumentPropertyWrapper() : options(std::make_shared<OptionHolder>())
{
    options->setString(QStringLiteral("0"), cursorPositionKey);
    options->setString(QStringLiteral("1"), inferContentTypeAndEncodingKey);
    options->setString(QStringLiteral("0"), autoFormatInputKey);
}

void to_json(OrderedJson &json, const DocumentPropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["document"] = record.document.toJson();
}

void from_json(const OrderedJson &json, DocumentPropertyWrapper &record)
{
    auto document = Document::fromJson(json.at("document"), {QStringLiteral("document")});
    if (!document)
        throw std::domain_error(document.error().message().toStdString());
    DocumentPropertyWrapper read;
    read.document = std::move(*document);
    if (const auto options = json.find("options"); options != json.end()) {
        if (auto holder = OptionHolder::fromJson(*options, {QStringLiteral("options")}))
            read.options = std::move(*holder);
    }
    if (!read.options->value(DocumentPropertyWrapper::inferContentTypeAndEncodingKey))
        read.options->setString(QStringLiteral("1"),
                                DocumentPropertyWrapper::inferContentTypeAndEncodingKey);
    if (!read.options->value(DocumentPropertyWrapper::autoFormatInputKey))
        read.options->setString(QStringLiteral("0"), DocumentPropertyWrapper::autoFormatInputKey);
    record = std::move(read);
}

DocumentProperty::DocumentProperty()
    : RunWrittenProperty<DocumentPropertyWrapper>(PropertyKey{key}, DocumentPropertyWrapper())
{}

DocumentNode::DocumentNode(Token token) : Node(token)
{
    m_set = addPort(PortType::Set, {PortMessageType::Document, PortMessageType::Payload},
                    PortDirection::input, 1);
    m_set->setDestructive(true);
    m_aux = addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
                    PortDirection::input, 64);
    m_output = addPort(PortType::Document, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<DocumentProperty>());
}

std::shared_ptr<DocumentProperty> DocumentNode::documentProperty() const
{
    return property<DocumentProperty>(DocumentProperty::key);
}

NodeResult DocumentNode::execute(Project &project, RunDelegate *delegate)
{
    const auto property = documentProperty();
    DocumentPropertyWrapper settings = property->value();

    const QList<Message> incoming = project.messageBus().messages(*m_set, project);
    if (!incoming.isEmpty()) {
        std::optional<Document> input;
        const auto &payload = incoming.first().payload;
        if (const auto document = std::dynamic_pointer_cast<const DocumentPayload>(payload)) {
            input = document->data();
        } else if (const auto media = std::dynamic_pointer_cast<const MediaPayload>(payload)) {
            input = media->asDocument();
            if (!input && delegate)
                delegate->printIssue(
                    QStringLiteral("Input payload was of unsupported content type"),
                    ErrorLevel::Warning, shared_from_this(), std::nullopt);
        }
        bool changed = false;
        if (input) {
            if (settings.options->boolValue(
                    DocumentPropertyWrapper::inferContentTypeAndEncodingKey))
                settings.document = std::move(*input);
            else
                settings.document.body = input->body;
            changed = true;
        }
        if (settings.document.language == DocumentLang::JSON &&
            settings.options->boolValue(DocumentPropertyWrapper::autoFormatInputKey)) {
            const Indentation indentation = GlobalSettings::shared().indentation();
            const UlvoJSONFormatter formatter(JSONFormatterOptions{
                !indentation.usesSpaces, int(std::clamp<qint64>(indentation.size, 0, 64))});
            if (auto formatted = formatter.format(settings.document.body)) {
                settings.document.body = std::move(formatted).value();
                changed = true;
            }
        }
        if (changed)
            property->storeRunResult(settings);
    }

    Document output = settings.document;
    if (OptionFlag::has(output.flags, OptionFlag::variable)) {
        const UlvoCtx::ManifestEntry context =
            ManifestContextHolder::makeContext(*this, project, m_aux);
        // The body may be a server's reply that came in on Set, whose tokens could repeat a
        // large value of the context without end.
        BoundedSubstitution filling(context, output.body.size());
        auto filled = filling.substitute(output.body);
        if (!filled)
            throw NodeError(shared_from_this(),
                            filled.error().reason(QStringLiteral("the document")),
                            ErrorLevel::Warning);
        output.body = std::move(filled).value();
    }
    output.language = postedLanguage(output);
    output.createdBy = displayName();
    Message message;
    message.payload = std::make_shared<DocumentPayload>(std::move(output));
    project.messageBus().post(std::move(message), m_output);
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

void DocumentNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    if (newIds.isEmpty())
        return;
    const auto property = documentProperty();
    DocumentPropertyWrapper settings = property->value();
    for (auto it = newIds.cbegin(); it != newIds.cend(); ++it)
        settings.document.body.replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                                       QStringLiteral("{{") + it.value() + QLatin1Char('.'));
    property->setValue(std::move(settings));
}

QList<AutoCompleteEntry> DocumentNode::completionEntries(const Link &link) const
{
    if (link.from() != m_output)
        return {};
    QList<AutoCompleteEntry> entries = Node::completionEntries(link);
    const Document document = documentProperty()->value().document;
    if (postedLanguage(document) != DocumentLang::JSON)
        return entries;
    const auto json = parseJson(document.body.toUtf8());
    if (!json || !(json->is_object() || json->is_array()))
        return entries;
    UlvoCtx::ManifestEntry root;
    root.key = QStringLiteral("root");
    if (!JSONToManifest::process(*json, root))
        return entries;
    QList<std::optional<QString>> descriptions;
    // The body may be a server's reply taken in on Set: past the bound, deeper paths are left
    // out of the list.
    const QStringList paths =
        root.paths(entries.first().value, descriptions, GrowthBound().limit(document.body.size()));
    for (const QString &path : paths) {
        AutoCompleteEntry entry = entries.first();
        entry.value = path;
        entry.description = QStringLiteral("Value from JSON");
        entries.append(entry);
    }
    return entries;
}

} // namespace ulvo
