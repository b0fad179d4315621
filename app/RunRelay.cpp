/*
 * Carries a run's reports from the runner's thread to the window's container. Each override packs
 * its arguments into a lambda, and post queues that on the application object, so the matching
 * container method is called on the main thread. Reports queued from one thread arrive in the
 * order they were made. What a report needs is held by value or shared pointer, since the call
 * that made it may have returned by then.
 */
#include "app/RunRelay.h"

#include "app/ContainerController.h"
#include "graph/NodeResult.h"
#include "graph/Project.h"
#include "platform/text/AttributedText.h"
#include "records/ManifestEntry.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ulvo {

RunRelay::RunRelay(ContainerController *container, quint64 runId)
    : m_container(container), m_runId(runId)
{}

// The queued lambda is not mutable, so the report is const when called and cannot itself be a
// mutable lambda.
template <typename Report> void RunRelay::post(Report &&report)
{
    // The application object outlives every window, so queuing on it never races with a window
    // being destroyed; the QPointer is tested where it is used, on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [container = m_container, runId = m_runId, report = std::forward<Report>(report)] {
            if (container && container->isCurrentRun(runId))
                report(*container);
        },
        Qt::QueuedConnection);
}

void RunRelay::runWillStart(Project &project)
{
    // The shared pointer keeps the project alive while the report waits in the queue.
    post([project = project.shared_from_this()](ContainerController &c) {
        c.runWillStart(project);
    });
}

void RunRelay::runProgress(double percent)
{
    post([percent](ContainerController &c) { c.runProgress(percent); });
}

void RunRelay::showStatus(const AttributedText &status)
{
    post([status](ContainerController &c) { c.runStatusText(status); });
}

void RunRelay::nodeDidRun(const std::shared_ptr<Node> &node, Project &project,
                          const NodeResult &result)
{
    post([node, project = project.shared_from_this(), result](ContainerController &c) {
        c.nodeDidRun(node, project, result);
    });
}

void RunRelay::printIssue(const QString &message, ErrorLevel level,
                          const std::shared_ptr<Node> &node, const std::optional<IssueDetails> &)
{
    post([message, level, node](ContainerController &c) { c.runIssue(message, level, node); });
}

void RunRelay::printMessage(const std::shared_ptr<const PayloadType> &payload,
                            const std::shared_ptr<Port> &source,
                            const std::shared_ptr<const OutNodeProperty> &property)
{
    post([payload, source, property](ContainerController &c) {
        c.printMessage(payload, source, property);
    });
}

void RunRelay::runDidFinish(Project &project, RunDelegate *)
{
    // The relay passes itself, not the delegate argument, and weakly, so a queued report does not
    // keep the relay alive. A shared pointer has to own the relay already.
    post([project = project.shared_from_this(),
          self = std::weak_ptr<RunDelegate>(shared_from_this())](ContainerController &c) {
        c.runDidFinish(project, self);
    });
}

void RunRelay::openSessionWindow(bool isWebSocket, const std::shared_ptr<Node> &node,
                                 Project &project, const UlvoRequest &,
                                 const QString &exitCondition,
                                 const UlvoCtx::ManifestEntry *context)
{
    // The context is a plain pointer that may not outlast the call, so its entry is copied; null
    // stays null. The request is not passed on.
    SessionStart start{isWebSocket, node, project.shared_from_this(), exitCondition,
                       context ? std::make_shared<const UlvoCtx::ManifestEntry>(*context)
                               : nullptr};
    post([start = std::move(start)](ContainerController &c) { c.openSessionWindow(start); });
}

} // namespace ulvo
