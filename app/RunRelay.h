#pragma once

#include "graph/RunDelegate.h"

#include <QPointer>

#include <memory>

namespace ulvo {

class ContainerController;

// The delegate of one run. The runner holds it weakly and calls it on its own thread; the
// container owns it. Each report is copied and posted to the main thread, where it reaches the
// container only while the container exists (QPointer) and the run is still its current one, so
// a report of a replaced run, or one arriving after the window closed, is dropped. Nothing here
// waits for the main thread: closing a window during a run (cancel, then join) cannot deadlock.
class RunRelay final : public RunDelegate, public std::enable_shared_from_this<RunRelay>
{
public:
    RunRelay(ContainerController *container, quint64 runId);

    quint64 runId() const { return m_runId; }

    void runWillStart(Project &project) override;
    void runProgress(double percent) override;
    void showStatus(const AttributedText &status) override;
    void nodeDidRun(const std::shared_ptr<Node> &node, Project &project,
                    const NodeResult &result) override;
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node,
                    const std::optional<IssueDetails> &userInfo) override;
    void printMessage(const std::shared_ptr<const PayloadType> &payload,
                      const std::shared_ptr<Port> &source,
                      const std::shared_ptr<const OutNodeProperty> &property) override;
    void runDidFinish(Project &project, RunDelegate *delegate) override;
    void openSessionWindow(bool isWebSocket, const std::shared_ptr<Node> &node, Project &project,
                           const UlvoRequest &request, const QString &exitCondition,
                           const UlvoCtx::ManifestEntry *context) override;

private:
    // Runs `report` on the main thread with the container, if it still wants this run's reports.
    template <typename Report> void post(Report &&report);

    // Written once on the main thread before the runner exists; the runner thread only copies
    // it (an atomic reference count), and only the main thread dereferences it.
    const QPointer<ContainerController> m_container;
    const quint64 m_runId;
};

} // namespace ulvo
