/*
 * Empty default bodies for a run's callbacks: each ignores its arguments, so a call that an
 * observer does not override has no effect.
 */
#include "graph/RunDelegate.h"

namespace ulvo {

void RunDelegate::runWillStart(Project &)
{}
void RunDelegate::runProgress(double)
{}
void RunDelegate::showStatus(const AttributedText &)
{}
void RunDelegate::showWaiting(const AttributedText &)
{}
void RunDelegate::endWaiting()
{}
void RunDelegate::nodeWillRun(const std::shared_ptr<Node> &, Project &)
{}
void RunDelegate::nodeDidRun(const std::shared_ptr<Node> &, Project &, const NodeResult &)
{}
// Without an override the issue is dropped here, neither logged nor passed on.
void RunDelegate::printIssue(const QString &, ErrorLevel, const std::shared_ptr<Node> &,
                             const std::optional<IssueDetails> &)
{}
void RunDelegate::printMessage(const std::shared_ptr<const PayloadType> &,
                               const std::shared_ptr<Port> &,
                               const std::shared_ptr<const OptionHolder> &)
{}
void RunDelegate::runDidFinish(Project &, RunDelegate *)
{}
// Opens no window and hands over no result: a node that then returns Deferred keeps its run
// waiting until resume() or close() supplies one.
void RunDelegate::openSessionWindow(bool, const std::shared_ptr<Node> &, Project &,
                                    const UlvoRequest &, const QString &,
                                    const UlvoCtx::ManifestEntry *)
{}

} // namespace ulvo
