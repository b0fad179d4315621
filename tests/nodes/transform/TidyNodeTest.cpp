/*
 * Drives the tidy node through a small project, in which a feed node supplies its input and the
 * message bus carries payloads between them. Most cases clear the bus, post one payload, set the
 * output type and execute the node directly, then look at the posted document or the thrown
 * NodeError. One case reads encoded settings into a property without running a node, and the last
 * hands a whole project over to be run and stopped. The project, node and feed are shared by the
 * rows of a table, so each row has to reset what the previous one left.
 */
#include "nodes/transform/TidyNode.h"
#include "../HelperStop.h"
#include "../NodeTestSupport.h"
#include "graph/NodeError.h"
#include "records/MediaPayload.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

TEST(TidyNodeTest, RunChecksTheInputKindAndPostsTheOutputLanguage)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<TidyNode>(*project);
    node->property<StringProperty>("node.label")->setValue("Cleaner");
    // With no feed connected yet, the run has to come back with no messages rather than throw.
    EXPECT_TRUE(node->execute(*project, nullptr).messages.isEmpty());
    auto feed = feedInto(*project, node->ports().at(0));

    // A row sets either `posted` or `refusal`, never both: the one it leaves empty makes the wrong
    // outcome fail.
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
        // Without this, a document from the previous row could still be on the bus when the node
        // runs.
        project->messageBus().clear();
        feed->postDocument(*project, textDocument(QStringLiteral("<p>x"), c.language));
        TidyNodePropertyWrapper settings;
        settings.outputType = c.type;
        node->tidyProperty()->setValue(settings);
        try {
            const auto posted = postedDocument(node->execute(*project, nullptr));
            // Also fails a row that should have been refused but ran through, since its `posted`
            // is empty.
            ASSERT_TRUE(c.posted && posted);
            EXPECT_EQ(posted->data().language, *c.posted);
            // The node's label, set above, is what the document names as its creator.
            EXPECT_EQ(posted->data().createdBy, "Cleaner");
            // The expected text comes from the same cleaning called directly, so this checks that
            // the node passes on input and output type, not what libtidy makes of them.
            EXPECT_EQ(posted->data().body, TidyUtil::tidyString("<p>x", c.type).value());
        } catch (const NodeError &error) {
            // A row that expects a document has a null refusal, so an unexpected error stops here
            // and shows its message.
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
    // Both rows serve the same SVG file, so only the content type can decide the outcome. An empty
    // refusal means the body is accepted.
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
            // Reached only when nothing was thrown, so it fails the XHTML row if its body gets
            // through.
            EXPECT_STREQ(refusal, "");
        } catch (const NodeError &error) {
            EXPECT_EQ(error.message, refusal);
        }
    }

    // One property takes both strings in turn: 2 sets XML, and after the out-of-range 3 the value
    // still has to be XML.
    TidyNodeProperty property;
    property.setEncodedValue(QStringLiteral(
        R"({"options":{"holder":{},"flags":{},"storeEncrypted":true},"outputType":2})"));
    EXPECT_EQ(property.value().outputType, TidyOutputType::XML);
    property.setEncodedValue(QStringLiteral(
        R"({"options":{"holder":{},"flags":{},"storeEncrypted":true},"outputType":3})"));
    EXPECT_EQ(property.value().outputType, TidyOutputType::XML) << "an unknown type is not read";
}

// Markup that cannot be cleaned goes on as it came, in its own language whatever the output type
// (a document keeps its language, a response body takes the one its content type names), and the
// run says why, as the JSON formatter's note does for JSON it leaves as received.
TEST(TidyNodeTest, MarkupThatCannotBeCleanedGoesOnAsReceivedInItsOwnLanguage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // No div is closed, so each sits inside the one before: 2000 levels, twice the 1000 named in
    // the expected warning.
    const QString deepHtml = QStringLiteral("<div>x").repeated(2000);
    const QString deepSvg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\">") +
                            QStringLiteral("<g>").repeated(2000);
    const QString svgPath = folder.filePath("body.svg");
    QFile file(svgPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(deepSvg.toUtf8());
    file.close();

    auto project = std::make_shared<Project>();
    auto node = addNode<TidyNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    const struct
    {
        const char *name;
        std::shared_ptr<const PayloadType> input;
        TidyOutputType type;
        QString body;
        // Follows the input's language and not `type`; the two differ in every row, so a mix-up
        // shows.
        DocumentLang posted;
    } cases[] = {
        {"an HTML document, as XHTML",
         std::make_shared<DocumentPayload>(textDocument(deepHtml, DocumentLang::HTML)),
         TidyOutputType::XHTML, deepHtml, DocumentLang::HTML},
        {"an XHTML document, as HTML",
         std::make_shared<DocumentPayload>(textDocument(deepHtml, DocumentLang::XHTML)),
         TidyOutputType::HTML, deepHtml, DocumentLang::XHTML},
        {"an SVG body, as XML",
         std::make_shared<MediaPayload>(
             std::make_shared<Media>(std::nullopt, QStringLiteral("image/svg+xml"),
                                     QUrl::fromLocalFile(svgPath), std::nullopt, deepSvg.size())),
         TidyOutputType::XML, deepSvg, DocumentLang::SVG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        project->messageBus().clear();
        feed->post(*project, c.input);
        TidyNodePropertyWrapper settings;
        settings.outputType = c.type;
        node->tidyProperty()->setValue(settings);

        // A new delegate for each row, so the exact list below holds this row's single warning and
        // nothing earlier.
        RecordingDelegate delegate;
        const auto posted = postedDocument(node->execute(*project, &delegate));
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->data().body, c.body);
        EXPECT_EQ(posted->data().language, c.posted);
        EXPECT_EQ(delegate.issues,
                  QStringList{"This markup is passed on as received, not cleaned: it is nested "
                              "more than 1000 levels deep."});
        EXPECT_EQ(delegate.levels, QList<ErrorLevel>{ErrorLevel::Warning});
    }
}

// libtidy spent 11 seconds on one element with 60,000 attributes, and nothing could stop it:
// Stop now kills the helper, and the run ends at once, long before the helper's processor-time
// limit would have ended it.
TEST(TidyNodeTest, StopEndsASlowCleaningWithinASecond)
{
    // Builds one element with the distinct attributes a0 to a59999; the nesting stays shallow, so
    // the depth limit does not cut the work short.
    QString page = QStringLiteral("<p");
    for (int i = 0; i < 60'000; ++i)
        page += QStringLiteral(" a%1").arg(i);
    auto project = std::make_shared<Project>();
    auto node = addNode<TidyNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    // The payload is left with the feed instead of being posted here, because this test never
    // executes the node itself: the project is handed over whole.
    feed->runPayloads.append(
        std::make_shared<DocumentPayload>(textDocument(page + ">x", DocumentLang::HTML)));

    expectStopEndsTheHelper(project, "ulvo-tidy");
}
