#include "graph/ProjectRunner.h"

#include "base/AppSupport.h"
#include "base/JsonText.h"
#include "graph/GraphUtil.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeError.h"
#include "graph/Port.h"
#include "graph/Project.h"
#include "graph/QvCurlError.h"
#include "graph/RunDelegate.h"
#include "records/OptionHolder.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace ulvo {

namespace {
Q_LOGGING_CATEGORY(lcRunner, "ulvo.runner")

// The runner whose thread this is, so that wait() called from that thread does not join itself.
thread_local const ProjectRunner *tlRunnerOfThisThread = nullptr;

// An Out node's print options: the option holder its "outnode.property" keeps, read through the
// property's stored form ({"options": <holder>}), which every implementation of that property
// shares. Null when the node has no such property or it holds no readable options.
std::shared_ptr<const OptionHolder> outNodeOptions(const Node &node)
{
    for (const auto &property : node.properties()) {
        if (property->key() != QLatin1String("outnode.property"))
            continue;
        const std::optional<QString> stored = property->encodedValue();
        if (!stored)
            return nullptr;
        const auto json = parseJson(stored->toUtf8());
        if (!json || !json->is_object() || !json->contains("options"))
            return nullptr;
        auto holder = OptionHolder::fromJson((*json)["options"]);
        return holder ? holder.value() : nullptr;
    }
    return nullptr;
}
} // namespace

ProjectRunner::ProjectRunner(std::shared_ptr<Project> project, std::weak_ptr<RunDelegate> delegate)
    : m_project(std::move(project)), m_delegate(std::move(delegate))
{}

ProjectRunner::~ProjectRunner()
{
    if (!m_thread.joinable())
        return;
    // The thread holds the runner until its last statement, so the runner can only die on its own
    // thread at that very end, or elsewhere after the thread is done.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

Result<QList<std::shared_ptr<Node>>, ProjectError> ProjectRunner::sequence() const
{
    // Only enabled nodes linked to another enabled node take part.
    auto groups = m_project->executionSequence();
    if (!groups)
        return groups.error();
    QList<std::shared_ptr<Node>> result = GraphUtil::flatten(groups.value());
    result.removeIf(
        [](const std::shared_ptr<Node> &node) { return node->nodeType() == NodeType::Print; });
    return result;
}

Result<void, ProjectError> ProjectRunner::run()
{
    if (m_started.exchange(true)) {
        qCWarning(lcRunner) << "A runner serves one run only; the second run was ignored";
        return {};
    }
    m_isRunning = true;
    return runStarted();
}

bool ProjectRunner::isStopRequested()
{
    return tlRunnerOfThisThread && tlRunnerOfThisThread->m_isCanceled;
}

std::optional<QString> ProjectRunner::projectIdOfThisThread()
{
    if (!tlRunnerOfThisThread)
        return std::nullopt;
    return tlRunnerOfThisThread->m_project->id();
}

Result<void, ProjectError> ProjectRunner::runStarted()
{
    // run() borrows the calling thread: it is this runner's only while the run lasts.
    const ProjectRunner *previous = std::exchange(tlRunnerOfThisThread, this);
    const auto restore = qScopeGuard([previous] { tlRunnerOfThisThread = previous; });
    AppSupport::clearTemporaryDirectory(m_project->id());

    auto order = sequence();
    if (!order) {
        m_isRunning = false;
        return order.error();
    }
    m_project->messageBus().clear();
    if (auto delegate = m_delegate.lock())
        delegate->runWillStart(*m_project);
    execute(order.value());
    return {};
}

bool ProjectRunner::start()
{
    std::lock_guard lock(m_threadMutex);
    if (m_started.exchange(true))
        return false;
    // Running from here on, before the thread exists: the window's next Run click must see it.
    m_isRunning = true;
    m_thread = std::thread([self = shared_from_this()] {
        tlRunnerOfThisThread = self.get();
        // Nothing thrown may leave the thread: report it in the log and end the run.
        try {
            auto outcome = self->runStarted();
            if (!outcome) {
                std::lock_guard lock(self->m_mutex);
                self->m_failure = outcome.error();
            }
        } catch (const std::exception &error) {
            qCCritical(lcRunner) << "Run ended by an unexpected error:" << error.what();
            self->m_isPaused = false;
            self->m_isRunning = false;
        } catch (...) {
            qCCritical(lcRunner) << "Run ended by an unexpected error";
            self->m_isPaused = false;
            self->m_isRunning = false;
        }
    });
    return true;
}

void ProjectRunner::wait()
{
    if (tlRunnerOfThisThread == this)
        return;
    // One waiter joins; the others wait here until it has, and then find nothing to join.
    std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<ProjectError> ProjectRunner::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void ProjectRunner::execute(const QList<std::shared_ptr<Node>> &sequence)
{
    // Whole-run positions keep the percentage within 0-100 and growing across a wait.
    const qsizetype count = sequence.size();
    const qsizetype step = count > 0 ? 100 / count : 0;
    for (qsizetype i = 0; i < count; ++i) {
        const std::shared_ptr<Node> &node = sequence.at(i);
        if (!beginNode(node))
            break;
        if (auto delegate = m_delegate.lock()) {
            delegate->runProgress(double(i * step));
            delegate->nodeWillRun(node, *m_project);
        }
        if (!executeNode(sequence, i))
            break;
    }
    finish();
}

bool ProjectRunner::executeNode(const QList<std::shared_ptr<Node>> &sequence, qsizetype index)
{
    const std::shared_ptr<Node> &node = sequence.at(index);
    NodeResult result;
    // Whatever a node throws stays on this thread and becomes one reported issue.
    try {
        auto delegate = m_delegate.lock();
        result = node->execute(*m_project, delegate.get());
    } catch (const NodeError &error) {
        closeDeferral();
        // Reported against the node being executed, whichever node the error names.
        reportIssue(error.message, error.level, std::nullopt);
        return error.level != ErrorLevel::Stop;
    } catch (const QvCurlError &error) {
        closeDeferral();
        switch (error.err) {
        case QvCurlError::urlMalformed:
            reportIssue(
                error.withFacts(QStringLiteral("The requested URL is malformed or missing")),
                ErrorLevel::Warning, error.userInformation);
            break;
        case QvCurlError::abortedByCallback:
            reportIssue(QStringLiteral("Stopped by user"), ErrorLevel::Info, error.userInformation);
            break;
        default:
            reportIssue(error.localizedDescription(), ErrorLevel::Error, error.userInformation);
        }
        return true;
    } catch (const Error &error) {
        closeDeferral();
        reportIssue(error.localizedDescription(), ErrorLevel::Fatal, std::nullopt);
        return true;
    } catch (const std::exception &error) {
        closeDeferral();
        reportIssue(QString::fromUtf8(error.what()), ErrorLevel::Fatal, std::nullopt);
        return true;
    } catch (...) {
        closeDeferral();
        reportIssue(NodeIssue::unknownError().localizedDescription(), ErrorLevel::Fatal,
                    std::nullopt);
        return true;
    }

    if (result.status != TriggerStatus::Deferred) {
        closeDeferral();
    } else {
        result = awaitDeferredResult(sequence.mid(index + 1));
        // A node deleted while the run waited is not reported; the rest of the run goes on.
        if (!m_project->node(node->id()))
            return true;
    }
    if (auto delegate = m_delegate.lock()) {
        delegate->nodeDidRun(node, *m_project, result);
        printOutNodes(*delegate, node, result);
    }
    return true;
}

void ProjectRunner::printOutNodes(RunDelegate &delegate, const std::shared_ptr<Node> &node,
                                  const NodeResult &result) const
{
    const auto links = m_project->links();
    for (const auto &port : node->ports()) {
        if (port->direction() != PortDirection::output)
            continue;
        // The result lists what this node posted, without the bus's other messages to sift.
        const auto first = std::find_if(result.messages.begin(), result.messages.end(),
                                        [&](const Message &m) { return m.source == port; });
        if (first == result.messages.end())
            continue;
        for (const auto &link : links) {
            if (link->from() != port)
                continue;
            const auto target = link->to() ? link->to()->node() : nullptr;
            if (!target || target->nodeType() != NodeType::Print || !target->enabled())
                continue;
            delegate.printMessage(first->payload, port, outNodeOptions(*target));
        }
    }
}

bool ProjectRunner::beginNode(const std::shared_ptr<Node> &node)
{
    std::lock_guard lock(m_mutex);
    if (m_isCanceled)
        return false;
    m_currentNode = node;
    // Opened before the node executes: its session window may answer before execute() has
    // returned Deferred.
    m_acceptsResult = true;
    m_deferredResult.reset();
    return true;
}

void ProjectRunner::closeDeferral()
{
    std::lock_guard lock(m_mutex);
    m_acceptsResult = false;
    m_deferredResult.reset();
}

NodeResult ProjectRunner::awaitDeferredResult(const QList<std::shared_ptr<Node>> &remaining)
{
    std::unique_lock lock(m_mutex);
    // A result that came while the node executed (an early answer, or close()) needs no wait.
    if (!m_deferredResult) {
        m_remainingSequence = remaining;
        m_isPaused = true;
        m_resumed.wait(lock, [this] { return m_deferredResult.has_value(); });
        m_remainingSequence.clear();
        m_isPaused = false;
    }
    NodeResult result = std::move(*m_deferredResult);
    m_deferredResult.reset();
    return result;
}

bool ProjectRunner::resume(const std::shared_ptr<Node> &node, NodeResult result)
{
    std::lock_guard lock(m_mutex);
    if (!m_acceptsResult || !node || node != m_currentNode)
        return false;
    m_acceptsResult = false;
    m_deferredResult = std::move(result);
    m_resumed.notify_all();
    return true;
}

void ProjectRunner::stop()
{
    cancel(false);
}

void ProjectRunner::close()
{
    cancel(true);
    wait();
}

void ProjectRunner::cancel(bool endWait)
{
    std::shared_ptr<Node> node;
    {
        // Under the lock beginNode() takes: either the next node is not started, or it has begun
        // and is reached through cancel() (and, when closing, its wait through a result).
        std::lock_guard lock(m_mutex);
        m_isCanceled = true;
        node = m_currentNode;
        if (endWait && m_acceptsResult) {
            m_acceptsResult = false;
            NodeResult canceled;
            canceled.status = TriggerStatus::Canceled;
            m_deferredResult = std::move(canceled);
            m_resumed.notify_all();
        }
    }
    if (node)
        node->cancel();
}

std::shared_ptr<Node> ProjectRunner::currentNode() const
{
    std::lock_guard lock(m_mutex);
    return m_currentNode;
}

QList<std::shared_ptr<Node>> ProjectRunner::remainingSequence() const
{
    std::lock_guard lock(m_mutex);
    return m_remainingSequence;
}

void ProjectRunner::reportIssue(const QString &message, ErrorLevel level,
                                const std::optional<IssueDetails> &details)
{
    if (auto delegate = m_delegate.lock())
        delegate->printIssue(message, level, currentNode(), details);
}

void ProjectRunner::finish()
{
    if (auto delegate = m_delegate.lock())
        delegate->runDidFinish(*m_project, delegate.get());
    {
        // The run no longer keeps its last node alive.
        std::lock_guard lock(m_mutex);
        m_currentNode.reset();
    }
    m_isRunning = false;
}

} // namespace ulvo
