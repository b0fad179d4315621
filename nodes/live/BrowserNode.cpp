#include "nodes/live/BrowserNode.h"

#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "nodes/live/LiveSessionRun.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/UlvoRequest.h"
#include "transfer/ClientNodeOutputs.h"

#include <QFile>

#include <stdexcept>

namespace ulvo {

const QString BrowserProperty::key = QStringLiteral("browsernode.properties");

QString defaultBrowserExitCondition()
{
    QFile file(QStringLiteral(":/scripts/default_condition.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

BrowserPropertyWrapper::BrowserPropertyWrapper()
    : runnerProperties(std::make_shared<RunnerNodePropertyWrapper>()),
      exitCondition(DocumentLang::Javascript, defaultBrowserExitCondition(), StringEncoding::utf8)
{}

void to_json(OrderedJson &json, const BrowserPropertyWrapper &record)
{
    auto runnerProperties = record.runnerProperties->toJson();
    if (!runnerProperties)
        throw std::runtime_error(runnerProperties.error().message().toStdString());
    json = OrderedJson::object();
    json["runnerProperties"] = std::move(*runnerProperties);
    json["exitCondition"] = record.exitCondition.toJson();
}

void from_json(const OrderedJson &json, BrowserPropertyWrapper &record)
{
    auto runnerProperties = RunnerNodePropertyWrapper::fromJson(
        json.at("runnerProperties"), {QStringLiteral("runnerProperties")});
    auto exitCondition =
        Document::fromJson(json.at("exitCondition"), {QStringLiteral("exitCondition")});
    if (!runnerProperties || !exitCondition)
        throw std::domain_error("unreadable Browser node settings");
    record.runnerProperties = std::move(*runnerProperties);
    record.exitCondition = std::move(*exitCondition);
}

BrowserProperty::BrowserProperty()
    : Property<BrowserPropertyWrapper>(PropertyKey{key}, BrowserPropertyWrapper())
{}

void BrowserProperty::prepareForSave(Project &project)
{
    value().runnerProperties->rebindCertificate(project);
}

BrowserNode::BrowserNode(Token token) : Node(token)
{
    setRequiresUserInteraction(true);
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    for (const PortType type :
         {PortType::ResponseInfo, PortType::Headers, PortType::Parameters, PortType::Cookies})
        addPort(type, {PortMessageType::Collection}, PortDirection::output, 64);
    addPort(PortType::Payload, {PortMessageType::Document}, PortDirection::output, 64);
    addPort(PortType::Log, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<BrowserProperty>());
}

std::shared_ptr<BrowserProperty> BrowserNode::browserProperty() const
{
    return property<BrowserProperty>(BrowserProperty::key);
}

void BrowserNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    const auto property = browserProperty();
    BrowserPropertyWrapper settings = property->value();
    QString body = LiveSessionRun::remapped(settings.exitCondition.body, newIds);
    if (body == settings.exitCondition.body)
        return;
    settings.exitCondition.body = std::move(body);
    property->setValue(std::move(settings));
}

NodeResult BrowserNode::execute(Project &project, RunDelegate *delegate)
{
    const BrowserPropertyWrapper settings = browserProperty()->value();
    LiveSessionRun run =
        LiveSessionRun::prepare(*this, project, delegate, settings.exitCondition.body);
    // The session loads with this node's options and certificate.
    run.request->setProperties(settings.runnerProperties->optionHolder());
    run.request->setCertUrl(settings.runnerProperties->resolvedCertificateURL(project));
    delegate->openSessionWindow(false, shared_from_this(), project, *run.request, run.script,
                                &run.context);
    return {nullptr, {}, TriggerStatus::Deferred, {}};
}

namespace {

QvCollectionElementPtr row(const QString &key, const QString &value,
                           const QString &descr = QString())
{
    return std::make_shared<QvCollectionElement>(key, value, descr);
}

QvCollection responseInfo(const BrowserResponse &response)
{
    QvCollection info;
    if (response.statusCode) {
        const int code = *response.statusCode;
        auto status = row(QStringLiteral("status-code"), QString::number(code),
                          localizedStringForStatusCode(code));
        if (code >= 200)
            status->setAttributes(statusTextAttributes(code));
        info.elements.append(status);
    }
    if (response.mimeType)
        info.elements.append(row(QStringLiteral("content-type"), *response.mimeType));
    const QString location = response.location.toString(QUrl::FullyEncoded);
    info.elements.append(row(QStringLiteral("location"), location));
    if (response.fullLocationLength)
        info.elements.append(
            row(QStringLiteral("location-truncated"), QStringLiteral("first %L1 of %L2 characters")
                                                          .arg(location.size())
                                                          .arg(*response.fullLocationLength)));
    // The payload is only the beginning of the page: whoever reads it must know.
    if (response.fullBodyLength && response.body)
        info.elements.append(
            row(QStringLiteral("body-truncated"), QStringLiteral("first %L1 of %L2 characters")
                                                      .arg(response.body->size())
                                                      .arg(*response.fullBodyLength)));
    return info;
}

QvCollection dictionaryOf(const QMap<QString, QString> &values)
{
    QvCollection collection;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        collection.elements.append(row(it.key(), it.value()));
    return collection;
}

QvCollection cookiesOf(const BrowserResponse &response)
{
    QvCollection cookies;
    for (const Cookie &cookie : response.cookies) {
        // Cookie values are credentials: kept without flags and stored sealed.
        auto element = row(cookie.name, cookie.value);
        element->setFlags({});
        element->setStoreEncrypted(true);
        cookies.elements.append(element);
    }
    return cookies;
}

DocumentLang bodyLanguage(const std::optional<QString> &mimeType)
{
    const QString type = mimeType.value_or(QString()).toLower();
    if (type == QLatin1String("application/json"))
        return DocumentLang::JSON;
    if (type == QLatin1String("text/plain"))
        return DocumentLang::Text;
    return DocumentLang::HTML;
}

} // namespace

NodeResult BrowserNode::deferredResult(const BrowserResponse &response, Project &project)
{
    const auto post = [&](PortType type, std::shared_ptr<const PayloadType> payload) {
        for (const auto &port : ports()) {
            if (port->portType() == type && port->direction() == PortDirection::output) {
                project.messageBus().post(Message{nullptr, port, std::move(payload), 0}, port);
                return;
            }
        }
    };
    post(PortType::ResponseInfo, std::make_shared<CollectionPayload>(responseInfo(response)));
    post(PortType::Headers, std::make_shared<CollectionPayload>(dictionaryOf(response.headers)));
    post(PortType::Parameters,
         std::make_shared<CollectionPayload>(dictionaryOf(queryDictionary(response.location))));
    post(PortType::Cookies, std::make_shared<CollectionPayload>(cookiesOf(response)));
    auto payload = std::make_shared<DocumentPayload>(Document(
        bodyLanguage(response.mimeType), response.body.value_or(QString()), StringEncoding::utf8));
    // The page shows in a window of its own, which may still be in front when the output is
    // printed: the preview goes to this run's project, whichever window the user looks at.
    payload->setPreviewProjectId(project.id());
    post(PortType::Payload, std::move(payload));
    post(PortType::Log,
         std::make_shared<DocumentPayload>(
             Document(DocumentLang::Text, response.log.value_or(QString()), StringEncoding::utf8)));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
