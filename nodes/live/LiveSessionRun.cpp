#include "nodes/live/LiveSessionRun.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "nodes/live/ExitConditionScript.h"
#include "nodes/transform/ScriptTemplate.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"

namespace ulvo {

LiveSessionRun LiveSessionRun::prepare(Node &node, Project &project, const RunDelegate *delegate,
                                       const QString &exitCondition)
{
    if (!delegate) {
        throw NodeError(node.shared_from_this(),
                        QStringLiteral("No run delegate, skipping browser"), ErrorLevel::Warning);
    }
    std::shared_ptr<const RequestPayload> payload;
    for (const auto &port : node.ports()) {
        if (port->portType() == PortType::Request && port->direction() == PortDirection::input) {
            payload = project.firstIncomingPayload<RequestPayload>(*port);
            break;
        }
    }
    if (!payload || !payload->data()) {
        throw NodeError(node.shared_from_this(), QStringLiteral("Missing request input"),
                        ErrorLevel::Warning);
    }
    LiveSessionRun run;
    run.context =
        ManifestContextHolder::makeContext(node, project, ManifestContextHolder::auxPort(node));
    // Values go in as literals or escaped string content: a variable cannot add code.
    run.script = ScriptTemplate::resolve(exitCondition, run.context);
    if (const auto error = ExitConditionScript::check(run.script, &run.context))
        throw NodeError(node.shared_from_this(), *error, ErrorLevel::Fatal);
    run.request = payload->data()->copy();
    return run;
}

QString LiveSessionRun::remapped(QString exitCondition, const QHash<QString, QString> &newIds)
{
    for (auto it = newIds.cbegin(); it != newIds.cend(); ++it) {
        exitCondition.replace(QStringLiteral("{{") + it.key() + QLatin1Char('.'),
                              QStringLiteral("{{") + it.value() + QLatin1Char('.'));
    }
    return exitCondition;
}

} // namespace ulvo
