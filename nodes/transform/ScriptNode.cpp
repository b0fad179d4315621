#include "nodes/transform/ScriptNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "nodes/transform/ScriptRunner.h"
#include "nodes/transform/ScriptTemplate.h"
#include "records/DocumentPayload.h"

#include <QFile>

#include <climits>
#include <stdexcept>

namespace ulvo {

const QString ScriptNodePropertyWrapper::outputKey = QStringLiteral("scriptNode.options.output");
const QString ScriptNodePropertyWrapper::abortOnExceptionKey =
    QStringLiteral("scriptNode.options.abortOnException");
const QString ScriptNodeProperty::key = QStringLiteral("scriptnode.property");

QString defaultScript()
{
    QFile file(QStringLiteral(":/scripts/default_script.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

ScriptNodePropertyWrapper::ScriptNodePropertyWrapper()
    : options(std::make_shared<OptionHolder>()),
      script(DocumentLang::Javascript, defaultScript(), StringEncoding::utf8)
{
    options->setStoreEncrypted(true);
    options->setString(QStringLiteral("0"), outputKey);
}

void to_json(OrderedJson &json, const ScriptNodePropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["script"] = record.script.toJson();
}

void from_json(const OrderedJson &json, ScriptNodePropertyWrapper &record)
{
    auto holder = OptionHolder::fromJson(json.at("options"), {QStringLiteral("options")});
    auto script = Document::fromJson(json.at("script"), {QStringLiteral("script")});
    if (!holder || !script)
        throw std::domain_error("unreadable Script node settings");
    record.options = std::move(*holder);
    record.script = std::move(*script);
}

ScriptNodeProperty::ScriptNodeProperty()
    : Property<ScriptNodePropertyWrapper>(PropertyKey{key}, ScriptNodePropertyWrapper())
{}

ScriptNode::ScriptNode(Token token) : Node(token)
{
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<ScriptNodeProperty>());
}

std::shared_ptr<ScriptNodeProperty> ScriptNode::scriptProperty() const
{
    return property<ScriptNodeProperty>(ScriptNodeProperty::key);
}

void ScriptNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    const auto property = scriptProperty();
    for (auto it = newIds.cbegin(); it != newIds.cend(); ++it) {
        ScriptNodePropertyWrapper settings = property->value();
        settings.script.body.replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                                     QStringLiteral("{{") + it.value() + QLatin1Char('.'));
        property->setValue(settings);
        settings.script.body.replace(it.key() + QLatin1Char('.'), it.value() + QLatin1Char('.'));
        property->setValue(std::move(settings));
    }
}

NodeResult ScriptNode::execute(Project &project, RunDelegate *)
{
    const ScriptNodePropertyWrapper settings = scriptProperty()->value();
    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, ManifestContextHolder::auxPort(*this));
    const QString script = ScriptTemplate::resolve(settings.script.body, context);

    // Polled on this thread while the script runs. The flag belongs to the run, so a Stop that
    // came before the script started is seen, and none outlives its run.
    ScriptRunner runner(&context, [] { return ProjectRunner::isStopRequested(); });
    runner.evaluate(script);

    if (runner.wasStopped())
        throw NodeError(shared_from_this(), QStringLiteral("Stopped by user"), ErrorLevel::Stop);
    if (runner.assertionFailed()) {
        throw NodeError(
            shared_from_this(),
            runner.failedAssertionMessage().value_or(QStringLiteral("Assertion failed")),
            settings.options->boolValue(ScriptNodePropertyWrapper::abortOnExceptionKey)
                ? ErrorLevel::Stop
                : ErrorLevel::Warning);
    }
    if (const auto &exception = runner.pendingException()) {
        // A script the memory limit ended has no line to point at: its message says what happened.
        throw NodeError(shared_from_this(),
                        exception->terminated ? exception->message
                                              : ScriptRunner::scriptExceptionText(*exception),
                        ErrorLevel::Fatal);
    }

    const qint64 position = settings.options->intValue(ScriptNodePropertyWrapper::outputKey);
    const auto language =
        (position >= 0 && position <= INT_MAX ? documentLangFromRawValue(int(position))
                                              : std::nullopt)
            .value_or(DocumentLang::Text);
    Message message;
    message.payload = std::make_shared<DocumentPayload>(
        Document(language, runner.output(), StringEncoding::utf8));
    project.messageBus().post(std::move(message), ports().at(1));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
