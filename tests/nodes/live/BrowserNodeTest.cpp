/*
 * Drives the Browser node through both halves of its work: execute() hands the incoming request
 * and the checked exit condition to a RunDelegate and returns Deferred, and deferredResult() later
 * turns a BrowserResponse into messages on the node's outputs. Tests of the first half build a
 * NodeBench, post a request on its feed, call run() and compare the returned text or what
 * SessionDelegate recorded. Tests of the second half give deferredResult() a response directly,
 * with no run before it. The last test joins the halves in a ProjectRunner, with a delegate that
 * answers from a second thread.
 */
#include "nodes/live/BrowserNode.h"
#include "../NodeTestSupport.h"
#include "base/AppSupport.h"
#include "graph/NodeError.h"
#include "graph/NodeFactory.h"
#include "graph/ProjectRunner.h"
#include "nodes/live/LiveNodeKinds.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/theme/NamedColors.h"
#include "records/ClientOptions.h"
#include "records/CollectionPayload.h"
#include "records/Configuration.h"
#include "records/DocumentPayload.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Remembers what the node asked of the shell.
class SessionDelegate : public RunDelegate
{
public:
    // Records the call and never answers it, so a run that gets here stays deferred. The fields
    // hold the latest call, while opened counts across calls.
    void openSessionWindow(bool isWebSocket, const std::shared_ptr<Node> &, Project &,
                           const UlvoRequest &request, const QString &exitCondition,
                           const UlvoCtx::ManifestEntry *context) override
    {
        ++opened;
        webSocket = isWebSocket;
        properties = request.properties();
        certUrl = request.certUrl();
        url = request.url();
        headers = request.headers();
        script = exitCondition;
        // Only whether an entry came is kept, so no test depends on how long the pointer stays
        // valid.
        hadContext = context != nullptr;
    }

    int opened = 0;
    // Starts at the opposite of the value the tests expect, so a false here proves that a call
    // wrote it.
    bool webSocket = true;
    // Kept as a pointer, which lets a test check that the session got the node's own option holder
    // and not an equal copy.
    std::shared_ptr<OptionHolder> properties;
    std::optional<QUrl> certUrl;
    QUrl url;
    QList<Header> headers;
    QString script;
    bool hadContext = false;
};

// A project with a Browser node fed a request by hand.
struct NodeBench
{
    // The order of these members matters: the node is added to the project, and the feed is then
    // linked to the node's port 0, its request input.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<BrowserNode> node = addNode<BrowserNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));
    // The bench keeps its own pointer to the request it posts, so a test can see after a run
    // whether the node changed it.
    std::shared_ptr<UlvoRequest> upstream = std::make_shared<UlvoRequest>(
        QUrl(QStringLiteral("https://127.0.0.1:1/login")), QvHttpMethod::Get, nullptr,
        QList<Header>{{QStringLiteral("X-Token"), QStringLiteral("t1")}});
    SessionDelegate delegate;

    // Kept apart from construction so that a bench can also run without a request.
    void feedRequest() { feed->post(*project, std::make_shared<RequestPayload>(upstream)); }
    // Reads the settings, changes the body and writes them back, so the language, the encoding and
    // the runner properties stay as they were.
    void setExitCondition(const QString &script)
    {
        BrowserPropertyWrapper settings = node->browserProperty()->value();
        settings.exitCondition.body = script;
        node->browserProperty()->setValue(std::move(settings));
    }
    // Gives the project a single configuration with these variables. A script reads them as
    // env.client, either inside double braces or as plain JavaScript.
    void setEnv(const QList<QPair<QString, QString>> &variables)
    {
        QvCollection collection;
        for (const auto &[key, value] : variables)
            collection.elements.append(std::make_shared<QvCollectionElement>(key, value, ""));
        project->setConfigurations(
            {std::make_shared<Configuration>("c1", std::nullopt, true, collection)});
    }
    // The run's status, or the error it threw as "<level>: <message>".
    QString run(RunDelegate *runDelegate)
    {
        // Only a NodeError becomes text. Another exception leaves run() and fails the test, so it
        // cannot pass for an expected error.
        try {
            const NodeResult result = node->execute(*project, runDelegate);
            return result.status == TriggerStatus::Deferred ? QStringLiteral("deferred")
                                                            : QStringLiteral("not deferred");
        } catch (const NodeError &error) {
            // The message is filled in last, so a percent marker inside it is left alone.
            return QStringLiteral("%1: %2").arg(int(error.level)).arg(error.message);
        }
    }
    QString run() { return run(&delegate); }
};

// Builds the text run() returns for a NodeError, so level and message are compared in one go. The
// two formats have to change together.
QString failed(ErrorLevel level, const QString &message)
{
    return QStringLiteral("%1: %2").arg(int(level)).arg(message);
}

// The payload the result posted on the node's output of `type`.
template <typename P>
std::shared_ptr<const P> postedOn(const NodeResult &result, const BrowserNode &node, PortType type)
{
    // The first message from this node's port of the given type decides. Null means either that
    // there was none or that its payload is of another class than P.
    for (const Message &message : result.messages) {
        if (message.source && message.source->portType() == type &&
            message.source->node().get() == &node)
            return std::dynamic_pointer_cast<const P>(message.payload);
    }
    return nullptr;
}

// Keeps the order of the elements, so comparing the list also checks the order of the rows. A
// description follows in brackets, as in "status-code=404 (Not Found)".
QStringList rowTexts(const std::shared_ptr<const CollectionPayload> &payload)
{
    QStringList texts;
    // A missing payload gives a row of its own instead of an empty list, so a test that expects no
    // rows still fails when nothing was posted.
    if (!payload)
        return {QStringLiteral("<nothing posted>")};
    for (const auto &element : payload->data().elements)
        texts.append(element->key() + "=" + element->value() +
                     (element->descr().isEmpty() ? QString() : " (" + element->descr() + ")"));
    return texts;
}

} // namespace

TEST(BrowserNodeTest, ANewNodeHasItsPortsAndDefaultSettings)
{
    // The node is made through the factory here, by its type, so the live kinds are registered
    // first. The other tests construct the class directly.
    registerLiveNodeKinds();
    const auto made = NodeFactory::makeNode(NodeType::Browser);
    // Stops the test on null or another class, which makes the static cast below valid.
    ASSERT_TRUE(std::dynamic_pointer_cast<BrowserNode>(made));
    const auto node = std::static_pointer_cast<BrowserNode>(made);
    EXPECT_TRUE(node->requiresUserInteraction());

    struct Row
    {
        PortType type;
        PortDirection direction;
        PortMessageTypes messageTypes;
        int maxConnections;
    };
    // The position counts as well as the content: other tests take port 0 as the request input and
    // port 6 as the payload output.
    const QList<Row> expected{
        {PortType::Request, PortDirection::input, {PortMessageType::Request}, 1},
        {PortType::Aux,
         PortDirection::input,
         {PortMessageType::Collection, PortMessageType::Document},
         64},
        {PortType::ResponseInfo, PortDirection::output, {PortMessageType::Collection}, 64},
        {PortType::Headers, PortDirection::output, {PortMessageType::Collection}, 64},
        {PortType::Parameters, PortDirection::output, {PortMessageType::Collection}, 64},
        {PortType::Cookies, PortDirection::output, {PortMessageType::Collection}, 64},
        {PortType::Payload, PortDirection::output, {PortMessageType::Document}, 64},
        {PortType::Log, PortDirection::output, {PortMessageType::Document}, 64},
    };
    // A different count ends the test here, before the loop can index past the shorter list.
    ASSERT_EQ(node->ports().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &port = node->ports().at(i);
        EXPECT_EQ(port->portType(), expected[i].type);
        EXPECT_EQ(port->direction(), expected[i].direction);
        EXPECT_EQ(port->messageTypes(), expected[i].messageTypes);
        EXPECT_EQ(port->maxConnections(), expected[i].maxConnections);
    }

    const BrowserPropertyWrapper settings = node->browserProperty()->value();
    ASSERT_TRUE(settings.runnerProperties);
    EXPECT_EQ(settings.runnerProperties->optionHolder()->holder(),
              ClientOptions::makeDefaultOptions()->holder());
    EXPECT_FALSE(settings.runnerProperties->clientCertificateUrl());
    EXPECT_FALSE(settings.runnerProperties->clientCertificateBookmarkData());
    EXPECT_EQ(settings.exitCondition.language, DocumentLang::Javascript);
    EXPECT_EQ(settings.exitCondition.encoding, StringEncoding::utf8);
    EXPECT_TRUE(settings.exitCondition.body.contains(
        QStringLiteral("function exit(method, url, status, body, headers, cookies)")));
}

TEST(BrowserNodeTest, TheStoredRecordRoundTripsAndNeedsBothKeys)
{
    QTemporaryDir dir;
    // An empty file is enough, since only the URL it resolves to is compared and its content is
    // not read here.
    const QString certificate = dir.filePath(QStringLiteral("client.p12"));
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Installed before the certificate is saved, so that anything written to the keychain stays in
    // memory and out of the user's own store.
    Keychain::install(std::make_shared<InMemoryKeychain>());
    const Project project;
    auto node = Node::make<BrowserNode>();
    const auto property = node->browserProperty();
    BrowserPropertyWrapper settings = property->value();
    settings.runnerProperties->optionHolder()->setString("0", ClientOptions::sslEnabled);
    settings.runnerProperties->saveCertificateBookmark(QUrl::fromLocalFile(certificate), project);
    // The quotes and the non-ASCII letter show whether the script survives the escaping and
    // encoding of the record.
    settings.exitCondition.body = QStringLiteral("function exit() { return \"ä\"; }");
    property->setValue(settings);

    const QString stored = property->encodedValue().value();
    // The text itself is checked for the order of the keys, which comparing decoded values would
    // not notice.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("{\"runnerProperties\":{")));
    EXPECT_LT(stored.indexOf("\"runnerProperties\""), stored.indexOf("\"exitCondition\""));

    auto restored = Node::make<BrowserNode>();
    restored->browserProperty()->setEncodedValue(stored);
    const BrowserPropertyWrapper read = restored->browserProperty()->value();
    EXPECT_EQ(read.exitCondition, settings.exitCondition);
    EXPECT_EQ(read.runnerProperties->optionHolder()->stringValue(ClientOptions::sslEnabled), "0");
    EXPECT_EQ(read.runnerProperties->resolvedCertificateURL(project),
              QUrl::fromLocalFile(certificate));

    // Each variant would change the exit condition if it decoded.
    const QString altered = QString(stored).replace("function exit()", "function altered()");
    ASSERT_NE(altered, stored);
    // Each variant damages one place. Putting a wrong value under the real key and moving the old
    // value to an extra key, as in "optionHolder":5,"x":, keeps the text valid JSON, so those two
    // fail while decoding and not while parsing. The last variant loses its final character and no
    // longer parses.
    const QList<QPair<const char *, QString>> broken{
        {"no runnerProperties", QString(altered).replace("\"runnerProperties\"", "\"renamed\"")},
        {"no exitCondition", QString(altered).replace("\"exitCondition\"", "\"renamed\"")},
        {"a malformed runnerProperties",
         QString(altered).replace("\"optionHolder\":", "\"optionHolder\":5,\"x\":")},
        {"a malformed exitCondition",
         QString(altered).replace("\"language\":", "\"language\":\"x\",\"y\":")},
        {"not JSON", altered.left(altered.size() - 1)},
    };
    for (const auto &[name, text] : broken) {
        SCOPED_TRACE(name);
        // If a key were spelled differently in the record, replace() would change nothing and the
        // variant would be a good record. This catches that before the result is judged.
        ASSERT_NE(text, altered);
        restored->browserProperty()->setEncodedValue(text);
        EXPECT_EQ(restored->browserProperty()->value().exitCondition, settings.exitCondition)
            << "a record that does not decode leaves the value as it was";
    }
    // The undamaged text does decode on the same node, so the refusals above come from the damage
    // and not from the altered script.
    restored->browserProperty()->setEncodedValue(altered);
    EXPECT_TRUE(restored->browserProperty()->value().exitCondition.body.startsWith(
        QStringLiteral("function altered()")));
}

TEST(BrowserNodeTest, RunsOnlyWithADelegateAndARequest)
{
    // Each half of this test lacks one thing only: this bench has a request but no delegate, the
    // second has a delegate but no request. The warning therefore names the one cause.
    NodeBench bench;
    bench.feedRequest();
    EXPECT_EQ(bench.run(nullptr),
              failed(ErrorLevel::Warning, QStringLiteral("No run delegate, skipping browser")));
    EXPECT_TRUE(bench.project->messages(*bench.node, PortDirection::output).isEmpty());

    NodeBench unfed;
    EXPECT_EQ(unfed.run(), failed(ErrorLevel::Warning, QStringLiteral("Missing request input")));
    EXPECT_EQ(unfed.delegate.opened, 0);
}

TEST(BrowserNodeTest, TheSessionGetsACopyCarryingTheNodesOptionsAndCertificate)
{
    QTemporaryDir dir;
    const QString certificate = dir.filePath(QStringLiteral("client.p12"));
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    Keychain::install(std::make_shared<InMemoryKeychain>());
    NodeBench bench;
    bench.feedRequest();
    const BrowserPropertyWrapper settings = bench.node->browserProperty()->value();
    // No setValue() follows: the copied settings point to the node's own runner properties, so
    // these edits reach the node through that pointer.
    settings.runnerProperties->optionHolder()->setString("0", ClientOptions::sslEnabled);
    settings.runnerProperties->saveCertificateBookmark(QUrl::fromLocalFile(certificate),
                                                       *bench.project);
    // Both the pointer and a copy of the values are kept. The pointer alone would miss an edit
    // made in place, the values alone would miss a holder swapped for an equal one.
    const auto upstreamOptions = bench.upstream->properties();
    const auto upstreamValues = upstreamOptions->holder();

    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
    ASSERT_EQ(bench.delegate.opened, 1);
    EXPECT_FALSE(bench.delegate.webSocket);
    EXPECT_TRUE(bench.delegate.hadContext);
    EXPECT_EQ(bench.delegate.url, bench.upstream->url());
    EXPECT_EQ(bench.delegate.headers, bench.upstream->headers());
    // Compares pointers: the session works with the node's option holder in place of the one the
    // request came with.
    EXPECT_EQ(bench.delegate.properties, settings.runnerProperties->optionHolder());
    EXPECT_EQ(bench.delegate.certUrl, QUrl::fromLocalFile(certificate));

    // What other nodes of the run read stays as it was.
    EXPECT_EQ(bench.upstream->properties(), upstreamOptions);
    EXPECT_EQ(upstreamOptions->holder(), upstreamValues);
    EXPECT_FALSE(bench.upstream->certUrl());

    // A certificate that is gone is not presented.
    ASSERT_TRUE(QFile::remove(certificate));
    // The request posted at the start serves this second run too. The delegate overwrites certUrl
    // on each call, so the first run's URL cannot linger, and the missing file does not stop the
    // session from opening.
    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
    EXPECT_FALSE(bench.delegate.certUrl);
}

TEST(BrowserNodeTest, TheCheckReportsWhatStopsTheExitCondition)
{
    struct Case
    {
        const char *name;
        QString script;
        QString expectedStart;
    };
    const QList<Case> cases{
        {"syntax error on line 3", "var a = 1;\nvar b = 2;\nvar c = ;\nvar d = 4;",
         "Error in exit condition at line #3:\nSyntaxError"},
        {"a thrown string has no line", "var a = 1;\nthrow 'nope';",
         "Error in exit condition at line #undefined:\nnope"},
        {"the session's functions do not exist while checking", "console.log('x');\nout('y');",
         "Error in exit condition at line #2:\nReferenceError"},
        {"an endless loop is stopped", "while (true) {}", "The exit condition ran longer than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case starts the opened count at zero again.
        NodeBench bench;
        bench.feedRequest();
        bench.setExitCondition(c.script);
        const QString outcome = bench.run();
        // A script that fails the check is Fatal, whereas a missing delegate or request is only a
        // Warning.
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("%1: ").arg(int(ErrorLevel::Fatal)) +
                                       c.expectedStart))
            << outcome.toStdString();
        EXPECT_EQ(bench.delegate.opened, 0);
    }

    // The default condition passes the check.
    NodeBench bench;
    bench.feedRequest();
    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
}

TEST(BrowserNodeTest, VariablesFillTheScriptAsValuesNeverAsCode)
{
    NodeBench bench;
    bench.feedRequest();
    // Values that would end their literal and run code if they were pasted in as they stand.
    bench.setEnv({{"client", "app-1"},
                  {"evil", "\"; throw 'injected'; \""},
                  {"bare", "1; throw 'injected'"}});
    // The script tests itself: its top-level code runs during the check, so a throw would turn the
    // run into a Fatal error. Pasted in raw, the second line would read var evil = ""; throw
    // 'injected'; ""; and the third would become var bare = 1; throw 'injected';. Comparing with
    // env shows that each value arrives whole, and that the unquoted one arrives as a string.
    bench.setExitCondition("var client = \"{{env.client}}\";\n"
                           "var evil = \"{{env.evil}}\";\n"
                           "var bare = {{env.bare}};\n"
                           "if (client !== 'app-1' || client !== env.client) throw 'bad';\n"
                           "if (evil !== env.evil || bare !== env.bare) throw 'changed';\n"
                           "var kept = '{{env.missing}}';\n"
                           "function exit(method, url, status, body, headers, cookies) {\n"
                           "  return url.indexOf(client) >= 0;\n"
                           "}");

    EXPECT_EQ(bench.run(), QStringLiteral("deferred"));
    EXPECT_TRUE(bench.delegate.script.startsWith(QStringLiteral("var client = \"app\\u002d1\";")))
        << bench.delegate.script.toStdString();
    EXPECT_FALSE(bench.delegate.script.contains(QStringLiteral("throw 'injected'")));
    // A reference to an unknown variable is left as written. Inside the quotes it is plain text,
    // so the script stays valid.
    EXPECT_TRUE(bench.delegate.script.contains(QStringLiteral("'{{env.missing}}'")));
}

TEST(BrowserNodeTest, TheDeferredResultPostsTheSixOutputs)
{
    NodeBench bench;
    BrowserResponse response;
    // The query holds a repeated name, a name without a value, a percent-encoded letter and a
    // fragment after it, each of which the parameter rows have to deal with.
    response.location = QUrl(QStringLiteral("https://127.0.0.1/cb?a=1&a=2&b&c=%C3%A9#top"));
    response.type = BrowserResponseType::body;
    response.statusCode = 404;
    // The mixed case tells two uses apart: the information row keeps this spelling, while choosing
    // the body's language ignores case.
    response.mimeType = QStringLiteral("Application/JSON");
    // X-B is written first but expected last, so the header rows do not follow the order given
    // here.
    response.headers = {{"X-B", "2"}, {"Content-Type", "application/json"}};
    response.body = QStringLiteral("{\"ok\":false}");
    response.log = QStringLiteral("line 1\n");
    Cookie first;
    first.name = QStringLiteral("sid");
    first.value = QStringLiteral("one");
    // Same name, other value: both cookies have to come out as rows of their own.
    Cookie second = first;
    second.value = QStringLiteral("two");
    Cookie other;
    other.name = QStringLiteral("csrf");
    other.value = QStringLiteral("t");
    response.cookies = {first, other, second};

    const NodeResult result = bench.node->deferredResult(response, *bench.project);
    EXPECT_EQ(result.status, TriggerStatus::Ok);
    EXPECT_TRUE(result.errors.isEmpty());
    // The loop below reads six messages by index, so a shorter list ends the test here.
    ASSERT_EQ(result.messages.size(), 6);
    const QList<PortType> order{PortType::ResponseInfo, PortType::Headers, PortType::Parameters,
                                PortType::Cookies,      PortType::Payload, PortType::Log};
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(result.messages.at(i).source->portType(), order.at(i));
        EXPECT_EQ(result.messages.at(i).outputOrder, 0);
    }

    const auto info = postedOn<CollectionPayload>(result, *bench.node, PortType::ResponseInfo);
    EXPECT_EQ(rowTexts(info),
              (QStringList{"status-code=404 (Not Found)", "content-type=Application/JSON",
                           "location=https://127.0.0.1/cb?a=1&a=2&b&c=%C3%A9#top"}));
    EXPECT_EQ(info->data().type, QvCollectionType::dictionary);
    EXPECT_EQ(rowTexts(postedOn<CollectionPayload>(result, *bench.node, PortType::Headers)),
              (QStringList{"Content-Type=application/json", "X-B=2"}));
    // Of the two values for "a" the later one wins, "b" is dropped because it has no value, %C3%A9
    // is decoded to é, and the fragment does not leak into "c".
    EXPECT_EQ(rowTexts(postedOn<CollectionPayload>(result, *bench.node, PortType::Parameters)),
              (QStringList{"a=2", "c=é"}));

    const auto cookies = postedOn<CollectionPayload>(result, *bench.node, PortType::Cookies);
    // Unlike the parameters, cookies keep their order and their repeated names.
    EXPECT_EQ(rowTexts(cookies), (QStringList{"sid=one", "csrf=t", "sid=two"}));
    // A set drops repeats, so a size of 3 shows that even the two cookies named "sid" have
    // different ids.
    QSet<QString> ids;
    for (const auto &element : cookies->data().elements) {
        EXPECT_TRUE(element->flags().isEmpty());
        EXPECT_TRUE(element->storeEncrypted());
        EXPECT_FALSE(element->keyAlias());
        ids.insert(element->id());
    }
    EXPECT_EQ(ids.size(), 3);

    const auto body = postedOn<DocumentPayload>(result, *bench.node, PortType::Payload);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->data().language, DocumentLang::JSON);
    EXPECT_EQ(body->data().encoding, StringEncoding::utf8);
    EXPECT_EQ(body->data().body, "{\"ok\":false}");
    const auto log = postedOn<DocumentPayload>(result, *bench.node, PortType::Log);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->data().language, DocumentLang::Text);
    EXPECT_EQ(log->data().body, "line 1\n");
}

TEST(BrowserNodeTest, WhatTheResponseLacksIsLeftOutOrEmpty)
{
    NodeBench bench;
    BrowserResponse response;
    response.location = QUrl(QStringLiteral("https://127.0.0.1/plain"));
    // Status, type, headers, cookies, body and log are not set, yet all six messages are posted,
    // so each output carries an empty payload instead of none.
    const NodeResult result = bench.node->deferredResult(response, *bench.project);
    ASSERT_EQ(result.messages.size(), 6);
    EXPECT_EQ(rowTexts(postedOn<CollectionPayload>(result, *bench.node, PortType::ResponseInfo)),
              QStringList{"location=https://127.0.0.1/plain"});
    for (const PortType type : {PortType::Headers, PortType::Parameters, PortType::Cookies})
        EXPECT_TRUE(rowTexts(postedOn<CollectionPayload>(result, *bench.node, type)).isEmpty());
    const auto body = postedOn<DocumentPayload>(result, *bench.node, PortType::Payload);
    EXPECT_EQ(body->data().language, DocumentLang::HTML);
    // A null and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(body->data().body, QString());
    EXPECT_EQ(postedOn<DocumentPayload>(result, *bench.node, PortType::Log)->data().body,
              QString());
}

TEST(BrowserNodeTest, StatusColoursAndBodyLanguages)
{
    // The codes sit at the edges of the ranges: 199 still has no colour, 200 to 399 share one, and
    // 400 and 500 each begin another.
    const QList<QPair<int, QString>> colours{
        {101, QString()},        {199, QString()},        {200, "http-ok-color"},
        {399, "http-ok-color"},  {400, "http-400-color"}, {499, "http-400-color"},
        {500, "http-500-color"}, {599, "http-500-color"},
    };
    for (const auto &[code, colour] : colours) {
        SCOPED_TRACE(code);
        NodeBench bench;
        BrowserResponse response;
        response.statusCode = code;
        const NodeResult result = bench.node->deferredResult(response, *bench.project);
        // Relies on the status being the first row of the response information.
        const auto status = postedOn<CollectionPayload>(result, *bench.node, PortType::ResponseInfo)
                                ->data()
                                .elements.first();
        EXPECT_EQ(status->value(), QString::number(code));
        if (colour.isEmpty())
            EXPECT_FALSE(status->attributes()) << "no colour below 200";
        else
            EXPECT_EQ(status->attributes().value().foreground().color(),
                      NamedColors::color(colour));
    }

    // The type is matched as a whole, ignoring case. With a charset parameter behind it,
    // application/json no longer matches and falls back to HTML, as image/png and a missing type
    // do.
    const QList<QPair<std::optional<QString>, DocumentLang>> languages{
        {"application/json", DocumentLang::JSON},
        {"APPLICATION/JSON", DocumentLang::JSON},
        {"application/json; charset=utf-8", DocumentLang::HTML},
        {"text/plain", DocumentLang::Text},
        {"Text/Plain", DocumentLang::Text},
        {"text/html", DocumentLang::HTML},
        {"image/png", DocumentLang::HTML},
        {std::nullopt, DocumentLang::HTML},
    };
    for (const auto &[mime, language] : languages) {
        SCOPED_TRACE(mime.value_or("none").toStdString());
        NodeBench bench;
        BrowserResponse response;
        response.mimeType = mime;
        const NodeResult result = bench.node->deferredResult(response, *bench.project);
        EXPECT_EQ(
            postedOn<DocumentPayload>(result, *bench.node, PortType::Payload)->data().language,
            language);
    }
}

// The page's markup is previewable from the output like any HTML block, into this run's
// project's temporary folder, whichever window is in front (none here); other types are not.
TEST(BrowserNodeTest, AnHtmlPayloadOffersAPreviewInItsProjectsFolder)
{
    // The temporary root is under the cache folder: a private one for this test.
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // Set before the first preview is made, because the folder the preview goes to is derived from
    // this variable.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // Runs on each way out of the test, a failed ASSERT included, so later tests do not go on
    // using this folder. Declared after cache, it runs before the folder is deleted.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", savedCache); });
    // A response without a type is treated as HTML and so can be previewed as well.
    const struct
    {
        std::optional<QString> mimeType;
        bool previewable;
    } cases[] = {{"text/html", true},
                 {std::nullopt, true},
                 {"application/json", false},
                 {"text/plain", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mimeType.value_or("none").toStdString());
        NodeBench bench;
        BrowserResponse response;
        response.mimeType = c.mimeType;
        response.body = QStringLiteral("<html><body>caf\u00e9</body></html>");
        const NodeResult result = bench.node->deferredResult(response, *bench.project);
        const auto payload = postedOn<DocumentPayload>(result, *bench.node, PortType::Payload);
        ASSERT_TRUE(payload);
        // The file has to exist once this returns, as the test opens the address straight away.
        const std::optional<Previewable> preview = payload->preview();
        ASSERT_EQ(preview.has_value(), c.previewable);
        if (!preview)
            continue;
        const auto folder = AppSupport::projectTemporaryDirectory(bench.project->id());
        ASSERT_TRUE(folder);
        // The added slash keeps out a neighbouring folder whose name merely begins with the same
        // characters.
        EXPECT_TRUE(preview->url.toLocalFile().startsWith(*folder + "/"))
            << preview->url.toLocalFile().toStdString();
        QFile file(preview->url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The é takes two bytes in UTF-8, so a file written in another encoding fails here.
        EXPECT_EQ(QString::fromUtf8(file.readAll()), *response.body);
    }
}

// A body or an address cut to its beginning says so among the response information.
TEST(BrowserNodeTest, ACutBodyOrAddressIsNamedInTheResponseInformation)
{
    NodeBench bench;
    BrowserResponse response;
    response.location = QUrl(QStringLiteral("https://127.0.0.1/big"));
    response.fullLocationLength = 600000;
    response.body = QString(1000, 'x');
    response.fullBodyLength = 2500000;
    const NodeResult result = bench.node->deferredResult(response, *bench.project);
    // The L in %L1 formats the numbers for the default locale, so the expected text is built the
    // same way instead of spelling out separators. With no status or type set, the location comes
    // first.
    EXPECT_EQ(
        rowTexts(postedOn<CollectionPayload>(result, *bench.node, PortType::ResponseInfo)),
        (QStringList{
            "location=https://127.0.0.1/big",
            QStringLiteral("location-truncated=first %L1 of %L2 characters").arg(21).arg(600000),
            QStringLiteral("body-truncated=first %L1 of %L2 characters").arg(1000).arg(2500000)}));
}

TEST(BrowserNodeTest, RemappingRewritesBracedReferencesOnly)
{
    auto node = Node::make<BrowserNode>();
    BrowserPropertyWrapper settings = node->browserProperty()->value();
    // Only an id directly after the braces and directly before a dot is replaced. The space in "{{
    // old.b}}", the missing dot in "{{old}}", the missing braces around old.c and the longer id
    // oldish each prevent it. Both ids of the map are handled in one call, and the second use of
    // "old" changes too.
    settings.exitCondition.body =
        QStringLiteral("{{old.a}} {{ old.b}} {{old}} old.c {{oldish.d}} {{other.e}} {{old.f}}");
    node->browserProperty()->setValue(settings);

    node->remapNodeIds({{QStringLiteral("old"), QStringLiteral("new")},
                        {QStringLiteral("other"), QStringLiteral("moved")}});
    EXPECT_EQ(node->browserProperty()->value().exitCondition.body,
              QStringLiteral("{{new.a}} {{ old.b}} {{old}} old.c {{oldish.d}} {{moved.e}} "
                             "{{new.f}}"));
}

namespace {

// Reads the document that reached its input when it runs.
class ReaderNode : public Node
{
public:
    explicit ReaderNode(Token token) : Node(token)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 1);
    }
    NodeType nodeType() const override { return NodeType::Script; }
    NodeResult execute(Project &project, RunDelegate *) override
    {
        // Kept apart from received, since the node can run without a document having reached it,
        // as it does in the headless run.
        ran = true;
        received = project.firstIncomingPayload<DocumentPayload>(*ports().first());
        return {};
    }

    bool ran = false;
    std::shared_ptr<const DocumentPayload> received;
};

// Plays the shell: answers the session window with a recorded page from another thread, as the
// window's report reaches the paused runner.
class AnsweringDelegate : public RecordingDelegate
{
public:
    // Only starts the thread and returns. The call comes from within the node's execute(), which
    // has yet to report Deferred, so the answer is not given from here.
    void openSessionWindow(bool, const std::shared_ptr<Node> &node, Project &project,
                           const UlvoRequest &, const QString &,
                           const UlvoCtx::ManifestEntry *) override
    {
        auto browser = std::static_pointer_cast<BrowserNode>(node);
        // The thread holds its own pointer to the node but only a reference to the project, so the
        // project has to live until the thread is joined.
        answer = std::thread([this, browser, &project] {
            BrowserResponse page;
            page.type = BrowserResponseType::body;
            page.location = QUrl(QStringLiteral("https://127.0.0.1/done"));
            page.body = QStringLiteral("<p>hello</p>");
            runner.lock()->resume(browser, browser->deferredResult(page, project));
        });
    }

    // Set after construction, since the runner is built with the delegate, and before run(), since
    // the thread locks it without a check.
    std::weak_ptr<ProjectRunner> runner;
    // Has to be joined before the delegate goes away: destroying a joinable std::thread ends the
    // program.
    std::thread answer;
};

} // namespace

TEST(BrowserNodeTest, ARunWaitsForTheSessionAndAHeadlessRunGoesOnWithoutIt)
{
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "with a session");
        auto project = std::make_shared<Project>();
        auto browser = addNode<BrowserNode>(*project);
        auto feed = feedInto(*project, browser->ports().at(0));
        // The runner executes the feed as well, so the request is handed over for that run instead
        // of being posted beforehand.
        feed->runPayloads = {std::make_shared<RequestPayload>(
            std::make_shared<UlvoRequest>(QUrl(QStringLiteral("https://127.0.0.1/login")),
                                          QvHttpMethod::Get, nullptr, QList<Header>{}))};
        auto reader = addNode<ReaderNode>(*project);
        // Port 6 is the payload output, which carries the page's body.
        link(*project, browser->ports().at(6), reader->ports().first());

        auto delegate = std::make_shared<AnsweringDelegate>();
        // An empty weak pointer stands for a run without a shell. The node then stops with its
        // missing-delegate warning, and the run as a whole still has to succeed.
        auto runner = std::make_shared<ProjectRunner>(
            project,
            headless ? std::weak_ptr<RunDelegate>() : std::weak_ptr<RunDelegate>(delegate));
        delegate->runner = runner;
        ASSERT_TRUE(runner->run().ok());
        // A headless run starts no thread, and join() on a thread that was never started throws.
        if (delegate->answer.joinable())
            delegate->answer.join();

        EXPECT_TRUE(reader->ran) << "the run goes on after the Browser node";
        if (headless) {
            EXPECT_FALSE(reader->received);
            EXPECT_TRUE(project->messages(*browser, PortDirection::output).isEmpty());
        } else {
            ASSERT_TRUE(reader->received);
            EXPECT_EQ(reader->received->data().body, QStringLiteral("<p>hello</p>"));
            EXPECT_EQ(reader->received->data().language, DocumentLang::HTML);
            EXPECT_TRUE(delegate->issues.isEmpty()) << delegate->issues.join('\n').toStdString();
            // Each node is listed once, so resuming the run does not report the Browser node a
            // second time.
            EXPECT_EQ(delegate->ran, (QStringList{feed->id(), browser->id(), reader->id()}));
        }
    }
}
