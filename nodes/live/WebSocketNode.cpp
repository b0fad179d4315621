#include "nodes/live/WebSocketNode.h"

#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/LiveSessionRun.h"
#include "records/DocumentPayload.h"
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
    WebSocketNodePropertyWrapper settings = property->value();
    QString body = LiveSessionRun::remapped(settings.exitCondition.body, newIds);
    if (body == settings.exitCondition.body)
        return;
    settings.exitCondition.body = std::move(body);
    property->setValue(std::move(settings));
}

NodeResult WebSocketNode::execute(Project &project, RunDelegate *delegate)
{
    const WebSocketNodePropertyWrapper settings = webSocketProperty()->value();
    LiveSessionRun run =
        LiveSessionRun::prepare(*this, project, delegate, settings.exitCondition.body);
    // The session works with a copy of this node's options.
    auto options = std::make_shared<OptionHolder>();
    const QMap<QString, QByteArray> values = settings.options->holder();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        options->setValue(it.value(), it.key());
    run.request->setProperties(std::move(options));
    delegate->openSessionWindow(true, shared_from_this(), project, *run.request, run.script,
                                &run.context);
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
        auto payload =
            std::make_shared<DocumentPayload>(Document(language, output, StringEncoding::utf8));
        // Made on the main thread when the session ends, outside the run's thread: the preview
        // of an HTML or SVG result goes to this run's project.
        payload->setPreviewProjectId(project.id());
        Message message;
        message.payload = std::move(payload);
        project.messageBus().post(std::move(message), port);
        break;
    }
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
