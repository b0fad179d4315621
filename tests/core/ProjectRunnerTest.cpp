/*
 * Runs small projects of scripted nodes through ProjectRunner and compares the delegate calls,
 * written down as text lines, with the expected sequence. Most tests use the chain a -> b -> c and
 * vary what one node returns, throws or does to the runner. run() works on the calling thread;
 * start() uses a thread of its own, which pauses when a node returns Deferred and goes on once
 * resume() names that node or close() ends the run. Logs are read only after run(), wait() or
 * close() has returned, so that nothing is still being appended.
 */
#include "TestNodes.h"

#include "base/AppSupport.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/Property.h"
#include "graph/QvCurlError.h"
#include "graph/RunDelegate.h"
#include "records/OptionHolder.h"
#include "records/Payload.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace ulvo;

namespace {

// Writes every call it receives as one line, with the thread it arrived on.
class RecordingDelegate : public RunDelegate
{
public:
    void runWillStart(Project &project) override
    {
        // The number of messages on the bus is logged so that a run that begins with leftovers
        // shows up as something other than bus=0.
        record(QStringLiteral("start bus=%1").arg(project.messageBus().messages().size()));
    }
    void runProgress(double percent) override
    {
        // The value is printed as it arrives. The expected "progress 33" after one of three nodes
        // therefore also shows that the percentage reaches the delegate as a whole number, not as
        // 33.3333.
        record(QStringLiteral("progress %1").arg(percent));
    }
    void nodeWillRun(const std::shared_ptr<Node> &node, Project &) override
    {
        record(QStringLiteral("will %1").arg(node->id()));
        // record() has released the mutex by now, so a hook that causes further delegate calls on
        // this thread does not deadlock on it.
        if (onWillRun)
            onWillRun(node);
    }
    void nodeDidRun(const std::shared_ptr<Node> &node, Project &, const NodeResult &result) override
    {
        // The status is logged as its number. In the expectations, 0 is a default result, 1 a
        // deferred node whose run was closed, 3 Error, 4 Warning and 5 MissingInput.
        record(QStringLiteral("did %1 status=%2").arg(node->id()).arg(int(result.status)));
    }
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node,
                    const std::optional<IssueDetails> &userInfo) override
    {
        // A dash stands for an issue without a node. The level is logged as its number: 0 is
        // Warning, 1 Error and 4 Stop, while 2 is what an exception of an unrelated type gets and
        // 3 a transfer stopped by the user.
        QString line = QStringLiteral("issue %1 level=%2 %3")
                           .arg(node ? node->id() : QStringLiteral("-"))
                           .arg(int(level))
                           .arg(message);
        // Details without a location still add a bare " location=", which keeps them apart from an
        // issue that came with no details at all.
        if (userInfo)
            line += QStringLiteral(" location=") + userInfo->value(QStringLiteral("location"));
        record(line);
    }
    void printMessage(const std::shared_ptr<const PayloadType> &payload,
                      const std::shared_ptr<Port> &source,
                      const std::shared_ptr<const OptionHolder> &options) override
    {
        // Three outcomes are kept apart: no options at all gives "-", while options that are
        // present give on or off.
        const QString highlight =
            !options ? QStringLiteral("-")
            : options->boolValue(QStringLiteral("outnode.options.highlightEnabled"))
                ? QStringLiteral("on")
                : QStringLiteral("off");
        record(QStringLiteral("print %1 %2 highlight=%3")
                   .arg(source->node()->id(), payload->text(), highlight));
    }
    void runDidFinish(Project &, RunDelegate *delegate) override
    {
        // The runner passes a delegate along with the call; any object but this one is logged
        // differently and so fails the comparison.
        record(delegate == this ? QStringLiteral("finish") : QStringLiteral("finish other"));
    }

    // Called on the runner's thread after "will <node>" is recorded.
    std::function<void(const std::shared_ptr<Node> &)> onWillRun;

    // Looked at under the lock: a copy of the list would share its data with the list the
    // runner's thread appends to.
    bool finished() const
    {
        std::lock_guard lock(m_mutex);
        return !m_lines.isEmpty() && m_lines.last() == QStringLiteral("finish");
    }

    // The returned list shares its data with m_lines until one of them changes, so call this once
    // the run is over. While a run is going on, finished() answers without handing out a copy.
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The one thread every call arrived on; none when they came on several.
    std::optional<std::thread::id> thread() const
    {
        std::lock_guard lock(m_mutex);
        for (const auto &id : m_threads) {
            // One differing id is enough for the empty answer, so comparing each entry with the
            // first will do.
            if (id != m_threads.front())
                return std::nullopt;
        }
        // With no calls recorded, the result is a default id, which belongs to no running thread
        // and so equals neither the test's thread nor the runner's.
        return m_threads.empty() ? std::thread::id() : m_threads.front();
    }

private:
    void record(const QString &line)
    {
        // The line and its thread are added under one lock, so entry i of both lists describes the
        // same call even if calls came from several threads.
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
        m_threads.push_back(std::this_thread::get_id());
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    QStringList m_lines;
    std::vector<std::thread::id> m_threads;
};

// A test node whose run does what the test tells it to.
class ScriptedNode : public test::TestNode
{
public:
    using Behaviour = std::function<NodeResult(ScriptedNode &, Project &)>;

    // Gives each node one Document input and one Document output, both with a limit of 8, so that
    // one output can feed the several links some tests attach to it.
    ScriptedNode(Token token, NodeType type)
        : TestNode(token, type,
                   {{PortType::Input, {PortMessageType::Document}, PortDirection::input, 8},
                    {PortType::Output, {PortMessageType::Document}, PortDirection::output, 8}})
    {}

    NodeResult execute(Project &project, RunDelegate *) override
    {
        // Without a behaviour the node succeeds with a default result, which the delegate logs as
        // status=0. Tests therefore script only the nodes they care about.
        return behaviour ? behaviour(*this, project) : NodeResult{};
    }
    // Only counts the call; it does not make a running behaviour return early.
    void cancel() override { ++cancelCalls; }

    // Runs on whichever thread executes the node: the caller's for run(), the runner's own for
    // start().
    Behaviour behaviour;
    // Atomic because cancel() can be called from the thread that closes the runner while the node
    // belongs to a run on another one.
    std::atomic<int> cancelCalls = 0;
};

// An Out node as its family stores one: the Print kind with its options in "outnode.property".
class StoredOutNode : public test::TestNode
{
public:
    // With no highlight value the stored record stays an empty object. The delegate then receives
    // no options, which is the "highlight=-" case, as opposed to options that say off.
    StoredOutNode(Token token, std::optional<bool> highlight)
        : TestNode(token, NodeType::Print,
                   {{PortType::Input, {PortMessageType::Document}, PortDirection::input, 8}})
    {
        OrderedJson record = OrderedJson::object();
        if (highlight) {
            OptionHolder options;
            options.setBool(*highlight, QStringLiteral("outnode.options.highlightEnabled"));
            // The options sit one level down, under "options", so the stored record looks like
            // {"options": {...}}.
            record["options"] = options.toJson().value();
        }
        addProperty(std::make_shared<Property<OrderedJson>>(
            PropertyKey{QStringLiteral("outnode.property")}, record));
    }
};

NodeResult withStatus(TriggerStatus status)
{
    // Only the status is set; messages and the rest keep their defaults.
    NodeResult result;
    result.status = status;
    return result;
}

// A project of test nodes named by their ids, linked output to input.
struct Graph
{
    std::shared_ptr<Project> project = std::make_shared<Project>();

    std::shared_ptr<ScriptedNode> add(const QString &id, NodeType type = NodeType::Undefined)
    {
        // The id is set before the node enters the project, so lookups by id such as
        // project.node("a") and the log lines use the test's name.
        auto node = Node::make<ScriptedNode>(type);
        node->setId(id);
        project->insert(node);
        return node;
    }
    void link(const std::shared_ptr<ScriptedNode> &from, const std::shared_ptr<ScriptedNode> &to)
    {
        project->appendLink(test::link(from, to));
    }
    // a -> b -> c
    std::array<std::shared_ptr<ScriptedNode>, 3> chain()
    {
        // The three declarations are evaluated from left to right, so the nodes enter the project
        // in the order a, b, c.
        auto a = add(QStringLiteral("a")), b = add(QStringLiteral("b")),
             c = add(QStringLiteral("c"));
        link(a, b);
        link(b, c);
        return {a, b, c};
    }
};

// Waits (without a fixed sleep) until the runner waits for a deferred result.
bool waitUntilPaused(const ProjectRunner &runner)
{
    // Polls at 5 ms steps for up to 2000 rounds, about ten seconds, so a run that never pauses
    // fails the test instead of hanging it.
    for (int i = 0; i < 2000 && !runner.isPaused(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asks once more, because the loop also ends when the rounds are used up.
    return runner.isPaused();
}

// The log of a -> b -> c up to the moment b executes, provided a does nothing special. One of
// three nodes done is 100 / 3, reported as 33.
const QStringList chainStart = {QStringLiteral("start bus=0"), QStringLiteral("progress 0"),
                                QStringLiteral("will a"),      QStringLiteral("did a status=0"),
                                QStringLiteral("progress 33"), QStringLiteral("will b")};

} // namespace

// What the middle node of a -> b -> c does, and what the delegate must see after "will b".
struct SynchronousCase
{
    const char *name;
    // Receives the runner as well, so that a case can stop the run from inside the node.
    std::function<NodeResult(ScriptedNode &, Project &, ProjectRunner &)> middle;
    // Only the lines that follow chainStart, not the whole log.
    QStringList after;
    // Stays 0 except where the run is stopped while b executes.
    int cancelCallsOnMiddle = 0;
};

TEST(ProjectRunnerTest, SynchronousScenarios)
{
    // Two of three nodes done gives 66. No progress line follows the last node: the log goes from
    // its result straight to finish.
    const QStringList restRuns = {QStringLiteral("progress 66"), QStringLiteral("will c"),
                                  QStringLiteral("did c status=0"), QStringLiteral("finish")};
    // Builds the expectation for cases in which b's outcome does not keep c from running.
    const auto then = [&](QStringList head) { return head + restRuns; };
    const SynchronousCase cases[] = {
        {"ok", [](auto &, auto &, auto &) { return NodeResult{}; },
         then({QStringLiteral("did b status=0")})},
        {"status error goes on",
         [](auto &, auto &, auto &) { return withStatus(TriggerStatus::Error); },
         then({QStringLiteral("did b status=3")})},
        {"warning goes on",
         [](ScriptedNode &, auto &, auto &) -> NodeResult {
             // The error names no node, yet the issue is logged for b: the runner fills in the
             // node it is executing. A thrown error also takes the place of the "did b" line,
             // whereas a returned Error status keeps it.
             throw NodeError(nullptr, QStringLiteral("careful"), ErrorLevel::Warning);
         },
         then({QStringLiteral("issue b level=0 careful")})},
        {"stop ends the run",
         [](auto &, auto &, auto &) -> NodeResult {
             // Stop is the one thrown level here that ends the run: no progress line, no c, only
             // finish.
             throw NodeError(nullptr, QStringLiteral("halt"), ErrorLevel::Stop);
         },
         {QStringLiteral("issue b level=4 halt"), QStringLiteral("finish")}},
        {"node error naming another node is reported on the current one",
         [](auto &, Project &project, auto &) -> NodeResult {
             throw NodeError(project.node(QStringLiteral("a")), QStringLiteral("x"),
                             ErrorLevel::Error);
         },
         then({QStringLiteral("issue b level=1 x")})},
        {"thrown error is fatal and goes on",
         [](auto &, auto &, auto &) -> NodeResult { throw std::runtime_error("boom"); },
         then({QStringLiteral("issue b level=2 boom")})},
        {"thrown node issue",
         [](auto &, auto &, auto &) -> NodeResult { throw NodeIssue::valueEmpty("Body"); },
         then({QStringLiteral("issue b level=2 Value for Body cannot be empty")})},
        {"thrown non-exception", [](auto &, auto &, auto &) -> NodeResult { throw 7; },
         then({QStringLiteral("issue b level=2 Unknown error encountered")})},
        {"malformed url",
         [](auto &, auto &, auto &) -> NodeResult {
             // For code 3 the error's own text gives way to a fixed sentence and the level drops
             // to 0. The details are passed on unchanged, hence location=ht!tp.
             throw QvCurlError(3, QStringLiteral("URL using bad/illegal format"),
                               {{QStringLiteral("location"), QStringLiteral("ht!tp")}});
         },
         then({QStringLiteral(
             "issue b level=0 The requested URL is malformed or missing location=ht!tp")})},
        {"malformed url with its facts",
         [](auto &, auto &, auto &) -> NodeResult {
             QvCurlError error(3, QStringLiteral("URL using bad/illegal format"));
             // Facts are put in brackets after the message. No details were given this time, so
             // the line ends in a bare "location=".
             error.facts = QStringLiteral("URL ht!tp");
             throw error;
         },
         then({QStringLiteral("issue b level=0 The requested URL is malformed or missing (URL "
                              "ht!tp) location=")})},
        {"transfer error with its facts",
         [](auto &, auto &, auto &) -> NodeResult {
             QvCurlError error(7, QStringLiteral("Couldn't connect to server"));
             // Code 7 keeps its own text, unlike code 3, and is reported at level 1 with the facts
             // appended in the same way.
             error.facts = QStringLiteral("host h:80");
             throw error;
         },
         then(
             {QStringLiteral("issue b level=1 Couldn't connect to server (host h:80) location=")})},
        {"transfer stopped by user",
         [](auto &, auto &, auto &) -> NodeResult {
             // Code 42 is reported as a stop by the user at level 3. Unlike a thrown Stop, it does
             // not end the run: c still follows.
             throw QvCurlError(42, QStringLiteral("Callback aborted"));
         },
         then({QStringLiteral("issue b level=3 Stopped by user location=")})},
        {"other transfer error",
         [](auto &, auto &, auto &) -> NodeResult {
             // Without facts no brackets are added, so the text appears just as it was given.
             throw QvCurlError(6, QStringLiteral("Couldn't resolve host name"));
         },
         then({QStringLiteral("issue b level=1 Couldn't resolve host name location=")})},
        {"stop during a node cancels it and starts nothing more",
         [](auto &, auto &, ProjectRunner &runner) {
             // b is cancelled once, but it has already begun, so its result is still reported. The
             // stop takes effect afterwards: neither "progress 66" nor c appears.
             runner.stop();
             return NodeResult{};
         },
         {QStringLiteral("did b status=0"), QStringLiteral("finish")},
         1},
    };

    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own project, delegate and runner, because a stop or a cancel count
        // must not carry over to the next row.
        Graph graph;
        auto [a, b, c] = graph.chain();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        // The capture is a raw pointer because the behaviour lives in a node of the project the
        // runner was given; a shared one could make runner and node keep each other alive. It is
        // valid here since the runner outlives run().
        b->behaviour = [&, runner = runner.get()](ScriptedNode &self, Project &project) {
            return row.middle(self, project, *runner);
        };

        // The outcome is ok in every row, even when b throws or stops the run: trouble inside a
        // node goes to the delegate, not into the return value.
        ASSERT_TRUE(runner->run().ok());
        EXPECT_EQ(delegate->lines(), chainStart + row.after);
        EXPECT_EQ(b->cancelCalls, row.cancelCallsOnMiddle);
        EXPECT_FALSE(runner->isRunning());
        // Shows that run() did all its reporting on the calling thread and started no other one
        // for it.
        EXPECT_EQ(delegate->thread(), std::this_thread::get_id());
    }
}

TEST(ProjectRunnerTest, OnlyEnabledLinkedNodesRunAndOutNodesNever)
{
    Graph graph;
    auto a = graph.add(QStringLiteral("a"));
    // The Print kind is what makes this an Out node; it is linked and enabled like b, and still
    // must not appear among the nodes that ran.
    auto out = graph.add(QStringLiteral("out"), NodeType::Print);
    auto off = graph.add(QStringLiteral("off"));
    auto lonely = graph.add(QStringLiteral("lonely"));
    auto b = graph.add(QStringLiteral("b"));
    graph.link(a, out);
    graph.link(a, off);
    graph.link(a, b);
    // The node keeps its link, so being disabled is the only reason left for it not to run.
    off->property<BooleanProperty>(QStringLiteral("node.enabled"))->setValue(false);
    auto delegate = std::make_shared<RecordingDelegate>();

    ASSERT_TRUE(std::make_shared<ProjectRunner>(graph.project, delegate)->run().ok());
    // Only "will" lines count, so a skipped node has to be missing from the start, not merely end
    // without a result.
    const QStringList ran = delegate->lines().filter(QStringLiteral("will "));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("will a"), QStringLiteral("will b")}));
}

TEST(ProjectRunnerTest, OutNodesPrintTheFirstMessageOfTheirPortOncePerEnabledLink)
{
    Graph graph;
    auto a = graph.add(QStringLiteral("a"));
    auto b = graph.add(QStringLiteral("b"));
    graph.link(a, b);
    // Links a new Out node to a's output. The order of these calls is also the order in which the
    // print lines are expected.
    const auto out = [&](const QString &id, std::optional<bool> highlight) {
        auto node = Node::make<StoredOutNode>(highlight);
        node->setId(id);
        graph.project->insert(node);
        graph.project->appendLink(test::link(a, node));
        return node;
    };
    out(QStringLiteral("on"), true);
    out(QStringLiteral("off"), false);
    out(QStringLiteral("bare"), std::nullopt);
    out(QStringLiteral("disabled"), true)
        ->property<BooleanProperty>(QStringLiteral("node.enabled"))
        ->setValue(false);
    // b posts nothing: the Out node linked to it has nothing to print.
    auto quiet = Node::make<StoredOutNode>(true);
    graph.project->insert(quiet);
    graph.project->appendLink(test::link(b, quiet));
    // Posts two messages on the same port. Only "first" may be printed, once for each enabled Out
    // node. The source port in the message is what lets the delegate log a as the origin.
    a->behaviour = [](ScriptedNode &self, Project &) {
        NodeResult result;
        for (const char *text : {"first", "later"})
            result.messages.append(
                Message{nullptr, self.output(),
                        std::make_shared<Payload<QString>>(QString::fromLatin1(text))});
        return result;
    };
    auto delegate = std::make_shared<RecordingDelegate>();

    ASSERT_TRUE(std::make_shared<ProjectRunner>(graph.project, delegate)->run().ok());
    const QStringList lines = delegate->lines();
    const qsizetype did = lines.indexOf(QStringLiteral("did a status=0"));
    // indexOf() gives -1 when the line is missing, and mid(0, 4) would then compare the wrong
    // lines, so the test ends here instead.
    ASSERT_GE(did, 0);
    // Printing happens right after a's result and before the progress line. Out nodes do not count
    // towards progress: a is one of two nodes, hence 50.
    EXPECT_EQ(lines.mid(did + 1, 4), (QStringList{QStringLiteral("print a first highlight=on"),
                                                  QStringLiteral("print a first highlight=off"),
                                                  QStringLiteral("print a first highlight=-"),
                                                  QStringLiteral("progress 50")}));
    // Counts over the whole log, so a print for the disabled node or the silent b would show up
    // wherever it came.
    EXPECT_EQ(lines.filter(QStringLiteral("print ")).size(), 3);
}

TEST(ProjectRunnerTest, EmptyStoppedCyclicAndUnobservedRuns)
{
    {
        SCOPED_TRACE("no node linked to another: start and finish only");
        Graph graph;
        // A single node without links is not part of any sequence, so not even a "progress 0" is
        // reported.
        graph.add(QStringLiteral("a"));
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(std::make_shared<ProjectRunner>(graph.project, delegate)->run().ok());
        EXPECT_EQ(delegate->lines(),
                  (QStringList{QStringLiteral("start bus=0"), QStringLiteral("finish")}));
    }
    {
        SCOPED_TRACE("stopped before the first node: start and finish only");
        Graph graph;
        graph.chain();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        // A stop requested before run() is not forgotten when the run begins: no node starts, yet
        // the outcome is still ok.
        runner->stop();
        ASSERT_TRUE(runner->run().ok());
        EXPECT_EQ(delegate->lines(),
                  (QStringList{QStringLiteral("start bus=0"), QStringLiteral("finish")}));
    }
    {
        SCOPED_TRACE("a cycle is refused before anything is reported");
        Graph graph;
        auto [a, b, c] = graph.chain();
        // Closes the ring a -> b -> c -> a, which leaves no node that could go first.
        graph.link(c, a);
        // What the last run wrote is cleared first, even when this run cannot start.
        const auto folder = AppSupport::projectTemporaryDirectory(graph.project->id());
        ASSERT_TRUE(folder);
        AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(*folder));
        // Puts a file in the folder, so that clearing has to remove a folder with content. It is
        // closed again first, since some platforms refuse to delete an open file.
        QFile body(*folder + QStringLiteral("/body.dat"));
        ASSERT_TRUE(body.open(QIODevice::WriteOnly));
        body.close();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        const auto outcome = runner->run();
        // Checked before the outcome: the folder must be gone although the run was refused.
        EXPECT_FALSE(QFileInfo::exists(*folder));
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().kind, ProjectError::Kind::CircularDependency);
        // Not even the start line may appear, so a delegate never sees a start without a finish.
        EXPECT_TRUE(delegate->lines().isEmpty());
        EXPECT_FALSE(runner->isRunning());
    }
    {
        SCOPED_TRACE("without a delegate the nodes still run, and a Stop still ends the run");
        Graph graph;
        auto [a, b, c] = graph.chain();
        // With no delegate there is no log, so the nodes write down their own names. A plain list
        // will do because run() executes them on this thread.
        QStringList ran;
        a->behaviour = [&](auto &, auto &) {
            ran << QStringLiteral("a");
            return NodeResult{};
        };
        b->behaviour = [&](auto &, auto &) -> NodeResult {
            ran << QStringLiteral("b");
            throw NodeError(nullptr, QStringLiteral("halt"), ErrorLevel::Stop);
        };
        c->behaviour = [&](auto &, auto &) {
            ran << QStringLiteral("c");
            return NodeResult{};
        };
        // An empty weak pointer stands for no delegate at all.
        auto runner = std::make_shared<ProjectRunner>(graph.project, std::weak_ptr<RunDelegate>());
        ASSERT_TRUE(runner->run().ok());
        EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
}

// A node answers Deferred; the test, standing in for the session window, hands over its result.
struct DeferredCase
{
    const char *name;
    // Which node of a -> b -> c defers.
    int deferring;
    // How the result is handed over while the run waits (the deferring node is given).
    std::function<void(ProjectRunner &, const std::shared_ptr<Node> &)> handOver;
    // The whole log, including chainStart, unlike the tail kept in SynchronousCase.
    QStringList expected;
    // Takes the waiting node out of the project before its result is handed over.
    bool deleteWhileWaiting = false;
};

TEST(ProjectRunnerTest, DeferredScenarios)
{
    // Warning is logged as 4, which differs from a default result, so the log proves that the
    // handed-over status was used.
    const auto resumeHere = [](ProjectRunner &runner, const std::shared_ptr<Node> &node) {
        EXPECT_TRUE(runner.resume(node, withStatus(TriggerStatus::Warning)));
    };
    const DeferredCase cases[] = {
        {"resume continues with the rest", 1, resumeHere,
         chainStart + QStringList{QStringLiteral("did b status=4"), QStringLiteral("progress 66"),
                                  QStringLiteral("will c"), QStringLiteral("did c status=0"),
                                  QStringLiteral("finish")}},
        {"resume from another thread", 1,
         [](ProjectRunner &runner, const std::shared_ptr<Node> &node) {
             bool accepted = false;
             // Joined before the flag is read, so reading it is not a race. The check itself stays
             // on the test's thread.
             std::thread([&] {
                 accepted = runner.resume(node, withStatus(TriggerStatus::Warning));
             }).join();
             EXPECT_TRUE(accepted);
         },
         chainStart + QStringList{QStringLiteral("did b status=4"), QStringLiteral("progress 66"),
                                  QStringLiteral("will c"), QStringLiteral("did c status=0"),
                                  QStringLiteral("finish")}},
        {"second resume ignored", 1,
         [](ProjectRunner &runner, const std::shared_ptr<Node> &node) {
             std::thread first(
                 [&] { EXPECT_TRUE(runner.resume(node, withStatus(TriggerStatus::Warning))); });
             // The join fixes the order: the first answer is in before the second is tried. The
             // second carries Error, so if it won, the log would show status=3 instead of 4.
             first.join();
             EXPECT_FALSE(runner.resume(node, withStatus(TriggerStatus::Error)));
         },
         chainStart + QStringList{QStringLiteral("did b status=4"), QStringLiteral("progress 66"),
                                  QStringLiteral("will c"), QStringLiteral("did c status=0"),
                                  QStringLiteral("finish")}},
        {"answer for another node ignored", 1,
         [](ProjectRunner &runner, const std::shared_ptr<Node> &node) {
             // While b waits, the first remaining node is c. Neither c's answer nor one without a
             // node may use up the wait, which is why b's answer must still be accepted
             // afterwards.
             const auto other = runner.remainingSequence().value(0);
             EXPECT_FALSE(runner.resume(other, withStatus(TriggerStatus::Error)));
             EXPECT_FALSE(runner.resume(nullptr, withStatus(TriggerStatus::Error)));
             EXPECT_TRUE(runner.resume(node, withStatus(TriggerStatus::Warning)));
         },
         chainStart + QStringList{QStringLiteral("did b status=4"), QStringLiteral("progress 66"),
                                  QStringLiteral("will c"), QStringLiteral("did c status=0"),
                                  QStringLiteral("finish")}},
        {"stop while waiting finishes after the hand-over", 1,
         [](ProjectRunner &runner, const std::shared_ptr<Node> &node) {
             // stop() alone does not end the wait: the answer is still accepted and reported with
             // status 4. After that the run finishes without "progress 66" and without c.
             runner.stop();
             EXPECT_TRUE(runner.resume(node, withStatus(TriggerStatus::Warning)));
         },
         chainStart + QStringList{QStringLiteral("did b status=4"), QStringLiteral("finish")}},
        {"last node deferred", 2, resumeHere,
         chainStart + QStringList{QStringLiteral("did b status=0"), QStringLiteral("progress 66"),
                                  QStringLiteral("will c"), QStringLiteral("did c status=4"),
                                  QStringLiteral("finish")}},
        {"node deleted while waiting is not reported", 1, resumeHere,
         chainStart + QStringList{QStringLiteral("progress 66"), QStringLiteral("will c"),
                                  QStringLiteral("did c status=0"), QStringLiteral("finish")},
         true},
    };

    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        Graph graph;
        auto nodes = graph.chain();
        // Replaces the default behaviour of just the chosen node; the other two succeed at once.
        nodes[row.deferring]->behaviour = [](auto &, auto &) {
            return withStatus(TriggerStatus::Deferred);
        };
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        ASSERT_TRUE(runner->start());
        // The run goes on in its own thread, so the checks below make sense only once it has
        // really paused.
        ASSERT_TRUE(waitUntilPaused(*runner));

        EXPECT_TRUE(runner->isRunning());
        // The deferring node stays the current one while the run waits.
        EXPECT_EQ(runner->currentNode(), nodes[row.deferring]);
        const auto remaining = runner->remainingSequence();
        // The remaining sequence leaves out the waiting node itself: 2 - 1 = 1 when b waits, which
        // is c, and 2 - 2 = 0 when c waits.
        EXPECT_EQ(remaining.size(), 2 - row.deferring);
        if (row.deferring == 1) {
            EXPECT_EQ(remaining.value(0), nodes[2]);
        }
        // The array still holds the node after its removal, so the hand-over can name it. The
        // answer is accepted, but the log has no "did b" line.
        if (row.deleteWhileWaiting)
            graph.project->remove(*nodes[row.deferring]);
        row.handOver(*runner, nodes[row.deferring]);
        // Returns once the run is over, which makes the state and the log below final.
        runner->wait();

        EXPECT_FALSE(runner->isRunning());
        EXPECT_FALSE(runner->isPaused());
        // Once the run has ended nothing waits for an answer, so even the right node is refused.
        EXPECT_FALSE(runner->resume(nodes[row.deferring], NodeResult{}));
        EXPECT_EQ(delegate->lines(), row.expected);
        // Every report came from the runner's own thread.
        const auto thread = delegate->thread();
        EXPECT_TRUE(thread && *thread != std::this_thread::get_id());
    }
}

TEST(ProjectRunnerTest, EarlyAnswerAndClosingNeverLeaveTheRunWaiting)
{
    {
        SCOPED_TRACE("the window answers before its node has returned Deferred");
        Graph graph;
        auto [a, b, c] = graph.chain();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        // Holds b weakly because this function is stored in b itself; a shared pointer would keep
        // the node alive for good.
        b->behaviour = [runner = runner.get(), b = std::weak_ptr<Node>(b)](auto &, auto &) {
            bool accepted = false;
            // The join makes sure the answer arrives while b is still executing. The runner has to
            // accept it now and keep it until Deferred comes back, or the run would wait for an
            // answer already given.
            std::thread([&] {
                accepted = runner->resume(b.lock(), withStatus(TriggerStatus::Warning));
            }).join();
            EXPECT_TRUE(accepted);
            return withStatus(TriggerStatus::Deferred);
        };
        ASSERT_TRUE(runner->start());
        // There is no wait for a pause here: with the answer already in, the run may never be seen
        // pausing.
        runner->wait();
        const QStringList expected =
            chainStart + QStringList{QStringLiteral("did b status=4"),
                                     QStringLiteral("progress 66"), QStringLiteral("will c"),
                                     QStringLiteral("did c status=0"), QStringLiteral("finish")};
        EXPECT_EQ(delegate->lines(), expected);
    }
    {
        SCOPED_TRACE("closing the document ends a waiting run and joins its thread");
        Graph graph;
        auto [a, b, c] = graph.chain();
        b->behaviour = [](auto &, auto &) { return withStatus(TriggerStatus::Deferred); };
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        ASSERT_TRUE(runner->start());
        ASSERT_TRUE(waitUntilPaused(*runner));
        // close() cancels the waiting node and supplies a result for it, logged as status 1. When
        // it returns the run is over, so the log can be read without a wait().
        runner->close();
        EXPECT_FALSE(runner->isRunning());
        EXPECT_EQ(b->cancelCalls, 1);
        const QStringList expected =
            chainStart + QStringList{QStringLiteral("did b status=1"), QStringLiteral("finish")};
        EXPECT_EQ(delegate->lines(), expected);
        // An answer that arrives after closing is refused and leaves the log as it was.
        EXPECT_FALSE(runner->resume(b, NodeResult{}));
    }
    {
        SCOPED_TRACE("closing after the cancel test, before the deferring node has begun");
        Graph graph;
        auto [a, b, c] = graph.chain();
        b->behaviour = [](auto &, auto &) { return withStatus(TriggerStatus::Deferred); };
        auto delegate = std::make_shared<RecordingDelegate>();
        auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
        // The document closes while the runner reports b as starting, on the runner's thread
        // itself so that the moment is exact.
        delegate->onWillRun = [&, runner = runner.get()](const std::shared_ptr<Node> &node) {
            if (node == b)
                runner->close();
        };
        ASSERT_TRUE(runner->start());
        // Leaves the loop on either outcome, finished or wrongly paused, so that a failure shows
        // up quickly instead of after the full ten seconds.
        for (int i = 0; i < 2000 && !delegate->finished() && !runner->isPaused(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(runner->isPaused()) << "the run waits for a result that never comes";
        // Called again from the test's thread, so that the run has ended before the log is read.
        // If the run did pause, this also releases it.
        runner->close();
        const QStringList expected =
            chainStart + QStringList{QStringLiteral("did b status=1"), QStringLiteral("finish")};
        EXPECT_EQ(delegate->lines(), expected);
    }
}

TEST(ProjectRunnerTest, LateAnswerOfOneWindowNeverReachesTheNextDeferringNode)
{
    Graph graph;
    auto [a, b, c] = graph.chain();
    // Both b and c defer, so the run pauses twice and an answer can be meant for the wrong pause.
    for (const auto &node : {b, c})
        node->behaviour = [](auto &, auto &) { return withStatus(TriggerStatus::Deferred); };
    auto delegate = std::make_shared<RecordingDelegate>();
    auto runner = std::make_shared<ProjectRunner>(graph.project, delegate);
    ASSERT_TRUE(runner->start());
    ASSERT_TRUE(waitUntilPaused(*runner));
    ASSERT_TRUE(runner->resume(b, withStatus(TriggerStatus::Warning)));
    // Right after resume() the runner may still look paused on b. Waiting for c to become current
    // first keeps the next check from taking the old pause for the new one.
    for (int i = 0; i < 2000 && runner->currentNode() != c; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(waitUntilPaused(*runner));

    // b's window answers again while c waits: not c's result.
    EXPECT_FALSE(runner->resume(b, withStatus(TriggerStatus::Error)));
    // The refused answer must not wake the run.
    EXPECT_TRUE(runner->isPaused());
    // MissingInput is logged as 5, so c's line can be mistaken neither for b's 4 nor for the 3 of
    // the refused answer.
    EXPECT_TRUE(runner->resume(c, withStatus(TriggerStatus::MissingInput)));
    runner->wait();
    const QStringList expected =
        chainStart + QStringList{QStringLiteral("did b status=4"), QStringLiteral("progress 66"),
                                 QStringLiteral("will c"), QStringLiteral("did c status=5"),
                                 QStringLiteral("finish")};
    EXPECT_EQ(delegate->lines(), expected);
}

TEST(ProjectRunnerTest, StartIsRunningAtOnceAndManyMayWaitOrClose)
{
    // Repeated because the outcome depends on how the threads happen to interleave; a single round
    // could pass by luck.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Graph graph;
        auto [a, b, c] = graph.chain();
        // b defers and nobody answers, so the run cannot end between the two clicks, which would
        // let the second start succeed as well.
        b->behaviour = [](auto &, auto &) { return withStatus(TriggerStatus::Deferred); };
        auto runner = std::make_shared<ProjectRunner>(graph.project, std::weak_ptr<RunDelegate>());

        // Two Run clicks in a row: the first start is seen at once, the second refused.
        std::atomic<int> started = 0;
        std::vector<std::thread> clicks;
        for (int i = 0; i < 2; ++i)
            clicks.emplace_back([&] {
                // The thread whose start() succeeds must see the run as running immediately,
                // before the runner's thread has had time to do anything.
                if (runner->start()) {
                    ++started;
                    EXPECT_TRUE(runner->isRunning());
                }
            });
        for (auto &click : clicks)
            click.join();
        // Read after both threads are joined: just one of the two starts was accepted.
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(runner->isRunning());

        // The window closes while another thread waits for the run as well.
        std::vector<std::thread> closers;
        closers.emplace_back([&] { runner->close(); });
        closers.emplace_back([&] { runner->close(); });
        // wait() alone would never return, since b gets no answer; it relies on one of the two
        // close() calls to end the run. All three must return, however they overlap.
        closers.emplace_back([&] { runner->wait(); });
        for (auto &closer : closers)
            closer.join();
        EXPECT_FALSE(runner->isRunning());
    }
}
