/*
 * Checks how a node's template context is built from its linked sources and from the project's
 * selected configuration. Fixture holds a project with a source and a reader node: linkFrom()
 * connects a source output to the reader's Aux input, post() puts a payload on the message bus for
 * an output, and resolve() builds the context and substitutes a text with it. A path consists of
 * the source's id, the port title and then a row or JSON member; "env" stands beside the nodes and
 * holds the configuration's rows.
 */
#include "TestNodes.h"

#include "graph/ManifestContextHolder.h"
#include "records/CollectionPayload.h"
#include "records/ContextVariableProcessor.h"
#include "records/DocumentPayload.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A node with an Aux input (the one that reads variables) and a source node with a Collection
// and a Document output.
struct Fixture
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<TestNode> reader = Node::make<TestNode>(
        NodeType::Request,
        std::vector<PortSpec>{{PortType::Aux,
                               {PortMessageType::Collection, PortMessageType::Document},
                               PortDirection::input,
                               64}});
    std::shared_ptr<TestNode> source = Node::make<TestNode>(
        NodeType::Collection,
        std::vector<PortSpec>{
            {PortType::Collection, {PortMessageType::Collection}, PortDirection::output, 64},
            {PortType::Document, {PortMessageType::Document}, PortDirection::output, 64}});

    Fixture()
    {
        // The ids are fixed because they are part of the paths, as in {{k3x9qa.Document}}.
        reader->setId(QStringLiteral("r1eadr"));
        source->setId(QStringLiteral("k3x9qa"));
        project->insert(reader);
        project->insert(source);
    }

    void linkFrom(PortType type)
    {
        auto made = Link::make(source->port(type, PortDirection::output),
                               reader->port(PortType::Aux, PortDirection::input));
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the link.
        ASSERT_TRUE(made.ok());
        project->appendLink(made.value());
    }

    void post(PortType type, std::shared_ptr<const PayloadType> payload)
    {
        // The message is filed under the source's output port, not the reader's input, so
        // linkFrom() and post() need the same PortType for the reader to find it.
        project->messageBus().post(Message{nullptr, nullptr, std::move(payload), 0},
                                   source->port(type, PortDirection::output));
    }

    QString resolve(const QString &text) const
    {
        // The context is built anew on each call, so links, messages and configuration changes
        // made since the last call count.
        const auto context = ManifestContextHolder::makeContext(
            *reader, *project, ManifestContextHolder::auxPort(*reader));
        return ContextVariableProcessor::substitute(text, context);
    }
};

std::shared_ptr<CollectionPayload> collection(std::initializer_list<QvCollectionElementPtr> rows)
{
    QvCollection value;
    value.elements = rows;
    return std::make_shared<CollectionPayload>(value);
}

// The flags stay as the constructor sets them; env.host further down shows that such a row counts
// as enabled.
QvCollectionElementPtr contextRow(const QString &key, const QString &value)
{
    return std::make_shared<QvCollectionElement>(key, value, QString());
}

std::shared_ptr<DocumentPayload> document(DocumentLang language, const QString &body)
{
    return std::make_shared<DocumentPayload>(Document(language, body, StringEncoding::utf8));
}

} // namespace

TEST(ContextBuilderTest, CollectionRowsUnderNodeIdAndPortTitle)
{
    Fixture f;
    f.linkFrom(PortType::Collection);
    auto aliased = contextRow(QStringLiteral("long"), QStringLiteral("v2"));
    // In a collection message the alias replaces the key: "t2" resolves and "long" does not.
    aliased->setKeyAlias(QStringLiteral("t2"));
    f.post(PortType::Collection,
           collection({contextRow("token", "abc"), contextRow("  ", "blank"), aliased}));
    f.post(PortType::Collection, collection({contextRow("token", "second")}));

    // Node id and port title match in any case, but the row name has to match exactly, so "Token"
    // does not find "token".
    EXPECT_EQ(f.resolve("{{k3x9qa.Collection.token}}"), "abc");
    EXPECT_EQ(f.resolve("{{K3X9QA.collection.token}}"), "abc");
    EXPECT_EQ(f.resolve("{{k3x9qa.Collection.Token}}"), "{{k3x9qa.Collection.Token}}");
    EXPECT_EQ(f.resolve("{{k3x9qa.Collection.t2}}"), "v2");
    EXPECT_EQ(f.resolve("{{k3x9qa.Collection.long}}"), "{{k3x9qa.Collection.long}}");

    const auto context = ManifestContextHolder::makeContext(
        *f.reader, *f.project, ManifestContextHolder::auxPort(*f.reader));
    EXPECT_EQ(context.key, "r1eadr");
    ASSERT_EQ(context.children.size(), 2u); // the node, then "env" of the new project
    // The source has two outputs, but just the linked one with a message appears.
    ASSERT_EQ(context.children[0].children.size(), 1u);
    // The blank-keyed row is left out; only the first collection posted counts.
    EXPECT_EQ(context.children[0].children[0].children.size(), 2u);
    EXPECT_EQ(context.children[1].key, "env");
}

TEST(ContextBuilderTest, Documents)
{
    struct Case
    {
        const char *name;
        DocumentLang language;
        QString body;
        QString token;
        QString expected;
    };
    // A JSON document is inserted pretty-printed, so {"a":1} comes back with line breaks and an
    // indent. A body that does not parse and a bare 42 both end up as an empty object.
    const std::vector<Case> cases{
        {"text document", DocumentLang::Text, "hello", "{{k3x9qa.Document}}", "hello"},
        {"JSON member", DocumentLang::JSON, R"({"a": 1})", "{{k3x9qa.Document.a}}", "1"},
        {"JSON document as a whole", DocumentLang::JSON, R"({"a":1})", "{{k3x9qa.Document}}",
         "{\n  \"a\" : 1\n}"},
        {"JSON that does not parse", DocumentLang::JSON, "{nope", "{{k3x9qa.Document}}", "{\n\n}"},
        {"bare JSON number", DocumentLang::JSON, "42", "{{k3x9qa.Document}}", "{\n\n}"},
    };
    for (const Case &c : cases) {
        // Each case needs its own project, as a message posted for one case would still be on the
        // bus for the next.
        Fixture f;
        f.linkFrom(PortType::Document);
        f.post(PortType::Document, document(c.language, c.body));
        // A token left unresolved also starts with "{" and ends with "}", which is why the check
        // below looks at what is between them too.
        const QString resolved = f.resolve(c.token);
        // Containers insert pretty JSON; compare an empty object's spelling loosely.
        if (c.expected == "{\n\n}")
            EXPECT_TRUE(resolved.startsWith('{') && resolved.endsWith('}') &&
                        resolved.trimmed().remove(QRegularExpression("\\s")) == "{}")
                << c.name << ": " << resolved.toStdString();
        else
            EXPECT_EQ(resolved, c.expected) << c.name;
    }
}

TEST(ContextBuilderTest, SourcesWithoutMessagesAndConfigurations)
{
    Fixture f;
    f.linkFrom(PortType::Collection);
    // Linked but silent: the node is there with nothing under it.
    EXPECT_EQ(f.resolve("{{k3x9qa.Collection.x}}"), "{{k3x9qa.Collection.x}}");
    // The node itself resolves to an empty object, while a path below it leads nowhere and stays
    // as written.
    EXPECT_EQ(f.resolve("{{k3x9qa}}").remove(QRegularExpression("\\s")), "{}");

    QvCollection first;
    first.elements = {contextRow("host", "one.example"), contextRow("off", "x"),
                      contextRow("", "blank")};
    // The variable flag alone does not enable a row, so "off" is not published.
    first.elements[1]->setFlags({OptionFlag::variable});
    QvCollection second;
    second.elements = {contextRow("host", "two.example")};
    // c1 is not selected, and of the two selected ones the first in the list wins: host is
    // "one.example" from c2, not "two.example" from c3.
    f.project->setConfigurations(
        {std::make_shared<Configuration>("c1", std::nullopt, false, second),
         std::make_shared<Configuration>("c2", std::nullopt, true, first),
         std::make_shared<Configuration>("c3", std::nullopt, true, second)});
    EXPECT_EQ(f.resolve("{{env.host}}"), "one.example");
    // Unlike node ids and port titles, "env" has to match in case.
    EXPECT_EQ(f.resolve("{{ENV.host}}"), "{{ENV.host}}");
    EXPECT_EQ(f.resolve("{{env.off}}"), "{{env.off}}");

    // No Aux port: only "env"; and with nothing selected, nothing at all.
    const auto lone = Node::make<TestNode>(NodeType::Hash, std::vector<PortSpec>{});
    EXPECT_EQ(ManifestContextHolder::auxPort(*lone), nullptr);
    EXPECT_EQ(ManifestContextHolder::makeContext(*lone, *f.project, nullptr).children.size(), 1u);
    // The configurations are shared pointers, so this changes the project's own objects and the
    // next context is built without any selected one.
    for (const auto &configuration : f.project->configurations())
        configuration->setSelected(false);
    EXPECT_TRUE(ManifestContextHolder::makeContext(*lone, *f.project, nullptr).children.empty());
}
