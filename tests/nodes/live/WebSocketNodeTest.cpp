/*
 * Runs a WebSocket node without opening a connection: the node checks its exit condition, hands a
 * request to the run delegate and returns a deferred result, and the document that ends the
 * session is then asked for through deferredResult(). WebSocketBench wires a project, the node and
 * a feeding node together, and its delegate records what would have opened the window. A test
 * feeds the request first, then sets the script or variables, then calls run(), which turns both
 * results and errors into text that can be compared.
 */
#include "nodes/live/WebSocketNode.h"
#include "../NodeTestSupport.h"
#include "base/AppSupport.h"
#include "graph/NodeError.h"
#include "nodes/live/LiveOptionKeys.h"
#include "records/CollectionPayload.h"
#include "records/Configuration.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

QvCollectionElementPtr row(const QString &key, const QString &value)
{
    return std::make_shared<QvCollectionElement>(key, value, QString());
}

// Remembers what the node asked of the shell.
class WebSocketDelegate : public RunDelegate
{
public:
    void openSessionWindow(bool isWebSocket, const std::shared_ptr<Node> &, Project &,
                           const UlvoRequest &request, const QString &exitCondition,
                           const UlvoCtx::ManifestEntry *context) override
    {
        ++opened;
        webSocket = isWebSocket;
        // The copy keeps the request as it was at the time of the call. The parameter hides the
        // member of the same name, hence "this->".
        this->request = request.copy();
        script = exitCondition;
        // Whether a context came is all that is kept, so nothing points into the run after the
        // call has returned.
        hadContext = context != nullptr;
    }

    int opened = 0;
    bool webSocket = false;
    std::shared_ptr<UlvoRequest> request;
    QString script;
    bool hadContext = false;
};

// A project with a WebSocket node fed a request by hand.
struct WebSocketBench
{
    // The members are initialised in the order they are declared, and that order matters: the node
    // is added to the project, and the feed is linked to the node's first port, which takes the
    // request.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<WebSocketNode> node = addNode<WebSocketNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));
    std::shared_ptr<UlvoRequest> upstream = std::make_shared<UlvoRequest>(
        QUrl(QStringLiteral("ws://127.0.0.1:1/echo")), QvHttpMethod::Get, nullptr,
        QList<Header>{{QStringLiteral("X-Token"), QStringLiteral("t1")}});
    WebSocketDelegate delegate;

    // The payload shares the upstream request and does not copy it, so a test can see afterwards
    // whether the node changed it. Without this call a run ends with "Missing request input".
    void feedRequest() { feed->post(*project, std::make_shared<RequestPayload>(upstream)); }
    void setExitCondition(const QString &script)
    {
        // Works on a copy and stores it again, because the script is a plain member. The options
        // are reached through a pointer, so the tests that change an option write through value()
        // and need no setValue().
        WebSocketNodePropertyWrapper settings = node->webSocketProperty()->value();
        settings.exitCondition.body = script;
        node->webSocketProperty()->setValue(std::move(settings));
    }
    void setEnv(const QList<QPair<QString, QString>> &variables)
    {
        QvCollection collection;
        for (const auto &[key, value] : variables)
            collection.elements.append(row(key, value));
        // Replaces the project's configurations with a single one, so a second call does not add
        // to the first.
        project->setConfigurations(
            {std::make_shared<Configuration>("c1", std::nullopt, true, collection)});
    }
    // The run's status, or the error it threw as "<level>: <message>".
    QString run(RunDelegate *runDelegate)
    {
        // Catches NodeError alone. Any other exception leaves the function and fails the test as
        // unexpected.
        try {
            const NodeResult result = node->execute(*project, runDelegate);
            return result.status == TriggerStatus::Deferred ? QStringLiteral("deferred")
                                                            : QStringLiteral("not deferred");
        } catch (const NodeError &error) {
            return QStringLiteral("%1: %2").arg(int(error.level)).arg(error.message);
        }
    }
    QString run() { return run(&delegate); }
};

// Writes the level and message the same way as run() does. The two formats have to stay alike, or
// the comparisons fail for correct errors.
QString failedWith(ErrorLevel level, const QString &message)
{
    return QStringLiteral("%1: %2").arg(int(level)).arg(message);
}

} // namespace

TEST(WebSocketNodeTest, ANewNodeHasItsPortsOptionsAndDefaultExitCondition)
{
    auto node = Node::make<WebSocketNode>();
    EXPECT_TRUE(node->requiresUserInteraction());
    // Fatal, because the lines below index the ports by position.
    ASSERT_EQ(node->ports().size(), 3);
    EXPECT_EQ(node->ports().at(0)->portType(), PortType::Request);
    EXPECT_EQ(node->ports().at(0)->direction(), PortDirection::input);
    EXPECT_EQ(node->ports().at(1)->portType(), PortType::Aux);
    EXPECT_EQ(node->ports().at(2)->portType(), PortType::Payload);
    EXPECT_EQ(node->ports().at(2)->direction(), PortDirection::output);

    const WebSocketNodePropertyWrapper settings = node->webSocketProperty()->value();
    EXPECT_EQ(settings.options->stringValue(WebSocketOptions::outputFormat), "0");
    EXPECT_EQ(settings.options->stringValue(WebSocketOptions::validateSSL), "1");
    EXPECT_EQ(settings.options->stringValue(WebSocketOptions::exitOnConnectionError), "0");
    EXPECT_EQ(settings.options->stringValue(WebSocketOptions::throttleSeconds), "0.5");
    EXPECT_EQ(settings.exitCondition.language, DocumentLang::Javascript);
    EXPECT_TRUE(settings.exitCondition.body.contains(QStringLiteral("function exit(")));
}

// First shows that a complete record is read, by changing the function's name in it, then that a
// record lacking either key is ignored.
TEST(WebSocketNodeTest, AStoredRecordNeedsBothKeys)
{
    auto node = Node::make<WebSocketNode>();
    const auto property = node->webSocketProperty();
    const QString stored = property->encodedValue().value();
    // replace() changes the string it is called on, so it works on a copy and the stored text
    // stays intact for the loop.
    property->setEncodedValue(QString(stored).replace(QStringLiteral("function exit("),
                                                      QStringLiteral("function done(")));
    EXPECT_TRUE(property->value().exitCondition.body.contains(QStringLiteral("function done(")));

    for (const char *key : {"\"exitCondition\"", "\"options\""}) {
        SCOPED_TRACE(key);
        // The stored text still says "function exit(", while the property by now holds "function
        // done(". If the record were accepted, even in part, the old name or a default would come
        // back.
        property->setEncodedValue(
            QString(stored).replace(QString::fromLatin1(key), QStringLiteral("\"renamed\"")));
        EXPECT_TRUE(property->value().exitCondition.body.contains(QStringLiteral("function done(")))
            << "a record without the key must leave the value as it was";
    }
}

TEST(WebSocketNodeTest, RunsOnlyWithADelegateAndARequest)
{
    WebSocketBench bench;
    // The bench has no request at this point either, so the message also shows that the missing
    // delegate is noticed before the missing input.
    EXPECT_EQ(bench.run(nullptr),
              failedWith(ErrorLevel::Warning, QStringLiteral("No run delegate, skipping browser")));
    // Linked, but nothing arrived.
    EXPECT_EQ(bench.run(),
              failedWith(ErrorLevel::Warning, QStringLiteral("Missing request input")));
    EXPECT_EQ(bench.delegate.opened, 0);
}

TEST(WebSocketNodeTest, TheSessionGetsACopyOfTheRequestCarryingTheNodesOptions)
{
    WebSocketBench bench;
    bench.feedRequest();
    bench.node->webSocketProperty()->value().options->setString(QStringLiteral("0"),
                                                                WebSocketOptions::validateSSL);
    // Taken before the run, to be compared with what the request holds afterwards.
    const auto upstreamOptions = bench.upstream->properties();

    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
    ASSERT_EQ(bench.delegate.opened, 1);
    EXPECT_TRUE(bench.delegate.webSocket);
    EXPECT_TRUE(bench.delegate.hadContext);
    ASSERT_TRUE(bench.delegate.request);
    EXPECT_EQ(bench.delegate.request->url(), bench.upstream->url());
    EXPECT_EQ(bench.delegate.request->headers().size(), 1);
    EXPECT_EQ(bench.delegate.request->properties()->stringValue(WebSocketOptions::validateSSL),
              "0");
    // What other nodes of the run read stays as it was.
    EXPECT_EQ(bench.upstream->properties(), upstreamOptions);
    EXPECT_FALSE(upstreamOptions->stringValue(WebSocketOptions::validateSSL));
}

TEST(WebSocketNodeTest, TheCheckReportsWhatStopsTheExitCondition)
{
    struct Case
    {
        const char *name;
        QString script;
        QString expectedStart;
    };
    // The line number counts in the script as the user wrote it, so the faulty third line is
    // reported as #3. A thrown value that is not an error object carries no line, and the message
    // then says "#undefined". The last case has to end by the time limit, or the test would hang.
    const QList<Case> cases{
        {"syntax error on line 3", "var a = 1;\nvar b = 2;\nvar c = ;\nvar d = 4;",
         "Error in exit condition at line #3:\nSyntaxError"},
        {"a thrown string has no line", "throw 'nope';",
         "Error in exit condition at line #undefined:\nnope"},
        {"the session's functions do not exist while checking", "out('x');",
         "Error in exit condition at line #1:\nReferenceError"},
        {"an endless loop is stopped", "while (true) {}", "The exit condition ran longer than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so the count of opened sessions starts at zero.
        WebSocketBench bench;
        bench.feedRequest();
        bench.setExitCondition(c.script);
        const QString outcome = bench.run();
        // Compares the beginning alone, as the rest of the message comes from the script engine or
        // holds the limit.
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("%1: ").arg(int(ErrorLevel::Fatal)) +
                                       c.expectedStart))
            << outcome.toStdString();
        EXPECT_EQ(bench.delegate.opened, 0);
    }

    // Calls inside `exit` do not run while checking.
    WebSocketBench bench;
    bench.feedRequest();
    // Checking runs the script's top level, which here just defines the function. Its body would
    // fail on the missing "out" if it were called, so a deferred result shows that it was not.
    bench.setExitCondition("function exit(m, f) { out(m); socket.send(m, 0); return f; }");
    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
}

TEST(WebSocketNodeTest, VariablesFillTheScriptAsValuesAndAreGlobalsWhileChecking)
{
    WebSocketBench bench;
    bench.feedRequest();
    // A value that would end its literal and run code if it were pasted in as it stands.
    bench.setEnv({{"host", "api.example"}, {"evil", "\"); throw 'injected'; (\""}});
    auto aux = feedInto(*bench.project, bench.node->ports().at(1));
    // The script addresses the input by its node's id, so the id is set to a text that is also a
    // valid JavaScript name.
    aux->setId(QStringLiteral("k3x9qa"));
    QvCollection rows;
    rows.elements = {row("user", "ana")};
    aux->post(*bench.project, std::make_shared<CollectionPayload>(rows));
    // The script does the checking itself: it throws when a filled-in value differs from the
    // global of the same variable, and a throw would turn the result below into an error. So
    // "deferred" means that host, evil and the input's row all arrived unchanged.
    bench.setExitCondition("var host = \"{{env.host}}\";\n"
                           "var evil = \"{{env.evil}}\";\n"
                           "if (k3x9qa.Output.user !== 'ana' || env.host !== host) throw 'bad';\n"
                           "if (evil !== env.evil) throw 'changed';\n"
                           "var kept = '{{env.missing}}';");

    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
    EXPECT_TRUE(bench.delegate.script.startsWith(QStringLiteral("var host = \"api\\u002eexample")))
        << bench.delegate.script.toStdString();
    // A variable that does not exist leaves its placeholder in the script and is not an error.
    EXPECT_TRUE(bench.delegate.script.contains(QStringLiteral("'{{env.missing}}'")));
}

TEST(WebSocketNodeTest, TheDeferredResultIsOneDocumentInTheChosenFormat)
{
    // The option is stored as the text of a number that selects the language. A negative number
    // and a text that is no number both give Text, so a bad setting does not lose the session's
    // output.
    const QList<QPair<QString, DocumentLang>> cases{
        {"2", DocumentLang::JSON},  {"11", DocumentLang::MarkDown}, {"33", DocumentLang::Text},
        {"-1", DocumentLang::Text}, {"abc", DocumentLang::Text},    {"1", DocumentLang::Javascript},
    };
    for (const auto &[stored, language] : cases) {
        SCOPED_TRACE(stored.toStdString());
        WebSocketBench bench;
        bench.node->webSocketProperty()->value().options->setString(stored,
                                                                    WebSocketOptions::outputFormat);
        const NodeResult result = bench.node->deferredResult(*bench.project, QStringLiteral("o"));
        EXPECT_EQ(result.status, TriggerStatus::Ok);
        const auto posted = postedDocument(result);
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->data().language, language);
        EXPECT_EQ(posted->data().body, "o");
    }

    WebSocketBench empty;
    const NodeResult result = empty.node->deferredResult(*empty.project, QString());
    // A session without output still posts one document with an empty body, so the nodes behind
    // this one receive something. Fatal, since the next line uses the posted document.
    ASSERT_EQ(result.messages.size(), 1);
    EXPECT_EQ(postedDocument(result)->data().body, QString());
}

// The session's result is made on the main thread, outside any run: an HTML result still
// previews into the temporary folder of the project whose run it ends.
TEST(WebSocketNodeTest, AnHtmlResultPreviewsIntoItsProjectsFolder)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // The cache location is read from the environment, which belongs to the whole process, so it
    // is redirected for this test and set back afterwards.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // A scope guard also runs when a fatal ASSERT leaves the test early. It is declared before the
    // bench, so the bench is destroyed while the variable still points at the temporary cache.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", savedCache); });
    WebSocketBench bench;
    bench.node->webSocketProperty()->value().options->setString(
        QString::number(int(DocumentLang::HTML)), WebSocketOptions::outputFormat);
    const NodeResult result =
        bench.node->deferredResult(*bench.project, QStringLiteral("<p>echo</p>"));
    const auto posted = postedDocument(result);
    ASSERT_TRUE(posted);
    const std::optional<Previewable> preview = posted->preview();
    ASSERT_TRUE(preview);
    const auto folder = AppSupport::projectTemporaryDirectory(bench.project->id());
    ASSERT_TRUE(folder);
    // The slash is part of the comparison, so a neighbouring folder whose name merely begins with
    // the same characters does not pass.
    EXPECT_TRUE(preview->url.toLocalFile().startsWith(*folder + "/"))
        << preview->url.toLocalFile().toStdString();
}

TEST(WebSocketNodeTest, RemappingRewritesBracedReferencesOnly)
{
    auto node = Node::make<WebSocketNode>();
    struct Observer : PropertyChangeObserver
    {
        int calls = 0;
        void propertyDidChange(PropertyProtocol &) override { ++calls; }
    } observer;
    node->webSocketProperty()->addObserver(&observer);
    WebSocketNodePropertyWrapper settings = node->webSocketProperty()->value();
    // Just the first reference is to change. {{old}} has no field after the id, old.b has no
    // braces, and "other" is not in the map.
    settings.exitCondition.body = QStringLiteral("{{old.a}} {{old}} old.b {{other.c}}");
    node->webSocketProperty()->setValue(settings);
    // Clears whatever the setValue() above reported, so that the count below is the remapping's
    // own: one change for the whole script.
    observer.calls = 0;

    node->remapNodeIds({{QStringLiteral("old"), QStringLiteral("new")}});
    EXPECT_EQ(node->webSocketProperty()->value().exitCondition.body,
              QStringLiteral("{{new.a}} {{old}} old.b {{other.c}}"));
    EXPECT_EQ(observer.calls, 1);
    // The property was given the address of a local that is destroyed before the node, so the
    // observer has to be taken off first.
    node->webSocketProperty()->removeObserver(&observer);
}
