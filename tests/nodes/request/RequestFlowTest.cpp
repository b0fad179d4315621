/*
 * Builds small node graphs, runs them once through ProjectRunner and checks what a real HTTP
 * server received or answered. A test adds nodes to a Flow, links their ports, calls run(), and
 * only then reads results, which are taken from the messages left on the project's bus. Two tests
 * use an echo route that returns the request as JSON, so method, query, headers and body can be
 * compared as sent. The third performs a digest login against a separate Python process.
 */
#include "graph/ProjectRunner.h"
#include "nodes/request/AuthNode.h"
#include "nodes/request/FormNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/SignNode.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FormPayload.h"
#include "tests/nodes/request/RequestTestSupport.h"
#include "tests/support/StopProcess.h"
#include "tests/support/TestHttpServer.h"
#include "transfer/ClientNode.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

// Whole projects run headless against servers on 127.0.0.1: what the request nodes compose is
// what the Client node sends.

namespace {

// Holds one project and the issues its run reports. The readers rows(), status() and echo() are of
// use only after run(), since they look at posted messages and give empty results when there are
// none.
struct Flow
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<IssueRecorder> issues = std::make_shared<IssueRecorder>();

    template <typename Kind> std::shared_ptr<Kind> add(QPointF origin = {})
    {
        auto node = addNode<Kind>(*project);
        node->setCanvasOrigin(origin);
        return node;
    }
    // Both ports are looked up by type, output side on `from` and input side on `to`. One output
    // may be linked more than once, as the digest test does to feed a client and an Auth node.
    void connect(const std::shared_ptr<Node> &from, PortType fromType,
                 const std::shared_ptr<Node> &to, PortType toType)
    {
        link(*project, portOf(*from, fromType, PortDirection::output),
             portOf(*to, toType, PortDirection::input));
    }
    // Any recorded issue fails the test, even when the runner itself ends well. The ASSERT leaves
    // only this function, so after a failed run the calling test still goes on to its own checks.
    void run()
    {
        auto runner = std::make_shared<ProjectRunner>(project, issues);
        ASSERT_TRUE(runner->run().ok());
        for (const auto &issue : issues->issues)
            ADD_FAILURE() << "issue: " << issue.message.toStdString();
    }
    // The first collection posted on a Client node's output of `type`, as name/value pairs.
    QList<std::pair<QString, QString>> rows(const std::shared_ptr<ClientNode> &client,
                                            PortType type) const
    {
        QList<std::pair<QString, QString>> pairs;
        const auto payload =
            posted<CollectionPayload>(*project, *portOf(*client, type, PortDirection::output));
        if (payload) {
            for (const auto &row : payload->data().elements)
                pairs.append({row->key(), row->value()});
        }
        return pairs;
    }
    // Searches for a key containing "status" in any letter case, so the exact label of the row
    // doesn't matter. The first match wins; without one the result is an empty string, which
    // equals no expected code.
    QString status(const std::shared_ptr<ClientNode> &client) const
    {
        for (const auto &[key, value] : rows(client, PortType::ResponseInfo)) {
            if (key.contains(QLatin1String("status"), Qt::CaseInsensitive))
                return value;
        }
        return {};
    }
    // What the echo route saw, parsed from the Client node's body.
    QJsonObject echo(const std::shared_ptr<ClientNode> &client) const
    {
        // A body that isn't a JSON object also ends up as an empty object, so later lookups yield
        // empty strings and the comparisons fail instead of crashing.
        const auto message = project->messageBus().firstMessage(
            *portOf(*client, PortType::Payload, PortDirection::output));
        return message ? QJsonDocument::fromJson(message->payload->text().toUtf8()).object()
                       : QJsonObject();
    }
};

// The wrapper is a local copy and has to be written back with setValue. FullyEncoded keeps percent
// escapes in the text the node stores. The node starts at the canvas origin; tests with two
// requests move the second.
std::shared_ptr<RequestNode> requestTo(Flow &flow, const QUrl &url,
                                       QvHttpMethod method = QvHttpMethod::Get)
{
    auto request = flow.add<RequestNode>({0, 0});
    auto wrapper = request->requestProperty()->value();
    wrapper.url = url.toString(QUrl::FullyEncoded);
    wrapper.method = method;
    request->requestProperty()->setValue(wrapper);
    return request;
}

// The echo lists headers as [name, value] arrays. Names compare without regard to case, as in
// HTTP, and the first match counts. The "<absent>" result keeps a missing header apart from one
// sent with an empty value.
QString echoedHeader(const QJsonObject &echo, const QString &name)
{
    for (const auto &pair : echo.value("headers").toArray()) {
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return QStringLiteral("<absent>");
}

} // namespace

// One source feeds both inputs of the Request node: the collection becomes the query and the JSON
// document the body.
TEST(RequestFlowTest, RequestThroughClient)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    Flow flow;
    auto values = flow.add<SourceNode>({0, -100});
    values->add(PortMessageType::Collection, collectionPayload({{"q", "a b"}}));
    values->add(PortMessageType::Document,
                std::make_shared<DocumentPayload>(Document(
                    DocumentLang::JSON, QStringLiteral("{\"k\": 1}"), StringEncoding::utf8)));
    auto request = requestTo(flow, server.url("/echo"), QvHttpMethod::Put);
    auto client = flow.add<ClientNode>({200, 0});
    flow.connect(values, PortType::Collection, request, PortType::Parameters);
    flow.connect(values, PortType::Document, request, PortType::Body);
    flow.connect(request, PortType::Request, client, PortType::Request);
    flow.run();

    const QJsonObject echo = flow.echo(client);
    EXPECT_EQ(echo.value("method").toString(), "PUT");
    EXPECT_EQ(echo.value("path").toString(), "/echo");
    // The blank in "a b" must travel as %20, not as a plus sign.
    EXPECT_EQ(echo.value("query").toString(), "q=a%20b");
    // No header is linked, so this value can only have been inferred from the language and
    // encoding of the body document.
    EXPECT_EQ(echoedHeader(echo, "Content-Type"), "application/json; charset=utf-8");
    // The body is echoed in Base64, which lets the comparison work on the exact bytes.
    EXPECT_EQ(QByteArray::fromBase64(echo.value("body_base64").toString().toLatin1()),
              "{\"k\": 1}");
}

// Two chains without a link between them share one flow and one run, each ending in its own Client
// node.
TEST(RequestFlowTest, SignedAndAuthorizedRequests)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    Flow flow;
    // Request -> Sign -> Client with a multipart form: the AWS payload hash must be of the bytes
    // the server receives, boundary included.
    auto values = flow.add<SourceNode>({0, -100});
    values->add(PortMessageType::Collection, collectionPayload({{"field", "value"}}));
    auto form = flow.add<FormNode>({0, -50});
    form->formProperty()->setValue({FormType::Multipart});
    flow.connect(values, PortType::Collection, form, PortType::Values);
    auto signedRequest = requestTo(flow, server.url("/echo"), QvHttpMethod::Post);
    flow.connect(form, PortType::Form, signedRequest, PortType::Body);
    auto sign = flow.add<SignNode>({100, 0});
    auto wrapper = sign->signerProperty()->value();
    wrapper.selectedSigner = SignerType::AWS;
    sign->signerProperty()->setValue(wrapper);
    auto signedClient = flow.add<ClientNode>({200, 0});
    flow.connect(signedRequest, PortType::Request, sign, PortType::Request);
    flow.connect(sign, PortType::Request, signedClient, PortType::Request);

    // Auth -> Request -> Client: the Authorization row becomes a header, secure all the way.
    auto auth = flow.add<AuthNode>({0, 200});
    // The options are written through the holder pointer with no setValue after it, so they reach
    // the node only because the holder is shared. No scheme is selected here; the Basic header
    // expected below therefore also depends on Basic being the default.
    auth->authProperty()->value().optionHolder->setString("Aladdin", "auth.options.basic.username");
    auth->authProperty()->value().optionHolder->setString("open sesame",
                                                          "auth.options.basic.password");
    auto authorizedRequest = requestTo(flow, server.url("/echo"));
    authorizedRequest->setCanvasOrigin({0, 300});
    flow.connect(auth, PortType::Headers, authorizedRequest, PortType::Headers);
    auto authorizedClient = flow.add<ClientNode>({0, 400});
    flow.connect(authorizedRequest, PortType::Request, authorizedClient, PortType::Request);
    flow.run();

    const QJsonObject echo = flow.echo(signedClient);
    const QByteArray body = QByteArray::fromBase64(echo.value("body_base64").toString().toLatin1());
    // Guards the hash check that follows: two empty bodies would have matching hashes too.
    EXPECT_TRUE(body.contains("value"));
    EXPECT_EQ(echoedHeader(echo, "x-amz-content-sha256"),
              QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    // Only the prefix is fixed, because the rest of an AWS signature depends on the time of
    // signing.
    EXPECT_TRUE(echoedHeader(echo, "Authorization").startsWith("AWS4-HMAC-SHA256 "));

    // The part after "Basic " is the Base64 form of username, colon and password.
    EXPECT_EQ(echoedHeader(flow.echo(authorizedClient), "Authorization"),
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    const auto log = flow.project->messageBus().firstMessage(
        *portOf(*authorizedClient, PortType::Log, PortDirection::output));
    // Without a log message the check for the credential's absence would have nothing to examine.
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->payload->text().contains("QWxhZGRpbjpvcGVuIHNlc2FtZQ=="))
        << "the credential stays out of the log and its command line";
}

// Runs the full challenge and response. The first request goes out without credentials and is
// refused; the Auth node takes that same request and the response headers holding the challenge,
// and computes the Authorization header; the second request carries it to the same URL. The links
// make the second half wait for the first response.
TEST(RequestFlowTest, LiveDigestRound)
{
    QProcess httpbin;
    httpbin.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ULVO_DIGEST_SERVER)});
    // The port line may come in pieces.
    while (!httpbin.canReadLine())
        ASSERT_TRUE(httpbin.waitForReadyRead(30000))
            << httpbin.readAllStandardError().toStdString();
    // The line reads like "PORT 8123"; trimming removes its newline and mid(5) leaves "8123" for
    // the URL.
    const QByteArray first = httpbin.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("PORT ")) << first.toStdString();
    // httpbin checks the digest against the decoded path, so the password holds no escapes.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/digest-auth/auth/Mufasa/CircleOfLife/MD5")
                       .arg(QString::fromLatin1(first.mid(5))));

    Flow flow;
    auto firstRequest = requestTo(flow, url);
    auto firstClient = flow.add<ClientNode>({100, 0});
    auto auth = flow.add<AuthNode>({200, 0});
    auto authWrapper = auth->authProperty()->value();
    authWrapper.selectedScheme = AuthType::Digest;
    // Selecting the scheme needs setValue because authWrapper is a copy. The username and password
    // set afterwards need none, as the copy points to the same option holder.
    auth->authProperty()->setValue(authWrapper);
    authWrapper.optionHolder->setString("Mufasa", "auth.options.digest.username");
    authWrapper.optionHolder->setString("CircleOfLife", "auth.options.digest.password");
    auto secondRequest = requestTo(flow, url);
    secondRequest->setCanvasOrigin({300, 0});
    auto secondClient = flow.add<ClientNode>({400, 0});
    flow.connect(firstRequest, PortType::Request, firstClient, PortType::Request);
    flow.connect(firstRequest, PortType::Request, auth, PortType::Request);
    flow.connect(firstClient, PortType::Headers, auth, PortType::Headers);
    flow.connect(auth, PortType::Headers, secondRequest, PortType::Headers);
    flow.connect(secondRequest, PortType::Request, secondClient, PortType::Request);
    flow.run();
    // The answers are already on the message bus, so the server can stop before they are checked,
    // and a failed expectation doesn't leave it running.
    stopProcess(&httpbin);

    // A 401 is a normal answer here: had the client reported it as an issue, run() would have
    // failed the test.
    EXPECT_EQ(flow.status(firstClient), "401");
    EXPECT_EQ(flow.status(secondClient), "200");
}
