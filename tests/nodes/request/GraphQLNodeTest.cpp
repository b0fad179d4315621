/*
 * Checks the two outputs of a GraphQLNode: the JSON document for a POST body and the parameters
 * for a GET address. Each run executes the node once and returns both, so tests can compare where
 * they differ, above all in how the variables text is treated. Warnings reach a recorder handed to
 * the node and do not stop the run. The last test covers remapping of node ids and the stored form
 * of the texts.
 */
#include "nodes/request/GraphQLNode.h"
#include "records/DocumentPayload.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class GraphQLNodeTest : public ::testing::Test
{
protected:
    GraphQLNodeTest()
    {
        project = std::make_shared<Project>();
        node = addNode<GraphQLNode>(*project);
    }

    // The texts are part of the wrapper, so it is changed and put back with setValue; the
    // wrapper's other settings stay as they were.
    void setTexts(const QString &query, const QString &variables)
    {
        auto wrapper = node->graphQLProperty()->value();
        wrapper.queryHolder.query.body = query;
        wrapper.queryHolder.variables.body = variables;
        node->graphQLProperty()->setValue(wrapper);
    }
    // The options hang on a pointer in the wrapper, so this change reaches the node without a
    // setValue.
    void setOperationName(const QString &name)
    {
        node->graphQLProperty()->value().options->setString(
            name, QStringLiteral("graphqlnode.options.operationName"));
    }
    // Runs the node; the POST body parsed, and the GET parameters as name/value pairs.
    std::pair<OrderedJson, QMap<QString, QString>> run()
    {
        // Only the bus is cleared. The recorder keeps collecting over several runs, so a test that
        // counts issues per run has to empty it itself.
        project->messageBus().clear();
        node->execute(*project, &recorder);
        const auto document = posted<DocumentPayload>(
            *project, *portOf(*node, PortType::Document, PortDirection::output));
        const auto parameters = posted<CollectionPayload>(
            *project, *portOf(*node, PortType::Parameters, PortDirection::output));
        // A map is sorted by name, so comparisons do not depend on the order in which the rows
        // were posted.
        QMap<QString, QString> get;
        for (const auto &row : parameters->data().elements)
            get.insert(row->key(), row->value());
        EXPECT_EQ(document->data().language, DocumentLang::JSON);
        return {OrderedJson::parse(document->data().body.toStdString()), get};
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<GraphQLNode> node;
    IssueRecorder recorder;
};

} // namespace

TEST_F(GraphQLNodeTest, NewNodePostsAnEmptyQuery)
{
    const auto [post, get] = run();
    // Empty variables are treated differently by the two outputs: the POST body leaves the field
    // out, the GET parameters carry "{}".
    EXPECT_EQ(post, (OrderedJson{{"query", ""}}));
    EXPECT_EQ(get, (QMap<QString, QString>{{"query", ""}, {"variables", "{}"}}));
}

TEST_F(GraphQLNodeTest, QueryLinesKeepTheirBreaks)
{
    setTexts("query {\n  user\nname\n}", "");
    const auto [post, get] = run();
    EXPECT_EQ(post["query"], "query {\n  user\nname\n}");
    EXPECT_EQ(get["query"], "query {\n  user\nname\n}");
    EXPECT_FALSE(post.contains("variables"));
}

TEST_F(GraphQLNodeTest, VariablesAndOperationName)
{
    // The values are picked for their trouble in JSON: a number, a text with quotes, and a text
    // that is itself an object.
    setEnv(*project,
           {{"op", "GetUser"}, {"id", "42"}, {"name", "say \"hi\""}, {"obj", "{\"a\":1}"}});
    setTexts("query GetUser { user(id: {{env.id}}) }",
             "{\"id\": {{env.id}}, \"label\": \"{{env.name}}\", \"bare\": {{env.name}},\n"
             " \"o\": {{env.obj}}, \"keep\": \"{{env.missing}}\"}");
    setOperationName("{{env.op}}");
    const auto [post, get] = run();
    EXPECT_EQ(post["query"], "query GetUser { user(id: 42) }");
    EXPECT_EQ(post["operationName"], "GetUser");
    // What a variable becomes depends on its value and place: 42 is a number, the text with quotes
    // is escaped inside a string and made a string where it stands bare, and {"a":1} becomes a
    // nested object. An unknown variable keeps its braces.
    EXPECT_EQ(post["variables"], (OrderedJson{{"id", 42},
                                              {"label", "say \"hi\""},
                                              {"bare", "say \"hi\""},
                                              {"o", {{"a", 1}}},
                                              {"keep", "{{env.missing}}"}}));
    EXPECT_EQ(get["operationName"], "GetUser");
    // The GET value is the text as typed, blanks included, with the variables filled in; it is not
    // written anew from the parsed JSON.
    EXPECT_TRUE(get["variables"].startsWith("{\"id\": 42, \"label\": \"say \\\"hi\\\"\""));
    EXPECT_TRUE(recorder.issues.isEmpty());
}

TEST_F(GraphQLNodeTest, VariablesThatAreNoObject)
{
    struct Case
    {
        const char *name;
        QString variables;
        QString getVariables;
        int warnings;
    };
    // An array is valid JSON and gives no warning, yet only an object goes into the POST body.
    // Invalid text gives one warning and is still passed on in the GET parameters. Blank text
    // counts as an empty object.
    const Case cases[] = {
        {"blank", " \n ", "{}", 0},
        {"array", "[1, 2]", "[1, 2]", 0},
        {"invalid", "{\"a\": }", "{\"a\": }", 1},
    };
    for (const Case &c : cases) {
        recorder.issues.clear();
        setTexts("{ a }", c.variables);
        // A name of blanks counts as none: neither output gets an operationName.
        setOperationName("  ");
        const auto [post, get] = run();
        EXPECT_EQ(post, (OrderedJson{{"query", "{ a }"}})) << c.name;
        EXPECT_EQ(get, (QMap<QString, QString>{{"query", "{ a }"}, {"variables", c.getVariables}}))
            << c.name;
        ASSERT_EQ(recorder.issues.size(), c.warnings) << c.name;
        if (c.warnings) {
            EXPECT_EQ(recorder.issues[0].message,
                      "There was an error in the provided variables JSON");
            EXPECT_EQ(recorder.issues[0].level, ErrorLevel::Warning);
        }
    }
}

TEST_F(GraphQLNodeTest, StoresAndRemapsItsTexts)
{
    // The second text has a blank between the braces and the id. Such a reference is not remapped,
    // as the expectation below shows.
    setTexts("{ {{abc123.Document.q}} }", "{\"v\": \"{{ abc123.x}}\"}");
    auto wrapper = node->graphQLProperty()->value();
    // The operation name exists twice, in the query holder and in the options. Remapping changes
    // the first and leaves the second with the old id, so both are set here to tell them apart.
    wrapper.queryHolder.operationName = "{{abc123.op}}";
    node->graphQLProperty()->setValue(wrapper);
    setOperationName("{{abc123.op}}");
    node->remapNodeIds({{"abc123", "xyz789"}});

    const auto read = node->graphQLProperty()->value();
    EXPECT_EQ(read.queryHolder.query.body, "{ {{xyz789.Document.q}} }");
    EXPECT_EQ(read.queryHolder.variables.body, "{\"v\": \"{{ abc123.x}}\"}");
    EXPECT_EQ(read.queryHolder.operationName, "{{xyz789.op}}");
    EXPECT_EQ(read.options->stringValue("graphqlnode.options.operationName"), "{{abc123.op}}");

    auto copy = Node::make<GraphQLNode>();
    // A new node reads the stored text, so nothing can carry over from the first node except what
    // was encoded.
    copy->graphQLProperty()->setEncodedValue(*node->graphQLProperty()->encodedValue());
    const auto restored = copy->graphQLProperty()->value();
    EXPECT_EQ(restored.queryHolder.query, read.queryHolder.query);
    EXPECT_EQ(restored.queryHolder.operationName, read.queryHolder.operationName);
    EXPECT_EQ(restored.queryHolder.variables.language, DocumentLang::JSON);

    // The name is optional: once it is reset, the stored text leaves the field out altogether and
    // does not write an empty one.
    wrapper.queryHolder.operationName.reset();
    node->graphQLProperty()->setValue(wrapper);
    EXPECT_FALSE(node->graphQLProperty()->encodedValue()->contains("\"operationName\":"));
}
