#pragma once

#include "base/Error.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace ulvo {

class AttributedText;
class Node;
class OptionHolder;
class PayloadType;
class Port;
class Project;
class UlvoRequest;
struct NodeResult;
namespace UlvoCtx {
struct ManifestEntry;
}

// Details of a reported issue (for a failed transfer: where it went, which method, the status).
using IssueDetails = QMap<QString, QString>;

// The observer of one run: progress, node started and finished, issues, status lines, what Out
// nodes print, and the session windows of the Browser and WebSocket nodes.
//
// The runner holds its delegate weakly and calls it only while it exists. Every call, whether it
// comes from the runner or from a node during its execute(), arrives on the runner's thread;
// implementations that touch widgets re-post to the main thread themselves. Each operation does
// nothing unless overridden, so an observer implements only what it shows.
class RunDelegate
{
public:
    virtual ~RunDelegate() = default;

    // Once per run, after the order has been computed and the message bus emptied.
    virtual void runWillStart(Project &project);
    // Before each node: a percentage from 0 to 100 that grows during the run.
    virtual void runProgress(double percent);
    // A line for the window's status area (a node's summary of what it is about to do).
    virtual void showStatus(const AttributedText &status);
    // A node waits for its turn at something the runs of the application share (the memory of
    // the helper processes): why, for the status area, until endWaiting(), after which the area
    // shows again the line it showed before.
    virtual void showWaiting(const AttributedText &reason);
    virtual void endWaiting();
    virtual void nodeWillRun(const std::shared_ptr<Node> &node, Project &project);
    // After a node returned a result that is not Deferred, and for a deferred node once its
    // result has arrived.
    virtual void nodeDidRun(const std::shared_ptr<Node> &node, Project &project,
                            const NodeResult &result);
    // A problem: one for every error a node throws, and those nodes report while going on.
    // `node` may be null.
    virtual void printIssue(const QString &message, ErrorLevel level,
                            const std::shared_ptr<Node> &node,
                            const std::optional<IssueDetails> &userInfo);
    // What reached an Out node: the runner calls it after nodeDidRun, once for each enabled Out
    // node linked to one of the node's outputs, with the first message the node posted there.
    // `options` are that Out node's print options (null when it keeps none).
    virtual void printMessage(const std::shared_ptr<const PayloadType> &payload,
                              const std::shared_ptr<Port> &source,
                              const std::shared_ptr<const OptionHolder> &options);
    // Once at the end of every run that is not left waiting; `delegate` is the run's delegate.
    virtual void runDidFinish(Project &project, RunDelegate *delegate);
    // A Browser (false) or WebSocket (true) node asks for its window; the node then returns
    // Deferred and the run waits until the window hands its result, with `node`, to
    // ProjectRunner::resume().
    virtual void openSessionWindow(bool isWebSocket, const std::shared_ptr<Node> &node,
                                   Project &project, const UlvoRequest &request,
                                   const QString &exitCondition,
                                   const UlvoCtx::ManifestEntry *context);
};

} // namespace ulvo
