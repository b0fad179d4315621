#pragma once

#include "base/Result.h"
#include "graph/NodeResult.h"
#include "graph/ProjectError.h"
#include "graph/RunDelegate.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ulvo {

class Node;
class Project;

// Carries out one run of a project: computes the execution order, executes the nodes one after
// another, reports every step to its RunDelegate and turns whatever a node throws into one
// reported issue. A runner serves one run; the next run gets a new runner.
//
//     auto runner = std::make_shared<ProjectRunner>(project, delegate);
//     runner->start();              // runs on the runner's own thread
//     ...
//     runner->stop();               // Stop: cancel flag plus the current node's cancel()
//     runner->resume(node, result); // a deferred node's result, from any thread, once
//
// Threading: run() executes on the calling thread (start() gives it a thread of its own, without
// an event loop); every delegate call arrives there. When a node answers Deferred the run waits
// in place, keeping the rest of its sequence, until resume() hands over that node's result;
// stop(), resume() and the state accessors may be called from any thread. The runner shares the
// project and the node it executes, so closing a window or deleting a node mid-run leaves
// nothing dangling; the delegate is held weakly and calls are skipped once it is gone.
class ProjectRunner : public std::enable_shared_from_this<ProjectRunner>
{
public:
    ProjectRunner(std::shared_ptr<Project> project, std::weak_ptr<RunDelegate> delegate);
    // A started runner lives until its thread has ended, so nothing is left running here; a run
    // that may still be waiting for a deferred result is ended with close() first.
    ~ProjectRunner();
    ProjectRunner(const ProjectRunner &) = delete;
    ProjectRunner &operator=(const ProjectRunner &) = delete;

    // Runs the project on the calling thread and returns when the run has finished. Refuses a
    // project whose runnable links form a cycle (nothing is reported to the delegate then). A
    // second call on the same runner does nothing.
    Result<void, ProjectError> run();
    // run() on a thread of the runner's own; false when this runner has already been started.
    // isRunning() is true when it returns, so a second Run is refused at once. The runner keeps
    // itself alive until that thread ends.
    bool start();
    // Waits until the thread started by start() has ended; any number of threads may wait at
    // once. Called on the runner's own thread (from a delegate) it returns at once.
    void wait();
    // Why the run started by start() could not run, once it has ended.
    std::optional<ProjectError> failure() const;

    // Hands over the result of `node`'s deferred run: a one-shot. The first hand-over for the node
    // being executed or waited for counts and returns true (a window may answer before its node
    // has returned Deferred; the result is dropped when the node returns anything else). Any
    // other is ignored and returns false: a second answer, and an answer for another node, so a
    // late answer of one session window never becomes the result of the next deferring node.
    bool resume(const std::shared_ptr<Node> &node, NodeResult result);
    // Stop: no further node starts, and the node executing now is asked to cancel. A run waiting
    // for a deferred result finishes once that result has been handed over.
    void stop();
    // Ends the run for good (the document closes): stop(), a Canceled result for the node that
    // executes or waits, and wait() for the runner's thread. A node about to start when close()
    // comes is not started.
    void close();

    // True from the start of the run until it has finished, also while it waits.
    bool isRunning() const { return m_isRunning; }
    // True while the run waits for a deferred result.
    bool isPaused() const { return m_isPaused; }
    bool isCanceled() const { return m_isCanceled; }
    // Whether the run executing on the calling thread has been stopped; false outside a run. A
    // node whose work can only be cancelled once it has begun (a transfer, a long hash) checks
    // it right after it can be reached through cancel(), so a Stop that came between the
    // runner taking the node on and that moment is not lost, and none outlives its run.
    static bool isStopRequested();
    // The id of the project whose run executes on the calling thread; none outside a run. What a
    // node makes during its run belongs to that project (a document's preview, say), whichever
    // window is in front when it is shown.
    static std::optional<QString> projectIdOfThisThread();
    // The node being executed, or the node whose deferred result is awaited; none before the
    // first node and after the run.
    std::shared_ptr<Node> currentNode() const;
    // While waiting: the nodes that follow the deferred node.
    QList<std::shared_ptr<Node>> remainingSequence() const;

private:
    // The nodes that take part, in execution order; Out nodes only print what reached them and
    // never execute.
    Result<QList<std::shared_ptr<Node>>, ProjectError> sequence() const;
    Result<void, ProjectError> runStarted();
    void execute(const QList<std::shared_ptr<Node>> &sequence);
    // Runs one node; false when the run must end (a Stop-level error).
    bool executeNode(const QList<std::shared_ptr<Node>> &sequence, qsizetype index);
    // Out nodes never execute: in their stead, each enabled Out node linked to an output of
    // `node` prints the first message `node` posted on that output.
    void printOutNodes(RunDelegate &delegate, const std::shared_ptr<Node> &node,
                       const NodeResult &result) const;
    // Tests the cancel flag and, unless it is set, makes `node` current and ready for its
    // deferred result, all in one step: a Stop or close() lands either before (the node is not
    // started) or after (its Canceled result is taken).
    bool beginNode(const std::shared_ptr<Node> &node);
    // stop(), and with `endWait` a Canceled result for the node that has begun.
    void cancel(bool endWait);
    void closeDeferral();
    NodeResult awaitDeferredResult(const QList<std::shared_ptr<Node>> &remaining);
    void reportIssue(const QString &message, ErrorLevel level,
                     const std::optional<IssueDetails> &details);
    void finish();

    const std::shared_ptr<Project> m_project;
    const std::weak_ptr<RunDelegate> m_delegate;

    std::atomic<bool> m_isCanceled = false;
    std::atomic<bool> m_isPaused = false;
    std::atomic<bool> m_isRunning = false;
    std::atomic<bool> m_started = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    std::shared_ptr<Node> m_currentNode;
    QList<std::shared_ptr<Node>> m_remainingSequence;
    // Open while the current node executes or waits; closed by the one hand-over that counts.
    bool m_acceptsResult = false;
    std::optional<NodeResult> m_deferredResult;
    std::optional<ProjectError> m_failure;

    // Guards m_thread: start() sets it while wait() and close() may join it from other threads.
    std::mutex m_threadMutex;
    std::thread m_thread;
};

} // namespace ulvo
