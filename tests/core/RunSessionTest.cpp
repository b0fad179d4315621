/*
 * Runs a small graph and checks that what its nodes report on the runner's thread comes out of
 * RunSession as signals on the main thread, in the order it was reported. A node calls the
 * delegate, the report is queued for the main thread, the session emits a signal and SessionLog
 * turns it into a line of text. Nothing arrives unless the main thread runs its event loop, which
 * waitFor does. The second test destroys the session while reports are still queued.
 */
#include "TestNodes.h"

#include "graph/MessageBus.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "graph/RunSession.h"
#include "records/ManifestEntry.h"
#include "records/Payload.h"
#include "records/QvHttpMethod.h"
#include "records/UlvoRequest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>
#include <thread>

using namespace ulvo;

namespace {

// A node that does what the test tells it to, with the delegate it was given.
class DelegateNode : public test::TestNode
{
public:
    using Behaviour = std::function<NodeResult(DelegateNode &, Project &, RunDelegate *)>;

    explicit DelegateNode(Token token)
        : TestNode(token, NodeType::Hash,
                   {{PortType::Input, {PortMessageType::Document}, PortDirection::input, 8},
                    {PortType::Output, {PortMessageType::Document}, PortDirection::output, 8}})
    {}
    // Hands the call to `behaviour`, which must be set before the run starts: calling an empty
    // std::function throws.
    NodeResult execute(Project &project, RunDelegate *delegate) override
    {
        return behaviour(*this, project, delegate);
    }

    Behaviour behaviour;
};

// Every signal of a session as one line; `offMainThread` counts those emitted elsewhere.
struct SessionLog
{
    QStringList lines;
    int offMainThread = 0;

    // The lambdas hold the address of this log, and no context object ends the connections. The
    // log therefore has to stay where it is and outlive the last signal of the session.
    explicit SessionLog(RunSession &session)
    {
        const auto add = [this](const QString &line) {
            // A lambda connected without a context object runs on the thread that emits the
            // signal, so the current thread here is the emitter's.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++offMainThread;
            lines.append(line);
        };
        QObject::connect(&session, &RunSession::runWillStart,
                         [add] { add(QStringLiteral("start")); });
        QObject::connect(&session, &RunSession::runProgress,
                         [add](double p) { add(QStringLiteral("progress %1").arg(p)); });
        QObject::connect(&session, &RunSession::statusTextChanged, [add](const AttributedText &t) {
            add(QStringLiteral("status ") + t.text());
        });
        QObject::connect(
            &session, &RunSession::issuePrinted,
            [add](const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node) {
                // A report without a node is logged with "-" as its ID, and the level is logged as
                // its number, so a Warning reads "level=0".
                add(QStringLiteral("issue %1 %2 level=%3")
                        .arg(node ? node->id() : QStringLiteral("-"), message)
                        .arg(int(level)));
            });
        QObject::connect(&session, &RunSession::messagePrinted,
                         [add](const std::shared_ptr<const PayloadType> &payload,
                               const std::shared_ptr<Port> &source,
                               const std::shared_ptr<const OptionHolder> &options) {
                             // The line names the node that owns the source port, not the step
                             // that prints. The message that reaches "out" is therefore logged as
                             // coming from "a".
                             add(QStringLiteral("print %1 %2 options=%3")
                                     .arg(source->node()->id(), payload->text())
                                     .arg(bool(options)));
                         });
        QObject::connect(&session, &RunSession::sessionWindowRequested,
                         [add](const SessionStart &start) {
                             add(QStringLiteral("window %1 ws=%2 exit=%3 context=%4")
                                     .arg(start.node->id())
                                     .arg(start.isWebSocket)
                                     .arg(start.exitCondition)
                                     .arg(start.context ? start.context->key : QString()));
                         });
        QObject::connect(&session, &RunSession::runDidFinish,
                         [add] { add(QStringLiteral("finish")); });
    }
};

// Runs the event loop until `signal` of `session` is emitted (or ten seconds have passed).
template <typename Signal> bool waitFor(RunSession &session, Signal signal)
{
    QEventLoop loop;
    // Tells the two ways out of the loop apart: it stays false when the timer ends the wait.
    bool emitted = false;
    // With the loop as context, the connection ends when this function returns, so the lambda
    // cannot touch the dead locals later. A signal emitted before this line is missed, so callers
    // must check first whether it has already come.
    QObject::connect(&session, signal, &loop, [&] {
        emitted = true;
        loop.quit();
    });
    // The loop is the timer's receiver, so a timer still pending when the function returns does
    // nothing.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return emitted;
}

} // namespace

TEST(RunSessionTest, ReportsOfTheRunnersThreadArriveOnTheMainThreadInOrder)
{
    // The graph is a fork: a feeds both b and out. a reports and posts one message, b stays open
    // until it is resumed, and out is a Print step.
    auto project = std::make_shared<Project>();
    auto a = Node::make<DelegateNode>();
    a->setId(QStringLiteral("a"));
    auto b = Node::make<DelegateNode>();
    b->setId(QStringLiteral("b"));
    auto out = test::makeStep(QStringLiteral("out"), {}, NodeType::Print);
    for (const std::shared_ptr<Node> &node :
         std::initializer_list<std::shared_ptr<Node>>{a, b, out})
        project->insert(node);
    project->appendLink(test::link(a, b));
    project->appendLink(test::link(a, out));

    a->behaviour = [](DelegateNode &self, Project &project, RunDelegate *delegate) {
        delegate->showStatus(AttributedText(QStringLiteral("Sending")));
        // A wait's reason stands until it is over, and then the node's latest line.
        delegate->showWaiting(AttributedText(QStringLiteral("Waiting")));
        // Set while the wait is still on, this line appears in the log once, after "Waiting".
        // Ending the wait must not report it a second time.
        delegate->showStatus(AttributedText(QStringLiteral("Sent")));
        delegate->endWaiting();
        delegate->printIssue(QStringLiteral("slow"), ErrorLevel::Warning, self.shared_from_this(),
                             std::nullopt);
        Message message{nullptr, nullptr,
                        std::make_shared<Payload<QString>>(QStringLiteral("body"))};
        project.messageBus().post(message, self.output());
        NodeResult result;
        // b and out come after a in the graph, so what the bus holds at this point can be returned
        // as a's result.
        result.messages = project.messageBus().messages();
        return result;
    };
    // b waits for its window, as a WebSocket node does; its context is copied on this thread.
    b->behaviour = [](DelegateNode &self, Project &project, RunDelegate *delegate) {
        const UlvoRequest request(QUrl(QStringLiteral("ws://127.0.0.1/")), QvHttpMethod::Get,
                                  nullptr, {});
        // This entry lives on the stack of the runner's thread and is gone when the lambda
        // returns, possibly before the main thread handles the report. The pointer is good for the
        // length of the call and no longer.
        const auto context =
            UlvoCtx::ManifestEntry::stringLeaf(QStringLiteral("v"), QStringLiteral("env"));
        delegate->openSessionWindow(true, self.shared_from_this(), project, request,
                                    QStringLiteral("done"), &context);
        NodeResult result;
        // Deferred keeps b open after execute has returned. The run gets to its end because the
        // handler of the window signal below resumes b.
        result.status = TriggerStatus::Deferred;
        return result;
    };

    RunSession session;
    // The clock is read twice, at 10.0 and 12.5, which makes the "2.50s" of the last line.
    // takeFirst needs a non-empty list, so a further reading would break the test. The list is
    // shared so that copies of the lambda draw from the same one.
    auto times = std::make_shared<QList<double>>(QList<double>{10.0, 12.5});
    session.setClock([times] { return times->takeFirst(); });
    // The log is connected before the run starts, so it misses nothing, and before the handler
    // that resumes b. Qt calls slots in the order they were connected, so the window line is
    // logged before b goes on.
    SessionLog log(session);
    auto runner = std::make_shared<ProjectRunner>(project, session.delegate());
    QObject::connect(&session, &RunSession::sessionWindowRequested,
                     [runner](const SessionStart &start) { runner->resume(start.node, {}); });
    ASSERT_TRUE(runner->start());
    // The status line is the last report of a run.
    while (log.lines.isEmpty() || !log.lines.last().startsWith(QStringLiteral("status Finished")))
        ASSERT_TRUE(waitFor(session, &RunSession::statusTextChanged));
    // The bus is read below, so the runner has to be done with the project first.
    runner->wait();

    // The whole list is compared, so a report that is missing, doubled or out of place fails the
    // test.
    EXPECT_EQ(log.lines,
              (QStringList{QStringLiteral("start"), QStringLiteral("progress 0"),
                           QStringLiteral("status Sending"), QStringLiteral("status Waiting"),
                           QStringLiteral("status Sent"), QStringLiteral("issue a slow level=0"),
                           QStringLiteral("print a body options=0"), QStringLiteral("progress 50"),
                           QStringLiteral("window b ws=1 exit=done context=env"),
                           QStringLiteral("finish"), QStringLiteral("status Finished\t2.50s")}));
    EXPECT_EQ(log.offMainThread, 0);
    EXPECT_TRUE(project->messageBus().messages().isEmpty()) << "the bus is emptied at the end";
}

TEST(RunSessionTest, AGoneSessionDropsTheReportsStillQueued)
{
    auto project = std::make_shared<Project>();
    auto session = std::make_unique<RunSession>();
    // The runner outlives the session's window: it still holds the delegate.
    const std::shared_ptr<RunDelegate> delegate = session->delegate();
    // The reports come from another thread so that they are queued and not delivered at once.
    // Joining it makes sure that all three are waiting before the session goes.
    std::thread([&] {
        delegate->runWillStart(*project);
        delegate->printIssue(QStringLiteral("late"), ErrorLevel::Info, nullptr, std::nullopt);
        delegate->runDidFinish(*project, delegate.get());
    }).join();
    // This has to stand between the join and processEvents: with the session still alive, the
    // reports would be delivered in the normal way and the test would show nothing.
    session.reset();
    // Each queued report finds no session and does nothing (AddressSanitizer watches).
    QCoreApplication::processEvents();
}
