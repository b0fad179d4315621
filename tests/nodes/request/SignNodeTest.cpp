#include "nodes/request/SignNode.h"
#include "documents/ProjectFileEntry.h"
#include "nodes/request/RequestNodeKinds.h"
#include "records/RequestPayload.h"
#include "tests/core/TestSecureValueCipher.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class SignNodeTest : public ::testing::Test
{
protected:
    SignNodeTest()
    {
        project = std::make_shared<Project>();
        source = addNode<SourceNode>(*project);
        node = addNode<SignNode>(*project);
        node->setSigningSources({[] { return qint64(1353832234000); },
                                 [](int count) { return QString(count, QLatin1Char('n')); },
                                 [] { return QStringLiteral("UUID"); }});
        link(*project, source->output(PortMessageType::Request),
             portOf(*node, PortType::Request, PortDirection::input));
        original = std::make_shared<UlvoRequest>(QUrl("http://example.com:8000/resource/1?b=1&a=2"),
                                                 QvHttpMethod::Get, nullptr,
                                                 QList<Header>{{"Authorization", "old"}});
        source->add(PortMessageType::Request, std::make_shared<RequestPayload>(original));
    }

    OptionHolder &options() const { return *node->signerProperty()->value().optionHolder; }
    void select(SignerType signer)
    {
        auto wrapper = node->signerProperty()->value();
        wrapper.selectedSigner = signer;
        node->signerProperty()->setValue(wrapper);
    }
    NodeResult run()
    {
        project->messageBus().clear();
        source->execute(*project, nullptr);
        return node->execute(*project, nullptr);
    }
    std::shared_ptr<UlvoRequest> signedRequest() const
    {
        return posted<RequestPayload>(*project,
                                      *portOf(*node, PortType::Request, PortDirection::output))
            ->data();
    }
    QvCollection signatureRows() const
    {
        return posted<CollectionPayload>(
                   *project, *portOf(*node, PortType::OAuthHeader, PortDirection::output))
            ->data();
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<SourceNode> source;
    std::shared_ptr<SignNode> node;
    std::shared_ptr<UlvoRequest> original;
};

} // namespace

TEST_F(SignNodeTest, PostsANewSignedRequestAndTheAddedHeaders)
{
    const NodeResult result = run();
    EXPECT_EQ(result.messages.size(), 2);
    const auto signedOne = signedRequest();
    ASSERT_NE(signedOne, original);
    EXPECT_EQ(original->headers().size(), 1) << "the posted request is never changed";
    const QList<Header> headers = signedOne->headers();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0].value, "old");
    EXPECT_EQ(headers[1].key, "Authorization");
    EXPECT_TRUE(headers[1].value.startsWith("OAuth oauth_consumer_key=\"\","));
    EXPECT_TRUE(headers[1].secure);
    EXPECT_EQ(signedOne->url(), original->url());
    EXPECT_EQ(signedOne->method(), original->method());
    EXPECT_EQ(signedOne->properties(), original->properties());

    const QvCollection rows = signatureRows();
    ASSERT_EQ(rows.elements.size(), 1);
    EXPECT_EQ(rows.elements[0]->value(), headers[1].value);
    EXPECT_TRUE(rows.elements[0]->hasFlag(OptionFlag::secure));
    const QString firstId = rows.elements[0]->id();
    run();
    EXPECT_NE(signatureRows().elements[0]->id(), firstId);
}

TEST_F(SignNodeTest, MissingRequestIsFatal)
{
    project = std::make_shared<Project>();
    node = addNode<SignNode>(*project);
    try {
        node->execute(*project, nullptr);
        FAIL() << "no error";
    } catch (const NodeError &error) {
        EXPECT_EQ(error.message, "Missing request input");
        EXPECT_EQ(error.level, ErrorLevel::Fatal);
    }
    EXPECT_TRUE(project->messageBus().messages().isEmpty());
}

TEST_F(SignNodeTest, SignerErrorsReachTheRunnerAndNothingIsPosted)
{
    options().setInt(3, "signer.options.oauth1.method");
    options().setString("not a key", "signer.options.oauth1.privateKey");
    try {
        run();
        FAIL() << "no error";
    } catch (const SignerError &error) {
        EXPECT_EQ(error.localizedDescription(),
                  "Invalid private key: please provide a valid, PEM formatted, private key.");
    }
    EXPECT_FALSE(project->messageBus().firstMessage(
        *portOf(*node, PortType::Request, PortDirection::output)));
}

TEST_F(SignNodeTest, AwsReplacesWhatItSigns)
{
    select(SignerType::AWS);
    original->setHeaders({{"Host", "other"}, {"X-Amz-Date", "stale"}, {"Range", "bytes=0-9"}});
    run();
    QStringList names;
    for (const Header &header : signedRequest()->headers())
        names.append(header.key);
    EXPECT_EQ(names, (QStringList{"Range", "X-Amz-Date", "host", "x-amz-content-sha256",
                                  "Authorization"}));
    EXPECT_EQ(signedRequest()->headers()[2].value, "example.com:8000");
    EXPECT_TRUE(signedRequest()->headers()[4].secure);
}

TEST_F(SignNodeTest, StoresRemapsAndKeepsEachSignersOptions)
{
    registerRequestNodeKinds();
    SecureValueCipher::install(std::make_shared<TestSecureValueCipher>());
    options().setString("{{a1b2c3.token}}", "signer.options.hawk.authKey");
    options().setString("{{a1b2c3.token}}", "signer.options.oauth1.method");
    options().setString("{{a1b2c3}}", "signer.options.aws.region");
    options().setString("AKID", "signer.options.aws.accessKey");
    select(SignerType::AWS);
    select(SignerType::OAuth1);
    node->remapNodeIds({{"a1b2c3", "x9y8z7"}});
    EXPECT_EQ(options().stringValue("signer.options.hawk.authKey"), "{{x9y8z7.token}}");
    EXPECT_EQ(options().stringValue("signer.options.oauth1.method"), "{{a1b2c3.token}}");
    EXPECT_EQ(options().stringValue("signer.options.aws.region"), "{{a1b2c3}}");

    const auto entry = makeFileEntry(*project);
    ASSERT_TRUE(entry.ok());
    const auto copy = std::dynamic_pointer_cast<SignNode>(makeProject(*entry)->node(node->id()));
    ASSERT_TRUE(copy);
    const auto read = copy->signerProperty()->value();
    EXPECT_EQ(read.selectedSigner, SignerType::OAuth1);
    EXPECT_EQ(read.optionHolder->stringValue("signer.options.aws.accessKey"), "AKID");
    EXPECT_TRUE(read.optionHolder->storeEncrypted()) << "secure values sealed by default";
}
