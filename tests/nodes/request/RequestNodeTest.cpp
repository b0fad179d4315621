/*
 * Tests the Request node without a network: how it composes a URL, query, headers, body and
 * method, which inputs it refuses, and how its settings survive storage. The fixture gives a test
 * a project with a source node and a Request node; a test links the ports it needs, sets the URL
 * and executes the nodes by hand. The source has to run first, because the Request node reads its
 * inputs from messages already posted. Results come from the bus, from the returned NodeResult or
 * from the NodeError thrown.
 */
#include "nodes/request/RequestNode.h"
#include "documents/ProjectFileEntry.h"
#include "graph/ManifestContextHolder.h"
#include "graph/NodeFactory.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/RequestUrl.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "records/RequestPayload.h"
#include "tests/core/TestSecureValueCipher.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const QString kDefaultScheme = QStringLiteral("global.options.network.defaultURLScheme");

// Source and Request node start unlinked, so a test that needs no inputs can execute the Request
// node alone. The helpers below work on this one pair.
class RequestNodeTest : public ::testing::Test
{
protected:
    RequestNodeTest()
    {
        project = std::make_shared<Project>();
        source = addNode<SourceNode>(*project);
        node = addNode<RequestNode>(*project);
    }
    // GlobalSettings is shared by the whole process, so the scheme option is cleared after each
    // test; otherwise a default of https would leak into tests that expect http.
    ~RequestNodeTest() override
    {
        GlobalSettings::shared().options()->setString({}, kDefaultScheme);
    }

    // Replaces the flags along with the URL. By default only variable substitution is on, so a
    // test that depends on other flags must pass them.
    void setUrl(const QString &url, QList<OptionFlag> flags = {OptionFlag::variable})
    {
        auto wrapper = node->requestProperty()->value();
        wrapper.url = url;
        wrapper.fieldFlags = flags;
        node->requestProperty()->setValue(wrapper);
    }
    // Returns the holder the node itself uses: a change made through this pointer takes effect
    // without another setValue.
    std::shared_ptr<OptionHolder> options() const
    {
        return node->requestProperty()->value().options;
    }
    std::shared_ptr<Port> input(PortType type) const
    {
        return portOf(*node, type, PortDirection::input);
    }
    // Runs the source and the Request node; the request posted, or null.
    std::shared_ptr<UlvoRequest> run()
    {
        // Posting the inputs comes first, or the Request node would find its linked ports empty.
        // Messages stay on the bus afterwards, so a test that calls run() twice clears it in
        // between to avoid reading the earlier request.
        source->execute(*project, nullptr);
        node->execute(*project, nullptr);
        const auto payload = posted<RequestPayload>(
            *project, *portOf(*node, PortType::Request, PortDirection::output));
        return payload ? payload->data() : nullptr;
    }
    // Calls the URL builder directly, without executing the node, and turns its two kinds of error
    // into the markers "<empty>" and "<invalid>". A table of cases can then compare plain strings.
    // Success gives the encoded form, which is pure ASCII.
    QString composedUrl(const QString &text, QList<OptionFlag> flags = {OptionFlag::variable})
    {
        setUrl(text, flags);
        const auto url = node->buildRequestURL(
            *project, ManifestContextHolder::makeContext(*node, *project, nullptr));
        if (!url)
            return url.error() == RequestNodeURLError::URLEmpty ? "<empty>" : "<invalid>";
        return QString::fromLatin1(url.value().toEncoded());
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<SourceNode> source;
    std::shared_ptr<RequestNode> node;
};

} // namespace

TEST_F(RequestNodeTest, ComposesTheUrlText)
{
    setEnv(*project, {{"host", "example.org"}, {"empty", ""}, {"path", "a b"}});
    struct Case
    {
        const char *name;
        QString text;
        QString expected;
        QList<OptionFlag> flags = {OptionFlag::variable, OptionFlag::autoPair};
    };
    // A percent sign survives only before two hex digits. In "%20x%/%4" the first escape is kept,
    // while "%/" and the cut-off "%4" have their percent sign encoded, giving "%20x%25/%254".
    // Emptiness is judged after substitution, so {{env.empty}} counts as no URL. Port 99999 is
    // above the limit of 65535.
    const Case cases[] = {
        {"trimmed, blank encoded", "  example.com/a b\n", "http://example.com/a%20b"},
        {"scheme in capitals gets none added", "HTTP://example.com/x", "http://example.com/x"},
        {"websocket scheme kept", "ws://example.com/socket", "ws://example.com/socket"},
        {"escape kept, lone percent encoded", "http://h/%20x%/%4", "http://h/%20x%25/%254"},
        {"non-ASCII as UTF-8", "http://h/caf\u00e9", "http://h/caf%C3%A9"},
        {"fragment separator kept", "http://h/p#top", "http://h/p#top"},
        {"IPv6 host", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"unresolved token encoded", "http://h/{{missing.x}}", "http://h/%7B%7Bmissing.x%7D%7D"},
        {"tokens resolved", "{{env.host}}/{{env.path}}", "http://example.org/a%20b"},
        {"no substitution without the variable flag",
         "http://h/{{env.host}}",
         "http://h/%7B%7Benv.host%7D%7D",
         {OptionFlag::autoPair}},
        {"blank text", " \n\t", "<empty>"},
        {"token resolving to nothing", "{{env.empty}}", "<empty>"},
        {"no host", "http://", "<invalid>"},
        {"bad port", "http://h:99999/", "<invalid>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(composedUrl(c.text, c.flags), c.expected) << c.name;

    GlobalSettings::shared().options()->setString(QStringLiteral("1"), kDefaultScheme);
    EXPECT_EQ(composedUrl("example.com"), "https://example.com");
}

// An empty URL and an unusable one give different messages, but both stop the run.
TEST_F(RequestNodeTest, RunFailsWithoutUrlAndPostsNothing)
{
    setUrl("   ");
    try {
        node->execute(*project, nullptr);
        FAIL() << "no error";
    } catch (const NodeError &error) {
        EXPECT_EQ(error.message, "URL was not provided");
        EXPECT_EQ(error.level, ErrorLevel::Stop);
    }
    setUrl("http://");
    try {
        node->execute(*project, nullptr);
        FAIL() << "no error";
    } catch (const NodeError &error) {
        EXPECT_EQ(error.message, "Invalid URL \"http://\"");
        EXPECT_EQ(error.level, ErrorLevel::Stop);
    }
    // The source never ran, so any message here would have come from the Request node despite its
    // failure.
    EXPECT_TRUE(project->messageBus().messages().isEmpty());
}

// The message shows the URL in readable form, not percent-encoded, followed by the reason for each
// token that stayed unresolved.
TEST_F(RequestNodeTest, InvalidUrlShowsTheUrlAndTheVariablesThatNamedNothing)
{
    // The order of these rows matters: the secure flag below is set on the element at index 1,
    // which is "token".
    setEnv(*project, {{"baseUrl", "127.0.0.1:8080"}, {"token", "s3cret"}, {"host", "h"}});
    // Rows are shared: the configuration's "token" becomes secure.
    project->configurations().first()->variables().elements.at(1)->setFlags(
        {OptionFlag::enabled, OptionFlag::secure});
    // In the second case env.host becomes "h", while the password and the secure token each turn
    // into eight asterisks whatever their length. {{ env.port }} keeps its blanks in the URL but
    // is named without them, and x is reported once although it occurs twice. The first case adds
    // a hint because env.baseUrl would have resolved.
    const struct
    {
        const char *name;
        QString url;
        QString message;
    } cases[] = {
        {"configuration variable without env", "{{baseUrl}}/users",
         "Invalid URL \"http://{{baseUrl}}/users\": Could not find value for template variable "
         "baseUrl (the configuration's variable is {{env.baseUrl}})"},
        {"each unknown variable once; password and secure values masked",
         "http://me:pw@{{env.host}}:{{ env.port }}/{{x}}{{x}}?k={{env.token}}",
         "Invalid URL \"http://me:********@h:{{ env.port }}/{{x}}{{x}}?k=********\": Could not "
         "find value for template variable env.port; Could not find value for template "
         "variable x"},
        {"no variables to blame", "http://{{env.host}}:99999/", "Invalid URL \"http://h:99999/\""},
    };
    for (const auto &c : cases) {
        setUrl(c.url);
        try {
            node->execute(*project, nullptr);
            // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NodeError &error) {
            EXPECT_EQ(error.message, c.message) << c.name;
        }
    }
}

// Shows the merge rules with one key, b. The URL's own b=0 stays untouched. Within the first
// collection b occurs as 2 and then 3, and the result has the first position with the last value:
// b=3 before s. The second collection's b=later is dropped because an earlier collection already
// supplied b, while its new key c is added.
TEST_F(RequestNodeTest, QueryParametersFollowTheUrlsOwn)
{
    auto aliased = rows({{"k", "aliased"}});
    // The alias replaces the key in the query, so "k" must not appear in the result.
    aliased.elements[0]->setKeyAlias(QStringLiteral("alias"));
    auto first = rows({{"b", "2"}, {"s", "x y&z=+#%"}, {"b", "3"}});
    first.elements.append(aliased.elements);
    source->add(PortMessageType::Collection, std::make_shared<CollectionPayload>(first));
    source->add(PortMessageType::Collection, collectionPayload({{"b", "later"}, {"c", "4"}}));
    link(*project, source->output(PortMessageType::Collection), input(PortType::Parameters));
    setUrl("http://h/p?a=1&b=0#frag");

    const auto request = run();
    ASSERT_TRUE(request);
    // Characters with a meaning in a query are escaped inside the value: "x y&z=+#%" becomes
    // x%20y%26z%3D%2B%23%25. The parameters go in before the fragment, which stays last.
    EXPECT_EQ(request->url().toEncoded(),
              "http://h/p?a=1&b=0&b=3&s=x%20y%26z%3D%2B%23%25&alias=aliased&c=4#frag");
}

// A collection does arrive, but without rows; the URL must not gain a bare question mark.
TEST_F(RequestNodeTest, EmptyParametersLeaveTheUrlAlone)
{
    source->add(PortMessageType::Collection, std::make_shared<CollectionPayload>(QvCollection{}));
    link(*project, source->output(PortMessageType::Collection), input(PortType::Parameters));
    setUrl("http://h/p");
    EXPECT_EQ(run()->url().toEncoded(), "http://h/p");
}

// Headers from both collections are joined in the order posted, including the row with an empty
// name and value. The inferred Content-Type comes last and follows the JSON document, since the
// XML one is the second body message.
TEST_F(RequestNodeTest, HeadersAndInferredContentType)
{
    auto secret = rows({{"Authorization", "Basic abc="}});
    secret.elements[0]->setFlags({OptionFlag::secure});
    source->add(PortMessageType::Collection, collectionPayload({{"A", "1"}, {"", ""}}));
    source->add(PortMessageType::Collection, std::make_shared<CollectionPayload>(secret));
    source->add(PortMessageType::Document,
                std::make_shared<DocumentPayload>(
                    Document(DocumentLang::JSON, QStringLiteral("{}"), StringEncoding::utf8)));
    source->add(PortMessageType::Document, std::make_shared<DocumentPayload>(Document(
                                               DocumentLang::XML, "<a/>", StringEncoding::utf8)));
    link(*project, source->output(PortMessageType::Collection), input(PortType::Headers));
    link(*project, source->output(PortMessageType::Document), input(PortType::Body));
    setUrl("http://h/");

    auto request = run();
    ASSERT_TRUE(request);
    const QList<Header> expected = {{"A", "1"},
                                    {"", ""},
                                    {"Authorization", "Basic abc=", true},
                                    {"Content-Type", "application/json; charset=utf-8"}};
    EXPECT_EQ(request->headers(), expected);
    // The secure flag is checked on its own, so the test doesn't rely on the comparison of headers
    // covering it.
    EXPECT_TRUE(request->headers()[2].secure);
    EXPECT_FALSE(request->headers()[0].secure);
    // Only the first body message counts.
    EXPECT_EQ(request->body()->text(), "{}");

    options()->setString(QStringLiteral("0"), QStringLiteral("request.options.inferContentType"));
    // Removes the first run's messages; the source posts its payloads again. With inference off,
    // the three linked headers are all that remain.
    project->messageBus().clear();
    EXPECT_EQ(run()->headers().size(), 3);
}

// The name arrives with blanks around it and an empty value. It is trimmed and still counts as
// named, so the empty value is sent as given.
TEST_F(RequestNodeTest, ANamedContentTypeIsNeverInferredAgain)
{
    source->add(PortMessageType::Collection, collectionPayload({{" Content-Type ", ""}}));
    link(*project, source->output(PortMessageType::Collection), input(PortType::Headers));
    // The same collection also serves as the body, so there is content a type could be inferred
    // from.
    link(*project, source->output(PortMessageType::Collection), input(PortType::Body));
    setUrl("http://h/");
    EXPECT_EQ(run()->headers(), (QList<Header>{{"Content-Type", ""}}));
}

// Both the custom method and the default-headers switch are read from the options at execution.
// The method text may hold variables, so {{env.verb}} becomes REPORT, and "yes" isn't accepted as
// true for the switch.
TEST_F(RequestNodeTest, MethodOptionsAndResult)
{
    setEnv(*project, {{"verb", "REPORT"}});
    auto wrapper = node->requestProperty()->value();
    wrapper.url = "http://h/";
    wrapper.method = QvHttpMethod::Custom;
    node->requestProperty()->setValue(wrapper);
    options()->setString(QStringLiteral("{{env.verb}}"),
                         QStringLiteral("request.options.customMethod"));
    options()->setString(QStringLiteral("yes"),
                         QStringLiteral("request.options.sendDefaultHeaders"));

    // Executes the nodes by hand instead of through run(), because the returned NodeResult is
    // itself under test.
    source->execute(*project, nullptr);
    const NodeResult result = node->execute(*project, nullptr);
    EXPECT_EQ(result.status, TriggerStatus::Ok);
    EXPECT_FALSE(result.output);
    ASSERT_EQ(result.messages.size(), 1);
    const auto request =
        std::dynamic_pointer_cast<const RequestPayload>(result.messages[0].payload)->data();
    EXPECT_EQ(request->method(), QvHttpMethod::Custom);
    EXPECT_EQ(request->customMethod(), "REPORT");
    EXPECT_FALSE(request->sendDefaultHeaders());
    EXPECT_FALSE(request->body());

    // A method of blanks only counts as not set, so the optional stays empty instead of holding an
    // empty name.
    options()->setString(QStringLiteral("  "), QStringLiteral("request.options.customMethod"));
    project->messageBus().clear();
    EXPECT_FALSE(run()->customMethod().has_value());
}

// Only a token that opens with exactly "{{abc123." is rewritten. The second one has a blank after
// the braces and stays, and abc1234 is a longer id that merely begins the same way.
TEST_F(RequestNodeTest, RemapRewritesNodeReferencesInTheUrl)
{
    setUrl("http://h/{{abc123.Collection.a}}/{{ abc123.Collection.b}}/{{abc1234.x}}");
    node->remapNodeIds({{"abc123", "xyz789"}});
    EXPECT_EQ(node->requestProperty()->value().url,
              "http://h/{{xyz789.Collection.a}}/{{ abc123.Collection.b}}/{{abc1234.x}}");
}

// Checks a full round trip: settings go into a file entry, a second project is made from it, and
// the node is found there under its old id.
TEST(RequestNodeStorageTest, StoresAndRestoresThroughTheProjectFile)
{
    // The kinds are registered before the round trip, since makeProject has to turn the stored
    // entry back into a RequestNode.
    registerRequestNodeKinds();
    SecureValueCipher::install(std::make_shared<TestSecureValueCipher>());
    auto project = std::make_shared<Project>();
    auto node = addNode<RequestNode>(*project);
    auto wrapper = node->requestProperty()->value();
    EXPECT_EQ(wrapper.fieldFlags, (QList<OptionFlag>{OptionFlag::variable, OptionFlag::autoPair}));
    EXPECT_TRUE(wrapper.options->boolValue("request.options.inferContentType"));
    wrapper.url = "http://h/{{env.x}}";
    wrapper.method = QvHttpMethod::Propfind;
    wrapper.options->setString("MOVE", "request.options.customMethod");
    node->requestProperty()->setValue(wrapper);

    const auto entry = makeFileEntry(*project);
    ASSERT_TRUE(entry.ok());
    const auto restored = makeProject(*entry);
    const auto copy = std::dynamic_pointer_cast<RequestNode>(restored->node(node->id()));
    ASSERT_TRUE(copy);
    const auto read = copy->requestProperty()->value();
    EXPECT_EQ(read.url, wrapper.url);
    EXPECT_EQ(read.method, QvHttpMethod::Propfind);
    EXPECT_EQ(read.fieldFlags, wrapper.fieldFlags);
    EXPECT_EQ(read.options->stringValue("request.options.customMethod"), "MOVE");
    // The description shows the URL as typed, with its variables unresolved.
    EXPECT_EQ(copy->typeDescription(), "http://h/{{env.x}}");
    EXPECT_EQ(copy->defaultLabel(), "request");

    // A method outside 0-15, or a missing member, leaves the value as it was.
    QString text = *node->requestProperty()->encodedValue();
    // PROPFIND is stored as 13, and 16 is the first number past the range. Replacing in a copy
    // keeps the original text intact for the next attempt, which renames "url" so that this member
    // is missing.
    node->requestProperty()->setEncodedValue(
        QString(text).replace("\"method\":13", "\"method\":16"));
    node->requestProperty()->setEncodedValue(QString(text).replace("\"url\"", "\"uri\""));
    EXPECT_EQ(node->requestProperty()->value().method, QvHttpMethod::Propfind);
    EXPECT_EQ(node->requestProperty()->value().url, wrapper.url);
}

// An empty path becomes "/", as a request line needs one. In the second URL %2F stays escaped,
// because decoding it would add a path separator, and "#f" is left out since fragments aren't sent
// to a server.
TEST(RequestUrlTest, RequestTargetKeepsEscapesAndDropsTheFragment)
{
    EXPECT_EQ(requestTarget(QUrl::fromEncoded("http://h")), "/");
    EXPECT_EQ(requestTarget(QUrl::fromEncoded("http://h/a%2Fb/?x=%20#f")), "/a%2Fb/?x=%20");
}

// In HTTP/1.1 a line break ends a header, so this value would be sent as two headers. The node
// stops instead, and its message names the header without repeating the value.
TEST_F(RequestNodeTest, HeadersWithLineBreaksAreRefused)
{
    source->add(PortMessageType::Collection, collectionPayload({{"X-Note", "a\r\nInjected: 1"}}));
    link(*project, source->output(PortMessageType::Collection), input(PortType::Headers));
    setUrl("http://h/");
    source->execute(*project, nullptr);
    try {
        node->execute(*project, nullptr);
        FAIL() << "no error";
    } catch (const NodeError &error) {
        EXPECT_EQ(error.message, "The header \"X-Note\" holds a line break or NUL character");
        EXPECT_EQ(error.level, ErrorLevel::Stop);
    }
}
