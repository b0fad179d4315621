#include "nodes/live/WebSocketNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "nodes/live/ExitConditionScript.h"
#include "nodes/live/LiveOptionKeys.h"
#include "nodes/transform/ScriptTemplate.h"
#include "records/DocumentPayload.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"

#include <QFile>

#include <climits>
#include <stdexcept>

namespace ulvo {

const QString WebSocketNodeProperty::key = QStringLiteral("wsnode.property");

QString defaultWebSocketExitCondition()
{
    QFile file(QStringLiteral(":/scripts/default_ws_exit_condition.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

WebSocketNodePropertyWrapper::WebSocketNodePropertyWrapper()
    : options(std::make_shared<OptionHolder>()),
      exitCondition(DocumentLang::Javascript, defaultWebSocketExitCondition(), StringEncoding::utf8)
{
    options->setStoreEncrypted(true);
    options->setString(QStringLiteral("0"), WebSocketOptions::outputFormat);
    options->setString(QStringLiteral("1"), WebSocketOptions::validateSSL);
    options->setString(QStringLiteral("0"), WebSocketOptions::exitOnConnectionError);
    options->setString(QString::asprintf("%.1f", 0.5), WebSocketOptions::throttleSeconds);
}

void to_json(OrderedJson &json, const WebSocketNodePropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["exitCondition"] = record.exitCondition.toJson();
}

void from_json(const OrderedJson &json, WebSocketNodePropertyWrapper &record)
{
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    auto exitCondition =
        Document::fromJson(json.at("exitCondition"), {QStringLiteral("exitCondition")});
    if (!holder || !exitCondition)
        throw std::domain_error("unreadable WebSocket node settings");
    record.options = std::move(*holder);
    record.exitCondition = std::move(*exitCondition);
}

WebSocketNodeProperty::WebSocketNodeProperty()
    : Property<WebSocketNodePropertyWrapper>(PropertyKey{key}, WebSocketNodePropertyWrapper())
{}

WebSocketNode::WebSocketNode(Token token) : Node(token)
{
    setRequiresUserInteraction(true);
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::Payload, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<WebSocketNodeProperty>());
}

std::shared_ptr<WebSocketNodeProperty> WebSocketNode::webSocketProperty() const
{
    return property<WebSocketNodeProperty>(WebSocketNodeProperty::key);
}

void WebSocketNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    const auto property = webSocketProperty();
    for (auto it = newIds.cbegin(); it != newIds.cend(); ++it) {
        WebSocketNodePropertyWrapper settings = property->value();
        settings.exitCondition.body.replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                                            QStringLiteral("{{") + it.value() + QLatin1Char('.'));
        property->setValue(std::move(settings));
    }
}

NodeResult WebSocketNode::execute(Project &project, RunDelegate *delegate)
{
    if (!delegate) {
        throw NodeError(shared_from_this(), QStringLiteral("No run delegate, skipping browser"),
                        ErrorLevel::Warning);
    }
    std::shared_ptr<const RequestPayload> payload;
    for (const auto &port : ports()) {
        if (port->portType() == PortType::Request && port->direction() == PortDirection::input)
            payload = project.firstIncomingPayload<RequestPayload>(*port);
    }
    if (!payload || !payload->data()) {
        throw NodeError(shared_from_this(), QStringLiteral("Missing request input"),
                        ErrorLevel::Warning);
    }
    const WebSocketNodePropertyWrapper settings = webSocketProperty()->value();
    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, ManifestContextHolder::auxPort(*this));
    // Values go in as literals or escaped string content: a variable cannot add code.
    const QString script = ScriptTemplate::resolve(settings.exitCondition.body, context);

    if (const auto error = ExitConditionScript::check(script, &context))
        throw NodeError(shared_from_this(), *error, ErrorLevel::Fatal);

    // The session works on a request of its own carrying this node's options; the request the
    // upstream payload holds may be read by other nodes of the run and stays as it was.
    const std::shared_ptr<UlvoRequest> request = payload->data()->copy();
    auto options = std::make_shared<OptionHolder>();
    const QMap<QString, QByteArray> values = settings.options->holder();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        options->setValue(it.value(), it.key());
    request->setProperties(std::move(options));
    delegate->openSessionWindow(true, shared_from_this(), project, *request, script, &context);
    return {nullptr, {}, TriggerStatus::Deferred, {}};
}

NodeResult WebSocketNode::deferredResult(Project &project, const QString &output)
{
    for (const auto &port : ports()) {
        if (port->portType() != PortType::Payload || port->direction() != PortDirection::output)
            continue;
        const qint64 position =
            webSocketProperty()->value().options->intValue(WebSocketOptions::outputFormat);
        const auto language =
            (position >= 0 && position <= INT_MAX ? documentLangFromRawValue(int(position))
                                                  : std::nullopt)
                .value_or(DocumentLang::Text);
        Message message;
        message.payload =
            std::make_shared<DocumentPayload>(Document(language, output, StringEncoding::utf8));
        project.messageBus().post(std::move(message), port);
        break;
    }
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
