#include "nodes/data/PathNode.h"

#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "nodes/data/UlvoJsonPath.h"
#include "nodes/data/UlvoXPath.h"
#include "nodes/transform/RunWaitNotice.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"

#include <stdexcept>

namespace ulvo {

const QString PathNodeProperty::key = QStringLiteral("pathnode.property");

PathNodePropertyWrapper::PathNodePropertyWrapper()
    : path(DocumentLang::RegEx, QString(), StringEncoding::utf8)
{
    path.flags = {OptionFlag::variable, OptionFlag::autoPair};
}

void to_json(OrderedJson &json, const PathNodePropertyWrapper &record)
{
    json = OrderedJson::object();
    json["path"] = record.path.toJson();
    json["type"] = int(record.type);
}

void from_json(const OrderedJson &json, PathNodePropertyWrapper &record)
{
    auto path = Document::fromJson(json.at("path"), {QStringLiteral("path")});
    const auto type = JsonMember::integer(json, "type", {});
    if (!path || !type || (*type != 0 && *type != 1))
        throw std::domain_error("unreadable Path node settings");
    record.path = std::move(*path);
    record.type = PathType(*type);
}

PathNodeProperty::PathNodeProperty()
    : Property<PathNodePropertyWrapper>(PropertyKey{key}, PathNodePropertyWrapper())
{}

PathNode::PathNode(Token token) : Node(token)
{
    addPort(PortType::Input, {PortMessageType::Document, PortMessageType::Payload},
            PortDirection::input, 1);
    addPort(PortType::Namespaces, {PortMessageType::Collection}, PortDirection::input, 1);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<PathNodeProperty>());
}

std::shared_ptr<PathNodeProperty> PathNode::pathProperty() const
{
    return property<PathNodeProperty>(PathNodeProperty::key);
}

NodeResult PathNode::execute(Project &project, RunDelegate *delegate)
{
    const PathNodePropertyWrapper settings = pathProperty()->value();
    const auto input = project.firstIncomingPayload<PayloadType>(*ports().at(0));
    if (!input)
        throw NodeError(shared_from_this(), QStringLiteral("No input provided"),
                        ErrorLevel::Warning);
    const bool xpath = settings.type == PathType::XPath;
    if (mimeType(input->contentType()) != mimeType(xpath ? ContentType::XML : ContentType::JSON)) {
        throw NodeError(shared_from_this(),
                        xpath ? QStringLiteral("Input was not XML")
                              : QStringLiteral("Input was not JSON"),
                        ErrorLevel::Warning);
    }
    QMap<QString, QString> namespaces;
    if (const auto rows = project.firstIncomingPayload<CollectionPayload>(*ports().at(1)))
        namespaces = QvCollection::dictionary(rows->data().elements);

    const QString text = input->text();
    const QString &query = settings.path.body;
    const RunWaitNotice waitNotice(delegate);
    QString result;
    // A selection too large to show is named in the output in its place: the node never fails
    // for what a query selects.
    if (xpath) {
        auto selected = UlvoXPath::evaluateXPath(query, text, namespaces,
                                                 [] { return ProjectRunner::isStopRequested(); });
        if (selected) {
            result = std::move(selected).value();
        } else if (selected.error().kind == XPathFailure::Kind::SelectionTooLarge) {
            result = selected.error().reason();
        } else if (selected.error().stopped()) {
            throw NodeError(shared_from_this(), QStringLiteral("Stopped by user"),
                            ErrorLevel::Stop);
        } else {
            // A limit of the helper or of libxml2: the run says which, and posts nothing that
            // could pass for the query's values.
            throw NodeError(
                shared_from_this(),
                QStringLiteral("XPath not evaluated: %1.").arg(selected.error().reason()),
                ErrorLevel::Warning);
        }
    } else {
        auto selected = UlvoJsonPath::evaluateJSONPath(
            query, text, [] { return ProjectRunner::isStopRequested(); });
        // Stop ends the run even when it came after the script's last poll.
        if (ProjectRunner::isStopRequested())
            throw NodeError(shared_from_this(), QStringLiteral("Stopped by user"),
                            ErrorLevel::Stop);
        if (selected) {
            result = std::move(selected).value();
        } else if (selected.error().kind == JsonPathFailure::Kind::SelectionTooLarge) {
            result = selected.error().reason();
        } else if (selected.error().kind == JsonPathFailure::Kind::LibraryMissing) {
            throw NodeError(shared_from_this(), QStringLiteral("missing resource jsonpath.js"),
                            ErrorLevel::Fatal);
        } else {
            // Whatever kept the query from its values, the run says so, and posts nothing that
            // could pass for them (an empty array is what selecting nothing gives).
            throw NodeError(
                shared_from_this(),
                QStringLiteral("JSONPath not evaluated: %1.").arg(selected.error().reason()),
                ErrorLevel::Warning);
        }
    }

    Message message;
    message.payload = std::make_shared<DocumentPayload>(
        Document(DocumentLang::JSON, result, StringEncoding::utf8));
    project.messageBus().post(std::move(message), ports().at(2));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
