#include "nodes/data/UlvoXPath.h"
#include "../HelperStop.h"
#include "../NodeTestSupport.h"
#include "graph/NodeError.h"
#include "nodes/data/PathNode.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Every XPath of this suite goes through the helper this build made.
const bool kBuildsHelperNamed =
    (HelperRun::setProgramPath(UlvoXPath::kHelperProgram, QStringLiteral(ULVO_XPATH_EXECUTABLE)),
     true);

// How many values a query selects; -1 when it is refused or gives no array.
qsizetype selectedCount(const QString &query, const QString &xml)
{
    const auto result = UlvoXPath::evaluateXPath(query, xml, {});
    const auto parsed = result ? parseJson(result.value().toUtf8()) : std::nullopt;
    return parsed && parsed->is_array() ? qsizetype(parsed->size()) : -1;
}

// What a Path node posts for an XPath query over `xml`, or the message of what it throws.
struct Outcome
{
    QString text;
    std::optional<ErrorLevel> level;
};

Outcome runNode(const QString &query, const QString &xml)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<PathNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    PathNodePropertyWrapper settings;
    settings.type = PathType::XPath;
    settings.path.body = query;
    node->pathProperty()->setValue(settings);
    feed->postDocument(*project, textDocument(xml, DocumentLang::XML));
    try {
        const auto posted = postedDocument(node->execute(*project, nullptr));
        return {posted ? posted->data().body : QStringLiteral("nothing posted"), std::nullopt};
    } catch (const NodeError &error) {
        return {error.message, error.level};
    }
}

// A run of a project where a Path node queries `xml`: what the run reported, and what the node
// posted.
struct RunOutcome
{
    QStringList issues;
    QList<ErrorLevel> levels;
    std::optional<QString> posted;
};

RunOutcome runQuery(const QString &query, const QString &xml)
{
    auto project = std::make_shared<Project>();
    const auto node = addNode<PathNode>(*project);
    const auto feed = feedInto(*project, node->ports().at(0));
    feed->runPayloads = {std::make_shared<DocumentPayload>(textDocument(xml, DocumentLang::XML))};
    PathNodePropertyWrapper settings;
    settings.type = PathType::XPath;
    settings.path.body = query;
    node->pathProperty()->setValue(settings);
    const auto delegate = runProject(project);
    RunOutcome outcome{delegate->issues, delegate->levels, std::nullopt};
    for (const Message &message : project->messages(*node, PortDirection::output)) {
        if (const auto document = std::dynamic_pointer_cast<const DocumentPayload>(message.payload))
            outcome.posted = document->data().body;
    }
    return outcome;
}

// Entities nested nine deep, each ten of the one below: a billion characters were they expanded.
QString nestedEntities(const QString &content)
{
    QString declarations = QStringLiteral("<!ENTITY a \"aaaaaaaaaa\">");
    for (char entity = 'b'; entity <= 'i'; ++entity) {
        declarations += QStringLiteral("<!ENTITY %1 \"%2\">")
                            .arg(QLatin1Char(entity))
                            .arg(QStringLiteral("&%1;").arg(QLatin1Char(entity - 1)).repeated(10));
    }
    return QStringLiteral("<!DOCTYPE r [") + declarations + QStringLiteral("]>") + content;
}

} // namespace

// libxml2 hands back the tree it has when it stops short of a document's end, and recovery took
// that for the document: 10,000 levels of <a><b/> counted 256 b, and the run finished. A document
// it did not read whole now ends the run with a warning saying why, and nothing is posted.
TEST(UlvoXPathTest, DocumentsReadInPartEndTheRunWithAWarning)
{
    const QString unread = QStringLiteral(
        "the XML parser stopped reading this XML at line 2, before its end (another root element, "
        "or text it could not read, follows there)");
    const QString entities = QStringLiteral(
        "the XML's entities refer to themselves or expand further than the XML parser allows");
    const QString length =
        QStringLiteral("the XML holds a text, name or attribute value longer than the XML parser "
                       "reads");
    const struct
    {
        const char *name;
        const char *query;
        QString xml;
        QString reason;
    } cases[] = {
        {"elements nested past the parser's depth", "count(//b)",
         QStringLiteral("<a><b/>").repeated(10'000),
         "the XML nests more than 256 levels, deeper than the XML parser reads"},
        {"a second root element", "//v", "<r><v>1</v></r>\n<r><v>2</v></r>", unread},
        {"text after the root element", "//v", "<r><v>1</v></r>\n<v>2</v> and more", unread},
        {"an end tag that closes the root early", "//a", "<r><a>1</a></b>\n<a>2</a></r>", unread},
        {"an unquoted attribute value that ends the root", "//a", "<r><a b=c>1</a>\n<a>2</a></r>",
         unread},
        {"a NUL character", "//a",
         QStringLiteral("<r><a>1</a>\n<a>") + QChar(0) + QStringLiteral("2</a></r>"),
         "the XML holds a NUL character at line 2, where the XML parser stops reading"},
        {"NUL characters among the first bytes", "//a",
         QStringLiteral("<") + QChar(0) + QStringLiteral("?") + QChar(0) +
             QStringLiteral("<r><a>1</a></r>"),
         "the XML holds a NUL character at line 1, where the XML parser stops reading"},
        {"entities past the bound on expansion", "//w",
         nestedEntities("<r><v>&i;</v><w>after</w></r>"), entities},
        {"such entities in an attribute value", "string(//v/@x)",
         nestedEntities("<r><v x=\"&i;\">t</v></r>"), entities},
        {"entities that refer to each other", "//w",
         "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;<w>after</w></r>", entities},
        {"a name past the bound on lengths", "count(/r/*)",
         "<r><a/><" + QString(60'000, 'n') + "/><a/></r>", length},
        {"a text past the bound on lengths", "//u",
         "<r><t>" + QString(5'100'000, QChar(0xe9)) + "</t><u>after</u></r>", length},
        {"a comment past the bound on lengths", "count(//comment())",
         "<r><!--" + QString(10'100'000, 'c') + "--><u/></r>", length},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome run = runQuery(QString::fromLatin1(c.query), c.xml);
        EXPECT_EQ(run.issues, QStringList{"XPath not evaluated: " + c.reason + '.'});
        EXPECT_EQ(run.levels, QList<ErrorLevel>{ErrorLevel::Warning});
        EXPECT_EQ(run.posted, std::nullopt);
    }
}

// Recovery exists for the faults of everyday replies, which it repairs in place: those keep the
// values they always had. Asked of UlvoXPath itself, since a run's document payload would already
// have dropped a byte order mark.
TEST(UlvoXPathTest, EverydayFaultsKeepTheirValues)
{
    const struct
    {
        const char *name;
        const char *query;
        QString xml;
        const char *values;
    } cases[] = {
        {"tags left open at the end", "//a", "<r><a>1</a><a>2", R"(["1", "2"])"},
        {"a stray ampersand", "//a", "<r><a>x & y</a></r>", R"(["x  y"])"},
        {"an entity never declared", "//a", "<r><a>&nope; x</a></r>", R"([" x"])"},
        {"a mismatched end tag", "//a", "<r><a>1</b><a>2</a></r>", R"(["1", "2"])"},
        {"an unescaped less-than sign", "//a", "<r><a>1 < 2</a><a>3</a></r>", R"(["1  2", "3"])"},
        {"a control character", "//a", "<r><a>\x01</a><a>2</a></r>", R"(["", "2"])"},
        {"a byte order mark", "//a", QChar(0xfeff) + QStringLiteral("<r><a>1</a></r>"), R"(["1"])"},
        {"an encoding the text no longer has", "//a",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>\u00e9</a></r>", R"(["é"])"},
        {"comments and instructions after the root", "//a",
         "<r><a>1</a></r>\n<!-- end -->\n<?done?>\n", R"(["1"])"},
        {"white space alone", "//a", "  \n", "[]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = UlvoXPath::evaluateXPath(QString::fromLatin1(c.query), c.xml, {});
        EXPECT_EQ(result ? parseJson(result.value().toUtf8())
                         : OrderedJson(result.error().reason().toStdString()),
                  OrderedJson::parse(c.values));
    }
}

// libxml2 2.9 stopped with "Huge input lookup" once 10 MB of text went by, through the converter it
// was given for UTF-8: a reply with 16 MB of base64 in one element, or twenty texts of 1 MB, lost
// its end. Such texts are read whole.
TEST(UlvoXPathTest, LongTextsAreReadWhole)
{
    const QString base64Lines =
        QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9w"
                       "cXJzdHV2d3h5ejAxMjM0NQ==\n")
            .repeated(200'000);
    const struct
    {
        const char *name;
        QString xml;
        qsizetype length;
    } cases[] = {
        {"an attachment in base64 lines",
         "<r><file>" + base64Lines + "</file><next>after</next></r>", base64Lines.size() + 5},
        {"twenty texts of 1 MB",
         "<r>" + QString("<t>" + QString(1'000'000, 'x') + "</t>").repeated(20) +
             "<next>after</next></r>",
         20'000'005},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome run =
            runQuery(QStringLiteral("concat(string-length(/r), ' ', /r/next)"), c.xml);
        EXPECT_EQ(run.issues, QStringList());
        EXPECT_EQ(run.posted, QStringLiteral("[\n  \"%1 after\"\n]").arg(c.length));
    }
}

// A body nested a million levels deep, or 100 MB of nesting, ends at the parser's depth with the
// warning, long before the helper's limits would end it, and the application holds little more
// than the body's UTF-8 for the helper.
TEST(UlvoXPathTest, DeeplyNestedBodiesEndWithTheDepthWarning)
{
    const QString million = QStringLiteral("<a>").repeated(1'000'000);
    const QString hundredMegabytes = QStringLiteral("<a>").repeated(100'000'000 / 3);
    for (const QString *xml : {&million, &hundredMegabytes}) {
        SCOPED_TRACE(xml->size());
        std::optional<Result<QString, XPathFailure>> result;
        {
            const MemoryCeiling ceiling(qint64(1) << 20);
            const qint64 before = memoryKiB("VmRSS");
            ASSERT_TRUE(resetPeakMemory());
            result.emplace(UlvoXPath::evaluateXPath(QStringLiteral("count(//a)"), *xml, {}));
            EXPECT_LT(memoryKiB("VmHWM") - before, xml->size() / 1024 + 64 * 1024);
        }
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, XPathFailure::Kind::DocumentCut);
        EXPECT_EQ(result->error().reason(),
                  "the XML nests more than 256 levels, deeper than the XML parser reads");
    }
}

// A query that selects a subtree once per level it is nested in repeats the document's innermost
// text that many times, and a string result can repeat the whole document (`concat(/, /, ...)`
// took the application to 3.1 GB); the selection is measured before it reaches the application
// and refused, while memory stays near the document's own. (libxml2 nests XML no deeper than
// 256.)
TEST(UlvoXPathTest, SelectionsThatMultiplyTheDocumentAreRefused)
{
    const QString deep = QStringLiteral("<a>").repeated(250) + QString(2000000, 'x') +
                         QStringLiteral("</a>").repeated(250);
    const QString text =
        QStringLiteral("<r>") + QString(512 << 10, QLatin1Char('x')) + QStringLiteral("</r>");
    const struct
    {
        QString query;
        const QString &xml;
    } cases[] = {
        {QStringLiteral("//*"), deep},
        {QStringLiteral("//node()"), deep},
        {QStringLiteral("concat(") + QStringLiteral("/,").repeated(39) + QStringLiteral("/)"),
         text},
    };
    const QRegularExpression reason(
        QStringLiteral("^The selection is at least (\\d+) times the size of the document; it is "
                       "not shown\\.$"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.left(40).toStdString());
        Outcome outcome;
        {
            const MemoryCeiling ceiling(qint64(1) << 20);
            const qint64 before = memoryKiB("VmRSS");
            ASSERT_TRUE(resetPeakMemory());
            outcome = runNode(c.query, c.xml);
            EXPECT_LT(memoryKiB("VmHWM") - before, 200 * 1024);
        }
        // Named in the output in its place: the node does not fail for what a query selects.
        EXPECT_FALSE(outcome.level);
        const QRegularExpressionMatch match = reason.match(outcome.text);
        ASSERT_TRUE(match.hasMatch()) << outcome.text.left(200).toStdString();
        // The selection was measured up to the bound: 32 times the document.
        EXPECT_GE(match.captured(1).toInt(), 32);
    }
}

// The bound passes what real queries select, and refuses past each of its parts.
TEST(UlvoXPathTest, OrdinarySelectionsPassTheBound)
{
    QString feed = QStringLiteral("<feed>");
    for (int i = 0; i < 2000; ++i)
        feed += QStringLiteral("<entry id=\"%1\"><title>Entry %1</title><author><name>user"
                               "</name></author><content>%2</content></entry>")
                    .arg(i)
                    .arg(QString(40, QLatin1Char('c')));
    feed += QStringLiteral("</feed>");
    EXPECT_EQ(selectedCount("//*", feed), 1 + 2000 * 5);
    EXPECT_EQ(selectedCount("/*", feed), 1);

    // 10 levels around 100 characters; a flat document larger than the ceiling.
    const GrowthBound bound{256, 4, 1024};
    const QString deepXml = QStringLiteral("<a>").repeated(10) + QString(100, 'x') +
                            QStringLiteral("</a>").repeated(10);
    const auto refused = UlvoXPath::evaluateXPath("//*", deepXml, {}, {}, bound);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, XPathFailure::Kind::SelectionTooLarge);
    EXPECT_EQ(refused.error().reason(),
              "The selection is at least 4 times the size of the document; it is not shown.");
    const QString flat =
        QLatin1Char('[') + QStringLiteral("12345,").repeated(400) + QStringLiteral("0]");
    EXPECT_TRUE(UlvoXPath::evaluateXPath("/*", QLatin1String("<r>") + flat + QLatin1String("</r>"),
                                         {}, {}, bound)
                    .ok());
}

// Each selected node counted as 128 bytes whatever its text, under a ceiling of 64 MiB: `//id` on
// an export of 600,000 rows was refused as "at least 2 times the size of the document" for 4 MB
// of ids. Memory is the helper's to bound now, and a selection is measured by its text alone:
// the export gives every id, a flat document of tiny elements every node, and the application's
// memory stays within a few times the body.
TEST(UlvoXPathTest, SelectionsAreMeasuredByTheirText)
{
    QString rows = QStringLiteral("<export>");
    rows.reserve(24 << 20);
    for (int i = 0; i < 600'000; ++i)
        rows += QStringLiteral("<r><id>") + QString::number(i) +
                QStringLiteral("</id><n>name of row</n></r>");
    rows += QStringLiteral("</export>");
    const QString flat = QStringLiteral("<r>") +
                         QStringLiteral("<a>x</a>").repeated((qsizetype(5) << 20) / 8) +
                         QStringLiteral("</r>");
    const struct
    {
        const char *name;
        const char *query;
        const QString &xml;
        qsizetype count;
        const char *last;
    } cases[] = {
        {"every id of an export", "//id", rows, 600'000, "599999"},
        {"every node of a flat document", "//node()", flat, 1 + 2 * (qsizetype(5) << 20) / 8, "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Result<QString, XPathFailure>> result;
        {
            const MemoryCeiling ceiling(qint64(1) << 20);
            const qint64 before = memoryKiB("VmRSS");
            ASSERT_TRUE(resetPeakMemory());
            result.emplace(UlvoXPath::evaluateXPath(QString::fromLatin1(c.query), c.xml, {}));
            // Five times the body as this process holds it, in UTF-16: mostly the output, whose
            // lines are longer than the tiniest nodes' text.
            EXPECT_LT(memoryKiB("VmHWM") - before, 5 * 2 * c.xml.size() / 1024);
        }
        ASSERT_TRUE(result->ok()) << result->error().reason().toStdString();
        const auto values = parseJson(result->value().toUtf8());
        ASSERT_TRUE(values && values->is_array());
        EXPECT_EQ(qsizetype(values->size()), c.count);
        EXPECT_EQ(values->back(), c.last);
    }
}

// libxml2's tree of tiny elements takes fifty times their text, and a query can take the square of
// the document's size: each killed the application or kept a core busy after Stop. Each now ends
// the helper at one of its limits, the node says which, and the application's memory stays where it
// was.
TEST(UlvoXPathTest, HostileBodiesAndQueriesEndTheHelperNotTheApplication)
{
    const QString tiny = QStringLiteral("<r>") +
                         QStringLiteral("x<a/>").repeated((qsizetype(16) << 20) / 5) +
                         QStringLiteral("</r>");
    const QString elements = QStringLiteral("<r>") + QStringLiteral("<a>x</a>").repeated(125'000) +
                             QStringLiteral("</r>");
    const auto megabytes = [](const QString &xml) {
        return UlvoXPath::limitsFor(xml.toUtf8().size()).addressSpace >> 20;
    };
    const struct
    {
        const char *name;
        QString query;
        const QString &xml;
        QString warning;
    } cases[] = {
        {"a body of the tiniest elements", QStringLiteral("count(/r)"), tiny,
         QStringLiteral("XPath not evaluated: this XML would take more than %1 MB of memory to "
                        "read and query.")
             .arg(megabytes(tiny))},
        {"a query that takes the square of the document", QStringLiteral("//*[count(//*) > 0]"),
         elements,
         QStringLiteral("XPath not evaluated: the query would take more than %1 seconds of "
                        "processor time over this XML.")
             .arg(UlvoXPath::limitsFor(elements.toUtf8().size()).cpuSeconds)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryCeiling ceiling(qint64(1) << 20);
        const qint64 before = memoryKiB("VmRSS");
        ASSERT_TRUE(resetPeakMemory());
        const Outcome outcome = runNode(c.query, c.xml);
        EXPECT_LT(memoryKiB("VmHWM") - before, 200 * 1024);
        EXPECT_EQ(outcome.text, c.warning);
        EXPECT_EQ(outcome.level, ErrorLevel::Warning);
    }
}

// A query that takes the square of the document kept a core busy for as long as it ran: Stop now
// kills the helper, and the run ends at once.
TEST(UlvoXPathTest, StopEndsAnEvaluationWithinASecond)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<PathNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    PathNodePropertyWrapper settings;
    settings.type = PathType::XPath;
    settings.path.body = QStringLiteral("//*[count(//*) > 0]");
    node->pathProperty()->setValue(settings);
    feed->runPayloads.append(std::make_shared<DocumentPayload>(textDocument(
        QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(250'000) + QStringLiteral("</r>"),
        DocumentLang::XML)));

    expectStopEndsTheHelper(project, "ulvo-xpath");
}

// What the helper answers is read, not trusted: libxml2's fixed limit on the nodes of a step and a
// document it read in part are warnings in words, and an answer out of its form is the helper
// failing, never values.
TEST(UlvoXPathTest, WhatTheHelperAnswersIsChecked)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct RealHelperAgain
    {
        ~RealHelperAgain()
        {
            HelperRun::setProgramPath(UlvoXPath::kHelperProgram,
                                      QStringLiteral(ULVO_XPATH_EXECUTABLE));
        }
    } realHelperAgain;
    const struct
    {
        const char *name;
        QByteArray answer;
        QString warning;
    } cases[] = {
        {"libxml2's limit on a step's nodes",
         "E\\002\\000\\000\\000\\065\\000\\000\\000Memory allocation failed : growing "
         "nodeset hit limit\\n",
         "XPath not evaluated: the query passes more nodes through one of its steps than the XPath "
         "engine can hold."},
        {"a text without its end", "Nvalue",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
        {"a refusal within the limit it was given", "L\\001\\000\\000\\000\\000\\000\\000\\000",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
        {"a tag of no answer", "Qvalue",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
        {"a document read to line 3", "CU\\003\\000\\000\\000",
         "XPath not evaluated: the XML parser stopped reading this XML at line 3, before its end "
         "(another root element, or text it could not read, follows there)."},
        {"a cut for a reason of no name", "CQ\\003\\000\\000\\000",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
        {"a cut without its figure", "CU\\003",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
        {"a depth of no levels", "CD\\000\\000\\000\\000",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
        {"a figure where the reason has none", "CE\\001\\000\\000\\000",
         "XPath not evaluated: the XPath process stopped unexpectedly."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name).replace(' ', '-'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ncat >/dev/null; printf '" + c.answer + "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        HelperRun::setProgramPath(UlvoXPath::kHelperProgram, path);
        const Outcome outcome = runNode(QStringLiteral("/r"), QStringLiteral("<r/>"));
        EXPECT_EQ(outcome.text, c.warning);
        EXPECT_EQ(outcome.level, ErrorLevel::Warning);
    }
}

TEST(UlvoXPathTest, XPathFailuresSayWhyAndPrintNothing)
{
    testing::internal::CaptureStderr();
    QString message;
    try {
        static_cast<void>(UlvoXPath::evaluateXPath("unknown(1)", "<r/>", {}));
    } catch (const XmlError &error) {
        message = error.localizedDescription();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(message.contains("function unknown not found")) << message.toStdString();
}

// The same files and queries through lxml: our text contents must be lxml's, and both must refuse
// the same expressions.
TEST(UlvoXPathTest, XPathAgreesWithLxml)
{
    QTemporaryDir folder;
    const QString documents[] = {
        "<?xml version=\"1.0\"?>\n<catalog xmlns:m=\"urn:meta\">\n"
        "  <item id=\"1\" m:tag=\"new\">a<b>c</b></item>\n"
        "  <item id=\"2\"><!-- note -->Grüße &amp; <![CDATA[<raw>]]></item>\n"
        "  <m:info>x/y</m:info>\n</catalog>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><v>é</v></r>",
        "<!DOCTYPE r [<!ENTITY e \"expanded\">]><r><v>&e;</v><v>plain</v></r>",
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
                ours.append(
                    parseJson(UlvoXPath::evaluateXPath(query, xml, {}).value().toUtf8()).value());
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
