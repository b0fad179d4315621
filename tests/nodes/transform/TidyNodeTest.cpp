#include "nodes/transform/TidyNode.h"
#include "../NodeTestSupport.h"
#include "graph/NodeError.h"
#include "records/MediaPayload.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const QString kMessyHtml = QStringLiteral(
    "<html><head><title>Caf\u00e9</title></head><body><p>one<p>two <b>bold <i>both</b> "
    "italic</i><br><img src=x.png><ul><li>a<li>b</ul></body></html>");

// What the tidy command prints for `text` with the options TidyUtil pins.
QString tidyCommand(const QString &text, TidyOutputType type)
{
    QProcess tidy;
    tidy.start(QStringLiteral("tidy"), TidyUtil::commandLineOptions(type));
    tidy.write(text.toUtf8());
    tidy.closeWriteChannel();
    EXPECT_TRUE(tidy.waitForFinished(30000)) << tidy.errorString().toStdString();
    return QString::fromUtf8(tidy.readAllStandardOutput());
}

} // namespace

TEST(TidyNodeTest, CleansLikeTheTidyCommandWithTheSameOptions)
{
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><list><item a=\"1\">x</item>"
                                       "<item/><empty></empty></list>");
    const struct
    {
        TidyOutputType type;
        QString input;
    } cases[] = {
        {TidyOutputType::HTML, kMessyHtml},
        {TidyOutputType::XHTML, kMessyHtml},
        {TidyOutputType::XML, xml},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tidyOutputTypeTitle(c.type).toStdString());
        QString diagnostics;
        const auto cleaned = TidyUtil::tidyString(c.input, c.type, &diagnostics);
        ASSERT_TRUE(cleaned);
        EXPECT_FALSE(cleaned.value().isEmpty());
        EXPECT_EQ(cleaned.value(), tidyCommand(c.input, c.type));
    }
    EXPECT_TRUE(TidyUtil::tidyString(kMessyHtml, TidyOutputType::XHTML).value().contains("<br />"));
}

TEST(TidyNodeTest, RunChecksTheInputKindAndPostsTheOutputLanguage)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<TidyNode>(*project);
    node->property<StringProperty>("node.label")->setValue("Cleaner");
    EXPECT_TRUE(node->execute(*project, nullptr).messages.isEmpty());
    auto feed = feedInto(*project, node->ports().at(0));

    struct Case
    {
        DocumentLang language;
        TidyOutputType type;
        std::optional<DocumentLang> posted;
        const char *refusal;
    };
    const Case cases[] = {
        {DocumentLang::HTML, TidyOutputType::XHTML, DocumentLang::XHTML, nullptr},
        {DocumentLang::XHTML, TidyOutputType::HTML, DocumentLang::HTML, nullptr},
        {DocumentLang::SVG, TidyOutputType::XML, DocumentLang::XML, nullptr},
        {DocumentLang::Text, TidyOutputType::HTML, {}, "Unsupported document input (Text)"},
        {DocumentLang::JSON, TidyOutputType::HTML, {}, "Unsupported document input (JSON)"},
        {DocumentLang::MarkDown, TidyOutputType::HTML, {}, "Unsupported document input (Markdown)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.language));
        project->messageBus().clear();
        feed->postDocument(*project, textDocument(QStringLiteral("<p>x"), c.language));
        TidyNodePropertyWrapper settings;
        settings.outputType = c.type;
        node->tidyProperty()->setValue(settings);
        try {
            const auto posted = postedDocument(node->execute(*project, nullptr));
            ASSERT_TRUE(c.posted && posted);
            EXPECT_EQ(posted->data().language, *c.posted);
            EXPECT_EQ(posted->data().createdBy, "Cleaner");
            EXPECT_EQ(posted->data().body, TidyUtil::tidyString("<p>x", c.type).value());
        } catch (const NodeError &error) {
            ASSERT_TRUE(c.refusal) << error.message.toStdString();
            EXPECT_EQ(error.message, c.refusal);
            EXPECT_EQ(error.level, ErrorLevel::Warning);
        }
    }
}

TEST(TidyNodeTest, ResponseBodiesPassByTheirContentType)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("body");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>");
    file.close();

    auto project = std::make_shared<Project>();
    auto node = addNode<TidyNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    for (const auto &[contentType, refusal] :
         {std::pair{"image/svg+xml", ""},
          std::pair{"application/xhtml+xml", "Unsupported document input (XHTML)"}}) {
        SCOPED_TRACE(contentType);
        project->messageBus().clear();
        auto media = std::make_shared<Media>(std::nullopt, QString::fromLatin1(contentType),
                                             QUrl::fromLocalFile(path), std::nullopt, 60);
        feed->post(*project, std::make_shared<MediaPayload>(media));
        try {
            EXPECT_TRUE(postedDocument(node->execute(*project, nullptr)));
            EXPECT_STREQ(refusal, "");
        } catch (const NodeError &error) {
            EXPECT_EQ(error.message, refusal);
        }
    }

    TidyNodeProperty property;
    property.setEncodedValue(QStringLiteral(
        R"({"options":{"holder":{},"flags":{},"storeEncrypted":true},"outputType":2})"));
    EXPECT_EQ(property.value().outputType, TidyOutputType::XML);
    property.setEncodedValue(QStringLiteral(
        R"({"options":{"holder":{},"flags":{},"storeEncrypted":true},"outputType":3})"));
    EXPECT_EQ(property.value().outputType, TidyOutputType::XML) << "an unknown type is not read";
}

// Markup too deep for libtidy goes on as it came, in the output type's language, and the run says
// why, as the JSON formatter's note does for JSON it leaves as received.
TEST(TidyNodeTest, MarkupTooDeepToCleanGoesOnAsReceivedWithANote)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<TidyNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    const QString deep = QStringLiteral("<div>").repeated(100'000);
    feed->postDocument(*project, textDocument(deep, DocumentLang::HTML));
    TidyNodePropertyWrapper settings;
    settings.outputType = TidyOutputType::XHTML;
    node->tidyProperty()->setValue(settings);

    RecordingDelegate delegate;
    const auto posted = postedDocument(node->execute(*project, &delegate));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, deep);
    EXPECT_EQ(posted->data().language, DocumentLang::XHTML);
    EXPECT_EQ(delegate.issues, QStringList{"This markup is passed on as received, not cleaned: it "
                                           "is nested more than 1000 levels deep."});
    EXPECT_EQ(delegate.levels, QList<ErrorLevel>{ErrorLevel::Warning});
}
