#include "nodes/data/UlvoXPath.h"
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

// How many texts a query selects; -1 when it is refused or gives no array.
qsizetype selectedCount(const QString &query, const QString &xml)
{
    const auto result = UlvoXPath::evaluateXPath(query, xml, {});
    const auto parsed = result ? parseJson(result.value().toUtf8()) : std::nullopt;
    return parsed && parsed->is_array() ? qsizetype(parsed->size()) : -1;
}

} // namespace

// A query that selects a subtree once per level it is nested in repeats the document's innermost
// text that many times; the selection is measured before its text is built and refused, while
// memory stays near the document's own. (libxml2 nests XML no deeper than 256.)
TEST(UlvoXPathTest, SelectionsThatMultiplyTheDocumentAreRefused)
{
    const QString xml = QStringLiteral("<a>").repeated(250) + QString(2000000, 'x') +
                        QStringLiteral("</a>").repeated(250);
    const QRegularExpression reason(
        QStringLiteral("^The selection is at least (\\d+) times the size of the document; it is "
                       "not shown\\.$"));
    for (const char *query : {"//*", "//node()"}) {
        SCOPED_TRACE(query);
        std::optional<Result<QString, SelectionTooLarge>> result;
        {
            const MemoryCeiling ceiling(qint64(1) << 20);
            const qint64 before = memoryKiB("VmRSS");
            ASSERT_TRUE(resetPeakMemory());
            result.emplace(UlvoXPath::evaluateXPath(QString::fromLatin1(query), xml, {}));
            EXPECT_LT(memoryKiB("VmHWM") - before, 200 * 1024);
        }
        ASSERT_FALSE(result->ok());
        const QRegularExpressionMatch match = reason.match(result->error().reason());
        ASSERT_TRUE(match.hasMatch()) << result->error().reason().toStdString();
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
    const auto refused = UlvoXPath::evaluateXPath("//*", deepXml, {}, bound);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().reason(),
              "The selection is at least 4 times the size of the document; it is not shown.");
    const QString flat =
        QLatin1Char('[') + QStringLiteral("12345,").repeated(400) + QStringLiteral("0]");
    EXPECT_TRUE(UlvoXPath::evaluateXPath("/*", QLatin1String("<r>") + flat + QLatin1String("</r>"),
                                         {}, bound)
                    .ok());
}

// Every selected node costs far more than the few bytes of a tiny element (libxml2's node set,
// the list of texts, the output's lines): `//node()` over 16 MB of `<a>x</a>` took 933 MB. A
// selection of many tiny nodes is measured by what it costs and refused past the bound, while
// ordinary selections of a document of the same size pass; either way memory stays near what the
// parsed document takes itself.
TEST(UlvoXPathTest, SelectionsOfManyTinyNodesAreMeasuredByWhatTheyCost)
{
    // 5 MiB of the tiniest elements with text, and 4 MiB of entries of a feed.
    const QString flat = QStringLiteral("<r>") +
                         QStringLiteral("<a>x</a>").repeated((qsizetype(5) << 20) / 8) +
                         QStringLiteral("</r>");
    QString feed = QStringLiteral("<feed>");
    int entries = 0;
    for (; feed.size() < (qsizetype(4) << 20); ++entries) {
        feed += QStringLiteral("<entry id=\"%1\"><title>Entry %1</title><author><name>user%2"
                               "</name></author><content>Some text of entry %1.</content>"
                               "</entry>")
                    .arg(entries)
                    .arg(entries % 97);
    }
    feed += QStringLiteral("</feed>");
    const struct
    {
        const char *name;
        const char *query;
        const QString &xml;
        // How many texts it selects; none when it is refused.
        std::optional<qsizetype> selected;
    } cases[] = {
        {"every node of a flat document", "//node()", flat, std::nullopt},
        {"every element of it", "//a", flat, std::nullopt},
        {"a hundred thousand of its elements", "/r/a[position() <= 100000]", flat, 100000},
        {"every element of a feed", "//*", feed, 1 + qsizetype(entries) * 5},
        {"every id of a feed", "//entry/@id", feed, entries},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Result<QString, SelectionTooLarge>> result;
        {
            const MemoryCeiling ceiling(qint64(1) << 20);
            const qint64 before = memoryKiB("VmRSS");
            ASSERT_TRUE(resetPeakMemory());
            result.emplace(UlvoXPath::evaluateXPath(QString::fromLatin1(c.query), c.xml, {}));
            // Mostly the parsed document's own tree; building all of `//node()` took 750 MiB
            // here (under the sanitizers).
            EXPECT_LT(memoryKiB("VmHWM") - before, 500 * 1024);
        }
        if (!c.selected) {
            ASSERT_FALSE(result->ok());
            // 64 MiB, the ceiling, and just over.
            EXPECT_EQ(result->error().reason(), QStringLiteral("The selection is at least 12 times "
                                                               "the size of the document; it is "
                                                               "not shown."));
            continue;
        }
        ASSERT_TRUE(result->ok()) << result->error().reason().toStdString();
        const auto parsed = parseJson(result->value().toUtf8());
        ASSERT_TRUE(parsed && parsed->is_array());
        EXPECT_EQ(qsizetype(parsed->size()), *c.selected);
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
