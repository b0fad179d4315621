/*
 * Runs a client node in a small project against a local HTTP server and checks what it posts to
 * the message bus and what it reports to the run's delegate. The fixture links a request source to
 * the client; a test sets the source's request, may change the client's options, runs the project
 * and reads the outputs by port type. Recorder collects status lines and issues, and its hooks let
 * tests stop a run at a chosen moment.
 */
#include "TransferTestSupport.h"

#include "graph/NodeFactory.h"
#include "graph/ProjectRunner.h"
#include "graph/QvCurlError.h"
#include "graph/RunDelegate.h"
#include "records/ClientOptions.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/MediaPayload.h"
#include "tests/core/TestSecureValueCipher.h"
#include "tests/support/TestHttpServer.h"
#include "transfer/ClientNode.h"
#include "transfer/UlvoRequestTransfer.h"

#include <functional>
#include <mutex>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Keeps what the runner reports so that a test can look at it afterwards, or during the run while
// holding the mutex.
class Recorder : public RunDelegate
{
public:
    void showStatus(const AttributedText &status) override
    {
        std::lock_guard lock(mutex);
        statuses.append(status.text());
    }
    void nodeWillRun(const std::shared_ptr<Node> &node, Project &) override
    {
        if (willRun)
            willRun(node);
    }
    void nodeDidRun(const std::shared_ptr<Node> &node, Project &, const NodeResult &) override
    {
        if (didRun)
            didRun(node);
    }
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &,
                    const std::optional<IssueDetails> &details) override
    {
        std::lock_guard lock(mutex);
        // Absent details are stored as an empty set, so tests can look up a key without checking
        // for them first.
        issues.append({message, level, details.value_or(IssueDetails())});
    }

    struct Issue
    {
        QString message;
        ErrorLevel level;
        IssueDetails details;
    };
    // Called on the runner's thread.
    std::function<void(const std::shared_ptr<Node> &)> willRun;
    // Called without the mutex held, like willRun, so both hooks are to be set or cleared only
    // while no run is going on.
    std::function<void(const std::shared_ptr<Node> &)> didRun;
    // Guards statuses and issues, which the runner's thread appends to.
    std::mutex mutex;
    QStringList statuses;
    QList<Issue> issues;
};

// Request source -> Client, in a headless project.
class ClientNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests use the server
        // and the client without checking them again.
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        ClientNode::registerKind();
        client = std::dynamic_pointer_cast<ClientNode>(NodeFactory::makeNode(NodeType::Client));
        ASSERT_TRUE(client);
        project->insert(source);
        project->insert(client);
        // Relies on the first port of the source being the one that gives the request and the
        // first port of the client being the one that takes it.
        project->appendLink(Link::make(source->ports().first(), client->ports().first()).value());
    }

    void run()
    {
        // Every call makes a new runner and comes back when the run is over, which is why callers
        // read the recorder afterwards without its mutex.
        auto runner = std::make_shared<ProjectRunner>(project, recorder);
        ASSERT_TRUE(runner->run());
    }

    // Gives the first message on the client's first output port of this type. Null means that
    // there is no such port or that nothing was posted on it.
    std::shared_ptr<const PayloadType> output(PortType type) const
    {
        for (const auto &port : client->ports()) {
            if (port->portType() == type && port->direction() == PortDirection::output) {
                const auto message = project->messageBus().firstMessage(*port);
                return message ? message->payload : nullptr;
            }
        }
        return nullptr;
    }

    QMap<QString, QString> rows(PortType type) const
    {
        const auto collection = std::dynamic_pointer_cast<const CollectionPayload>(output(type));
        // Not an ASSERT, which would need a function returning void. A missing collection is
        // recorded as a failure and the caller goes on with an empty map.
        EXPECT_TRUE(collection) << int(type);
        QMap<QString, QString> map;
        if (collection) {
            for (const auto &element : collection->data().elements)
                map.insert(element->key(), element->value());
        }
        return map;
    }

    // Declared first, so the folders are in place before the server, the project and the nodes are
    // made, and go away after them.
    PrivateFolders folders;
    TestHttpServer server;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<RequestSourceNode> source = Node::make<RequestSourceNode>();
    std::shared_ptr<ClientNode> client;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST_F(ClientNodeTest, PostsEveryOutputOfAResponse)
{
    // Decoded once, the target is "/set-cookie?c=sid=abc==; Path=/&c=lang=fr", so the second
    // response sets two cookies. The cookie parameter makes the redirect itself set a third one,
    // hop=1.
    source->request =
        makeRequest(server.url(QStringLiteral("/redirect?to=%2Fset-cookie%3Fc%3Dsid%3Dabc%3D%3D%3B%"
                                              "20Path%3D%2F%26c%3Dlang%3Dfr&cookie=hop%3D1")));
    run();
    EXPECT_TRUE(recorder->issues.isEmpty());
    // One status line for the whole run, although the redirect leads to a second request.
    ASSERT_EQ(recorder->statuses.size(), 1);
    EXPECT_TRUE(recorder->statuses.first().startsWith(QStringLiteral("GET http://127.0.0.1:")));

    const QMap<QString, QString> status = rows(PortType::ResponseInfo);
    EXPECT_EQ(status.value(QStringLiteral("status-code")), QStringLiteral("200"));
    EXPECT_EQ(status.value(QStringLiteral("content-type")), QStringLiteral("text/plain"));
    // The seven bytes are the body "cookies" that is read from the media below.
    EXPECT_EQ(status.value(QStringLiteral("bytes-total")), QStringLiteral("7"));
    EXPECT_TRUE(
        status.value(QStringLiteral("location-final")).contains(QStringLiteral("/set-cookie?")));
    EXPECT_TRUE(status.contains(QStringLiteral("redirects")));
    EXPECT_FALSE(status.contains(QStringLiteral("curl-command")));

    EXPECT_EQ(rows(PortType::Headers).value(QStringLiteral("Content-Length")), QStringLiteral("7"));
    const QMap<QString, QString> query = rows(PortType::Parameters);
    // The final address has c twice and the later one wins. Its value keeps the inner equals sign,
    // because the pair is split at the first.
    EXPECT_EQ(query.value(QStringLiteral("c")), QStringLiteral("lang=fr"));
    const QMap<QString, QString> cookies = rows(PortType::Cookies);
    // This cookie came with the redirect, so cookies are gathered over all responses and not just
    // the last.
    EXPECT_EQ(cookies.value(QStringLiteral("hop")), QStringLiteral("1"));
    EXPECT_EQ(cookies.value(QStringLiteral("sid")), QStringLiteral("abc=="));
    EXPECT_EQ(cookies.value(QStringLiteral("lang")), QStringLiteral("fr"));

    const auto media = std::dynamic_pointer_cast<const MediaPayload>(output(PortType::Payload));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->text(), QStringLiteral("cookies"));
    const auto log = std::dynamic_pointer_cast<const DocumentPayload>(output(PortType::Log));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->data().language, DocumentLang::HTTP);
    // The log has the command line even though the status rows left it out above.
    EXPECT_TRUE(log->data().body.contains(QStringLiteral("Equivalent Curl Command:\ncurl ")));
}

// The toolbar shows the status line, so a password in the address never reaches it.
TEST_F(ClientNodeTest, StatusMasksThePasswordOfTheAddress)
{
    QUrl url = server.url(QStringLiteral("/echo"));
    url.setUserName(QStringLiteral("bob"));
    url.setPassword(QStringLiteral("hunter2"));
    source->request = makeRequest(url);
    run();
    ASSERT_EQ(recorder->statuses.size(), 1);
    EXPECT_FALSE(recorder->statuses.first().contains(QStringLiteral("hunter2")))
        << recorder->statuses.first().toStdString();
    // The name and its colon must still be there, which shows that only the password is hidden and
    // not the whole user part.
    EXPECT_TRUE(recorder->statuses.first().contains(QStringLiteral("bob:")));
}

TEST_F(ClientNodeTest, StatusShowsTheCommandLineOnlyWhenAsked)
{
    source->request = makeRequest(server.url(QStringLiteral("/echo")));
    // Set before the run, as are the options in the other tests, because the client reads them
    // when it is run.
    client->clientOptions()->optionHolder()->setString(QStringLiteral("1"),
                                                       ClientOptions::showCurlCommandInStatus);
    run();
    EXPECT_TRUE(
        rows(PortType::ResponseInfo).value(QStringLiteral("curl-command")).startsWith("curl "));
}

TEST_F(ClientNodeTest, UsesItsOwnClientOptions)
{
    source->request = makeRequest(server.url(QStringLiteral("/redirect?to=/echo")));
    client->clientOptions()->optionHolder()->setBool(false, ClientOptions::followRedirects);
    run();
    // With redirects switched off, the 302 is itself the final response and no error.
    EXPECT_EQ(rows(PortType::ResponseInfo).value(QStringLiteral("status-code")),
              QStringLiteral("302"));
    // The request ends up with the client's own option holder, not with a separate set of equal
    // values.
    EXPECT_EQ(source->request->properties(), client->clientOptions()->optionHolder());
}

// Two runs share this test. The bus is cleared between them because output() takes the first
// message on a port, which could otherwise be one from the earlier run.
TEST_F(ClientNodeTest, ResponseWithoutContentTypePostsNoPayload)
{
    source->request = makeRequest(server.url(QStringLiteral("/status?code=204")));
    run();
    // A 204 has neither body nor type, yet the run succeeded, so the status rows and the log are
    // still posted.
    EXPECT_TRUE(output(PortType::ResponseInfo));
    EXPECT_TRUE(output(PortType::Log));
    EXPECT_FALSE(output(PortType::Payload));

    // With a type, even an empty body is media.
    project->messageBus().clear();
    source->request = makeRequest(server.url(QStringLiteral("/status?code=204&type=text/plain")));
    run();
    const auto media = std::dynamic_pointer_cast<const MediaPayload>(output(PortType::Payload));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->data()->totalBytes(), 0.0);
}

TEST_F(ClientNodeTest, NothingToSendIsNoError)
{
    // The source's request is left unset. The run itself still has to succeed, as run() asserts,
    // while the client stays silent.
    run();
    EXPECT_TRUE(recorder->issues.isEmpty());
    EXPECT_TRUE(recorder->statuses.isEmpty());
    EXPECT_TRUE(project->messages(*client, PortDirection::output).isEmpty());
}

TEST_F(ClientNodeTest, FailedTransferIsReportedWithWhereItWentAndPostsNothing)
{
    // With one redirect allowed, n=3 leads to n=2 and the next redirect is one too many. The
    // details therefore name n=2 and the status 302, and the method is still DELETE.
    source->request = makeRequest(server.url(QStringLiteral("/chain?n=3")), QvHttpMethod::Delete);
    client->clientOptions()->optionHolder()->setInt(1, ClientOptions::maxRedirects);
    run();
    ASSERT_EQ(recorder->issues.size(), 1);
    const Recorder::Issue issue = recorder->issues.first();
    EXPECT_EQ(issue.level, ErrorLevel::Error);
    EXPECT_FALSE(issue.message.isEmpty());
    EXPECT_EQ(issue.details.value(QStringLiteral("method")), QStringLiteral("DELETE"));
    EXPECT_EQ(issue.details.value(QStringLiteral("status-code")), QStringLiteral("302"));
    EXPECT_TRUE(
        issue.details.value(QStringLiteral("location")).contains(QStringLiteral("/chain?n=2")));
    // Nothing is posted for a failed transfer, not even the status rows or the log.
    EXPECT_TRUE(project->messages(*client, PortDirection::output).isEmpty());
}

TEST_F(ClientNodeTest, ConnectionFailureNamesTheHostAndPort)
{
    // The port belonged to a server that is destroyed at the end of the block, so connecting to it
    // afterwards should be refused.
    int closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    source->request = makeRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
    run();
    ASSERT_EQ(recorder->issues.size(), 1);
    EXPECT_EQ(recorder->issues.first().message,
              QStringLiteral("Couldn't connect to server (host 127.0.0.1:%1)").arg(closedPort));
}

TEST_F(ClientNodeTest, StopDuringTheTransferIsReportedAsStopped)
{
    // Many small pieces with a pause between them keep the transfer going long enough for the stop
    // to arrive in the middle.
    source->request =
        makeRequest(server.url(QStringLiteral("/slow?pieces=500&size=100&interval=0.02")));
    auto runner = std::make_shared<ProjectRunner>(project, recorder);
    // start() returns while the run goes on in its own thread, so this thread is free to call
    // stop().
    ASSERT_TRUE(runner->start());
    // The runner's thread is in the transfer once the status line is out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The lock ends with the inner block, before the sleep. Holding it longer would keep
            // the runner from adding the status line that is waited for.
            std::lock_guard lock(recorder->mutex);
            if (!recorder->statuses.isEmpty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    runner->stop();
    // The issues are read below without the mutex, so the runner has to be finished first.
    runner->wait();
    ASSERT_EQ(recorder->issues.size(), 1);
    EXPECT_EQ(recorder->issues.first().message, QStringLiteral("Stopped by user"));
    // Being stopped by the user is reported as information, not as a failure of the request.
    EXPECT_EQ(recorder->issues.first().level, ErrorLevel::Info);
    EXPECT_TRUE(project->messages(*client, PortDirection::output).isEmpty());
}

TEST_F(ClientNodeTest, StopBeforeTheTransferStartsIsKept)
{
    source->request = makeRequest(server.url(QStringLiteral("/echo")));
    auto runner = std::make_shared<ProjectRunner>(project, recorder);
    // The runner has taken the node on, its transfer has not begun.
    recorder->willRun = [&](const std::shared_ptr<Node> &node) {
        // The hook is called for other nodes of the project too, so it picks out the client.
        if (node == client)
            runner->stop();
    };
    // A stopped run still returns true; what happened shows in the single issue.
    ASSERT_TRUE(runner->run());
    ASSERT_EQ(recorder->issues.size(), 1);
    EXPECT_EQ(recorder->issues.first().message, QStringLiteral("Stopped by user"));
    EXPECT_TRUE(project->messages(*client, PortDirection::output).isEmpty());
}

TEST_F(ClientNodeTest, StopAfterTheTransferEndedLeavesTheNextRunAlone)
{
    // Both runs use the same client and project, so a stop request left behind in the client would
    // end the second one.
    source->request = makeRequest(server.url(QStringLiteral("/echo")));
    auto stopped = std::make_shared<ProjectRunner>(project, recorder);
    // The transfer is over and the runner has not yet moved on: the Stop ends this run only.
    recorder->didRun = [&](const std::shared_ptr<Node> &node) {
        if (node == client)
            stopped->stop();
    };
    ASSERT_TRUE(stopped->run());
    // The client had finished its work, so the late stop is not reported as an issue.
    EXPECT_TRUE(recorder->issues.isEmpty());
    // The hook refers to the first runner and must not act during the next run.
    recorder->didRun = nullptr;

    run();
    EXPECT_TRUE(recorder->issues.isEmpty()) << recorder->issues.value(0).message.toStdString();
    EXPECT_TRUE(output(PortType::Payload));
}

TEST_F(ClientNodeTest, ClientOptionsSurviveTheDocumentWithThePassphraseSealed)
{
    // The cipher is installed for the whole process, so the last line of the test takes it out
    // again.
    SecureValueCipher::install(std::make_shared<TestSecureValueCipher>());
    auto options = client->clientOptions();
    options->optionHolder()->setString(QStringLiteral("pass"),
                                       ClientOptions::clientCertificatePassphrase);
    options->optionHolder()->setInt(3, ClientOptions::maxRedirects);
    const auto stored =
        client->property<RunnerNodeProperty>(RunnerNodeProperty::key)->encodedValue();
    ASSERT_TRUE(stored);
    // Option values are stored in base64, so an unsealed "pass" would appear in the text as
    // cGFzcw==.
    EXPECT_FALSE(stored->contains(QString::fromLatin1(QByteArray("pass").toBase64())));

    // A new node starts with its own defaults, so what is found in it below comes from the stored
    // text. The redirect limit of 3 differs from the default of 10 for the same reason.
    auto restored = Node::make<ClientNode>();
    restored->property<RunnerNodeProperty>(RunnerNodeProperty::key)->setEncodedValue(*stored);
    const auto holder = restored->clientOptions()->optionHolder();
    EXPECT_EQ(holder->stringValue(ClientOptions::clientCertificatePassphrase),
              QStringLiteral("pass"));
    EXPECT_TRUE(holder->isSecure(ClientOptions::clientCertificatePassphrase));
    EXPECT_EQ(holder->intValue(ClientOptions::maxRedirects), 3);
    SecureValueCipher::install(nullptr);
}
