/*
 * Runs an AuthNode and checks the one Authorization row it posts for the Basic and Bearer schemes,
 * then how its settings are stored. The fixture writes the settings straight into the node's
 * option holder, the run helper executes source and node on a cleared message bus, and the posted
 * row is read back from the headers output. Refused input shows as a thrown NodeError instead of a
 * row. The last test takes the same node through id remapping, saving to a file entry and loading
 * again.
 */
#include "nodes/request/AuthNode.h"
#include "documents/ProjectFileEntry.h"
#include "nodes/request/DigestAuth.h"
#include "nodes/request/RequestNodeKinds.h"
#include "records/RequestPayload.h"
#include "tests/core/TestSecureValueCipher.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class AuthNodeTest : public ::testing::Test
{
protected:
    // Fixed signing sources replace clock, random text and UUID, so that a value the node
    // generates is the same in each run. The source node is not linked to the node here.
    AuthNodeTest()
    {
        project = std::make_shared<Project>();
        source = addNode<SourceNode>(*project);
        node = addNode<AuthNode>(*project);
        node->setSigningSources({[] { return qint64(0); },
                                 [](int count) { return QString(count, QLatin1Char('c')); },
                                 [] { return QStringLiteral("UUID"); }});
    }

    // The wrapper holds the options by pointer, so a write through this reference reaches the node
    // without a setValue.
    OptionHolder &options() const { return *node->authProperty()->value().optionHolder; }
    void set(const char *key, const QString &value)
    {
        options().setString(value, QLatin1String(key));
    }
    // Unlike the options, the scheme is a plain member of the wrapper: it has to be changed on the
    // wrapper and put back with setValue.
    void setScheme(AuthType scheme)
    {
        auto wrapper = node->authProperty()->value();
        wrapper.selectedScheme = scheme;
        node->authProperty()->setValue(wrapper);
    }
    // Runs the sources and the node; the one row it posted.
    QvCollectionElementPtr run()
    {
        // Cleared first, so that the row read below comes from this run and not from an earlier
        // one in the same test.
        project->messageBus().clear();
        source->execute(*project, nullptr);
        const NodeResult result = node->execute(*project, nullptr);
        EXPECT_EQ(result.messages.size(), 1);
        const auto posted = test::posted<CollectionPayload>(
            *project, *portOf(*node, PortType::Headers, PortDirection::output));
        EXPECT_EQ(posted->data().type, QvCollectionType::dictionary);
        EXPECT_EQ(posted->data().elements.size(), 1);
        return posted->data().elements.first();
    }
    QString value() { return run()->value(); }

    std::shared_ptr<Project> project;
    std::shared_ptr<SourceNode> source;
    std::shared_ptr<AuthNode> node;
};

} // namespace

TEST_F(AuthNodeTest, BasicEncodesUserAndPassword)
{
    // With nothing set, user and password are both empty, and "Og==" is the Base64 form of the
    // lone colon between them.
    const auto row = run();
    EXPECT_EQ(row->key(), "Authorization");
    EXPECT_EQ(row->value(), "Basic Og==");
    EXPECT_TRUE(row->hasFlag(OptionFlag::secure)) << "the credential stays masked downstream";

    struct Case
    {
        QString user;
        QString password;
        QString encoding;
        QString expected;
    };
    // The pound sign shows which bytes get encoded: encoding 4 writes it as the two bytes C2 A3
    // ("...MjPCow=="), encoding 5 as the single byte A3 ("...MjOj"). A colon in the user name is
    // passed on as it is, so the last row encodes "a:b:p w:".
    const Case cases[] = {
        {"Aladdin", "open sesame", "4", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"test", "123\u00a3", "4", "Basic dGVzdDoxMjPCow=="},
        {"test", "123\u00a3", "5", "Basic dGVzdDoxMjOj"},
        {"a:b", "p w:", "4", "Basic YTpiOnAgdzo="},
    };
    for (const Case &c : cases) {
        set("auth.options.basic.username", c.user);
        set("auth.options.basic.password", c.password);
        set("auth.options.basic.encoding", c.encoding);
        EXPECT_EQ(value(), c.expected) << c.user.toStdString() << " " << c.encoding.toStdString();
    }
}

TEST_F(AuthNodeTest, BasicRefusesTextItsEncodingCannotHold)
{
    set("auth.options.basic.username", "caf\u00e9");
    // The numbers 1, 0 and -3 all end in the same warning for the accented letter; a negative
    // number is no exception.
    for (const QString encoding : {"1", "0", "-3"}) {
        set("auth.options.basic.encoding", encoding);
        project->messageBus().clear();
        try {
            // Called directly instead of through run(), which expects a posted message and would
            // fail before the error could be examined.
            node->execute(*project, nullptr);
            FAIL() << "no error for encoding " << encoding.toStdString();
        } catch (const NodeError &error) {
            EXPECT_EQ(error.level, ErrorLevel::Warning);
            EXPECT_TRUE(error.message.startsWith("The user name and password cannot be written"));
        }
        // The error comes before anything is posted, so later nodes see no partly built header.
        EXPECT_TRUE(project->messageBus().messages().isEmpty());
    }
}

TEST_F(AuthNodeTest, BearerAndVariables)
{
    // The blanks around the token are deliberate: they must survive into the header, giving two
    // blanks after "Bearer".
    setEnv(*project, {{"token", " t0k "}, {"user", "u"}});
    setScheme(AuthType::BearerToken);
    EXPECT_EQ(value(), "Bearer ");
    set("auth.options.bearer.token", "{{env.token}}");
    EXPECT_EQ(value(), "Bearer  t0k ");
    set("auth.options.bearer.token", "a\r\nX-Injected: 1");
    // A header value must stay on one line, since CR LF would start another header; the node
    // throws instead of posting such a token.
    EXPECT_THROW(run(), NodeError);

    setScheme(AuthType::Basic);
    set("auth.options.basic.username", "{{env.user}}");
    // "dTo=" is "u:", the variable's value followed by an empty password.
    EXPECT_EQ(value(), "Basic dTo=");
}

TEST_F(AuthNodeTest, StoresRemapsAndSealsItsSettings)
{
    registerRequestNodeKinds();
    auto cipher = std::make_shared<TestSecureValueCipher>();
    SecureValueCipher::install(cipher);
    setScheme(AuthType::BearerToken);
    set("auth.options.basic.username", "{{abc123.Collection.user}} {{abc1234.x}} abc123.");
    set("auth.options.bearer.token", "{{abc123.Document.t}}");
    options().setFlags({OptionFlag::secure, OptionFlag::variable}, "auth.options.bearer.token");
    // An id is replaced only inside braces and only as a whole: "abc1234" is a longer id and the
    // last "abc123." stands outside braces, so both stay.
    node->remapNodeIds({{"abc123", "xyz789"}});
    EXPECT_EQ(options().stringValue("auth.options.basic.username"),
              "{{xyz789.Collection.user}} {{abc1234.x}} abc123.");
    EXPECT_EQ(options().stringValue("auth.options.bearer.token"), "{{xyz789.Document.t}}");
    EXPECT_EQ(options().stringValue("auth.options.basic.encoding"), "4");

    struct Case
    {
        const char *storeEncrypted;
        const char *secureValuesStoreEncrypted;
        bool sealed;
    };
    // The options are sealed in just one combination: storeEncrypted "0" with
    // secureValuesStoreEncrypted "1". The token carries the secure flag set above, which gives the
    // cipher something to seal.
    for (const Case c : {Case{"0", "1", true}, Case{"1", "1", false}, Case{"0", "0", false}}) {
        project->options()->setString(c.storeEncrypted, "project.options.storeEncrypted");
        project->options()->setString(c.secureValuesStoreEncrypted,
                                      "project.options.secureValuesStoreEncrypted");
        // The cipher lives through all three rounds, so its count is compared with the one before
        // this save and not with zero.
        const int sealsBefore = cipher->sealCount;
        const auto entry = makeFileEntry(*project);
        ASSERT_TRUE(entry.ok());
        EXPECT_EQ(options().storeEncrypted(), c.sealed);
        EXPECT_EQ(cipher->sealCount > sealsBefore, c.sealed);

        const auto restored = makeProject(*entry);
        const auto copy = std::dynamic_pointer_cast<AuthNode>(restored->node(node->id()));
        ASSERT_TRUE(copy);
        // Whether sealed or not, the token must read back as plain text after loading.
        const auto read = copy->authProperty()->value();
        EXPECT_EQ(read.selectedScheme, AuthType::BearerToken);
        EXPECT_EQ(read.optionHolder->stringValue("auth.options.bearer.token"),
                  "{{xyz789.Document.t}}");
    }

    // The stored text carries the scheme as a number, 2 for BearerToken. After a text with 3 in
    // its place is read, the node still has BearerToken.
    const QString text = *node->authProperty()->encodedValue();
    node->authProperty()->setEncodedValue(
        QString(text).replace("\"selectedScheme\":2", "\"selectedScheme\":3"));
    EXPECT_EQ(node->authProperty()->value().selectedScheme, AuthType::BearerToken);
}
