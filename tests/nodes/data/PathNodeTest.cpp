#include "nodes/data/PathNode.h"
#include "../NodeTestSupport.h"
#include "nodes/data/UlvoJsonPath.h"
#include "nodes/data/UlvoXPath.h"
#include "records/CollectionPayload.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

struct PathBench
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<PathNode> node = addNode<PathNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));

    // The posted body, or the thrown error's text.
    QString run(PathType type, const QString &query, const Document &input)
    {
        PathNodePropertyWrapper settings;
        settings.type = type;
        settings.path.body = query;
        node->pathProperty()->setValue(settings);
        project->messageBus().clear();
        feed->postDocument(*project, input);
        try {
            const auto posted = postedDocument(node->execute(*project, nullptr));
            if (!posted)
                return QStringLiteral("nothing posted");
            EXPECT_EQ(posted->data().language, DocumentLang::JSON);
            return posted->data().body;
        } catch (const NodeError &error) {
            return error.message;
        }
    }
};

const char *store = R"({"store": {
  "book": [
    {"category": "reference", "author": "Nigel Rees", "title": "Sayings of the Century",
     "price": 8.95},
    {"category": "fiction", "author": "Evelyn Waugh", "title": "Sword of Honour",
     "price": 12.99},
    {"category": "fiction", "author": "Herman Melville", "title": "Moby Dick",
     "isbn": "0-553-21311-3", "price": 8.99},
    {"category": "fiction", "author": "J. R. R. Tolkien", "title": "The Lord of the Rings",
     "isbn": "0-395-19395-8", "price": 22.99}
  ],
  "bicycle": {"color": "red", "price": 19.95}
}})";

OrderedJson selected(const QString &query, const QString &json = QString::fromUtf8(store))
{
    const auto result = UlvoJsonPath::evaluateJSONPath(query, json);
    if (!result)
        return "no result";
    return parseJson(result->toUtf8()).value_or("not JSON");
}

OrderedJson titles(std::initializer_list<const char *> names)
{
    OrderedJson list = OrderedJson::array();
    for (const char *name : names)
        list.push_back(name);
    return list;
}

} // namespace

TEST(PathNodeTest, JsonPathOverTheStoreExamples)
{
    const auto authors =
        titles({"Nigel Rees", "Evelyn Waugh", "Herman Melville", "J. R. R. Tolkien"});
    EXPECT_EQ(selected("$.store.book[*].author"), authors);
    EXPECT_EQ(selected("$..author"), authors);
    EXPECT_EQ(selected("$.store..price"), OrderedJson::parse("[8.95, 12.99, 8.99, 22.99, 19.95]"));
    EXPECT_EQ(selected("$..book[2].title"), titles({"Moby Dick"}));
    EXPECT_EQ(selected("$..book[-1:].title"), titles({"The Lord of the Rings"}));
    EXPECT_EQ(selected("$..book[0,1].title"),
              titles({"Sayings of the Century", "Sword of Honour"}));
    EXPECT_EQ(selected("$..book[:2].author"), titles({"Nigel Rees", "Evelyn Waugh"}));
    EXPECT_EQ(selected("$..book[?(@.isbn)].title"), titles({"Moby Dick", "The Lord of the Rings"}));
    EXPECT_EQ(selected("$..book[?(@.price < 10)].title"),
              titles({"Sayings of the Century", "Moby Dick"}));
    EXPECT_EQ(selected("$..book[?(@.category === 'fiction' && @.price > 20)].author"),
              titles({"J. R. R. Tolkien"}));
    EXPECT_EQ(selected("$.store.bicycle"),
              OrderedJson::parse(R"([{"color": "red", "price": 19.95}])"));
    EXPECT_EQ(selected("$..missing"), OrderedJson::array());

    // Not JSON: nothing selected, no failure.
    EXPECT_EQ(selected("$..a", "{not json"), "no result");
}

// A body nested 50,000 deep selects nothing, whether what is selected nests too deeply to be read
// back ("$") or the query recurses through every level ("$..*"), and never reaches the end of
// the stack.
TEST(PathNodeTest, JsonPathOverDeeplyNestedValues)
{
    const QString deep = QString(50000, QLatin1Char('[')) + QString(50000, QLatin1Char(']'));
    for (const char *query : {"$", "$..*"})
        EXPECT_FALSE(UlvoJsonPath::evaluateJSONPath(QString::fromLatin1(query), deep)) << query;

    // Many elements 500 deep are selected as compact text: pretty-printed, each of their lines
    // would be indented by a thousand spaces.
    const QString wide = QString(500, QLatin1Char('[')) + QStringLiteral("1,").repeated(5000) +
                         QStringLiteral("1") + QString(500, QLatin1Char(']'));
    EXPECT_EQ(UlvoJsonPath::evaluateJSONPath(QStringLiteral("$"), wide),
              QLatin1Char('[') + wide + QLatin1Char(']'));
}

TEST(PathNodeTest, JsonPathFiltersReachNoGlobals)
{
    const QString probes[] = {
        "$..book[?(typeof jsonPath === 'function')]",
        "$..book[?(@.title.constructor.constructor('return this')())]",
        "$..book[?(JSONPath)]",
        "$..book[?(this.jsonPath)]",
    };
    for (const QString &probe : probes) {
        const OrderedJson result = selected(probe);
        EXPECT_TRUE(result == "no result" || result == OrderedJson::array())
            << probe.toStdString() << " gave " << result.dump();
    }
}

TEST(PathNodeTest, RunChecksItsInputAndPostsJson)
{
    PathBench bench;
    const Document xml = textDocument("<r><item id=\"1\"/><item id=\"2\"/></r>", DocumentLang::XML);
    const Document json = textDocument("[1, 2]", DocumentLang::JSON);
    EXPECT_EQ(bench.run(PathType::XPath, "//item/@id", xml), "[\n  \"1\",\n  \"2\"\n]");
    EXPECT_EQ(bench.run(PathType::JSONPath, "$[*]", json), "[\n  1,\n  2\n]");
    EXPECT_EQ(bench.run(PathType::XPath, "//a", json), "Input was not XML");
    EXPECT_EQ(bench.run(PathType::JSONPath, "$", xml), "Input was not JSON");
    EXPECT_EQ(bench.run(PathType::XPath, "//p",
                        textDocument("<html><p>x</p></html>", DocumentLang::HTML)),
              "Input was not XML");
    EXPECT_EQ(bench.run(PathType::XPath, "//p",
                        textDocument("<html><p>x</p></html>", DocumentLang::XHTML)),
              "[\n  \"x\"\n]");
    // The query is used as written: no variables are filled in it.
    EXPECT_EQ(bench.run(PathType::JSONPath, "$.{{env.x}}", json), "[]");

    bench.project->messageBus().clear();
    EXPECT_THROW(
        {
            try {
                bench.node->execute(*bench.project, nullptr);
            } catch (const NodeError &error) {
                EXPECT_EQ(error.message, "No input provided");
                EXPECT_EQ(error.level, ErrorLevel::Warning);
                throw;
            }
        },
        NodeError);
}

TEST(PathNodeTest, NamespacesFromTheCollectionAndTheRoot)
{
    PathBench bench;
    const Document xml =
        textDocument("<r xmlns:d=\"urn:declared\"><d:a>1</d:a><x:b xmlns:x=\"urn:x\">2</x:b></r>",
                     DocumentLang::XML);
    EXPECT_EQ(bench.run(PathType::XPath, "//d:a", xml), "[\n  \"1\"\n]");
    EXPECT_THROW(bench.run(PathType::XPath, "//p:b", xml), XmlError);

    auto namespaces = feedInto(*bench.project, bench.node->ports().at(1));
    QvCollection rows;
    rows.elements = {std::make_shared<QvCollectionElement>("p", "urn:x", QString())};
    PathNodePropertyWrapper settings;
    settings.type = PathType::XPath;
    settings.path.body = "//p:b";
    bench.node->pathProperty()->setValue(settings);
    bench.project->messageBus().clear();
    bench.feed->postDocument(*bench.project, xml);
    namespaces->post(*bench.project, std::make_shared<CollectionPayload>(rows));
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, "[\n  \"2\"\n]");
}

// The same files and queries through lxml: our text contents must be lxml's, and both must refuse
// the same expressions.
TEST(PathNodeTest, XPathFailuresSayWhyAndPrintNothing)
{
    testing::internal::CaptureStderr();
    QString message;
    try {
        UlvoXPath::evaluateXPath("unknown(1)", "<r/>", {});
    } catch (const XmlError &error) {
        message = error.localizedDescription();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(message.contains("function unknown not found")) << message.toStdString();
}

TEST(PathNodeTest, XPathAgreesWithLxml)
{
    QTemporaryDir folder;
    const QString documents[] = {
        "<?xml version=\"1.0\"?>\n<catalog xmlns:m=\"urn:meta\">\n"
        "  <item id=\"1\" m:tag=\"new\">a<b>c</b></item>\n"
        "  <item id=\"2\"><!-- note -->Grüße &amp; <![CDATA[<raw>]]></item>\n"
        "  <m:info>x/y</m:info>\n</catalog>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><v>é</v></r>",
        "<!DOCTYPE r [<!ENTITY e \"expanded\">]><r><v>&e;</v><v>plain</v></r>",
        // Nested entities that would expand to gigabytes.
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
        "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h "
        "\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
        "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><r><v>&i;</v></r>",
    };
    const QString queries[] = {
        "//item",
        "//item/@id",
        "//@m:tag",
        "//m:info",
        "//item/text()",
        "count(//item)",
        "string(//item/@id)",
        "boolean(//missing)",
        "count(//item) div 3",
        "//v",
        "/catalog/item[2]",
        "//item[@id='1']/b",
        "//*[local-name()='info']",
        "//missing",
        "//item[",
        "//undeclared:x",
    };
    QJsonArray cases;
    QList<OrderedJson> ours;
    for (qsizetype i = 0; i < qsizetype(std::size(documents)); ++i) {
        const QString &xml = documents[i];
        const QString path = folder.filePath(QString::number(i) + ".xml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written in the encoding it declares, which is how lxml reads it.
        file.write(xml.contains("ISO-8859-1") ? xml.toLatin1() : xml.toUtf8());
        file.close();
        for (const QString &query : queries) {
            cases.append(QJsonObject{{"file", path}, {"query", query}});
            try {
                ours.append(parseJson(UlvoXPath::evaluateXPath(query, xml, {}).toUtf8()).value());
            } catch (const XmlError &) {
                ours.append("error");
            }
        }
    }

    QProcess lxml;
    lxml.start("/usr/bin/python3", {ULVO_XPATH_REFERENCE});
    lxml.write(QJsonDocument(cases).toJson());
    lxml.closeWriteChannel();
    ASSERT_TRUE(lxml.waitForFinished(60000));
    const auto reference = parseJson(lxml.readAllStandardOutput());
    ASSERT_TRUE(reference && reference->is_array() && reference->size() == size_t(ours.size()))
        << lxml.readAllStandardError().toStdString();
    for (qsizetype i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours.at(i), reference->at(size_t(i)))
            << cases.at(i).toObject().value("query").toString().toStdString() << " on document "
            << i / qsizetype(std::size(queries));
    }
}
