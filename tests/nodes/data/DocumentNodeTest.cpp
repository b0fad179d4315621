/*
 * Runs a DocumentNode inside small projects and checks the document it posts apart from the one it
 * stores, since filling in tokens and recognising a language change the first and leave the second
 * alone. documentNode makes a node with a given document, and SetBench adds a feed at the Set
 * input together with the two options that decide how input is taken in. Messages have to be
 * posted, and source nodes executed, before the node under test executes. Editing during a run,
 * stored records, completion entries and the limits on repeated values are covered as well.
 */
#include "nodes/data/DocumentNode.h"
#include "../NodeTestSupport.h"
#include "graph/Link.h"
#include "graph/NodeError.h"
#include "nodes/transform/TidyNode.h"
#include "records/CollectionPayload.h"
#include "records/MediaPayload.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using DocumentSettings = DocumentPropertyWrapper;

// The new node is already in the project when it is returned. Pass an id when a token has to name
// the node; an empty one keeps the id it was made with.
std::shared_ptr<DocumentNode> documentNode(Project &project, const Document &document,
                                           const QString &id = {})
{
    auto node = addNode<DocumentNode>(project);
    if (!id.isEmpty())
        node->setId(id);
    // Starts from the node's present settings so that its default options survive; just the
    // document is replaced.
    DocumentSettings settings = node->documentProperty()->value();
    settings.document = document;
    node->documentProperty()->setValue(settings);
    return node;
}

// A node whose Set input receives `payloads`, configured with the two input switches.
struct SetBench
{
    // Declared first because the constructor body builds the node and the feed inside it.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<DocumentNode> node;
    std::shared_ptr<FeedNode> feed;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    // The options are changed through the pointer shared with the property, after documentNode has
    // stored its settings, so no second setValue is needed.
    SetBench(const Document &stored, bool infer, bool autoFormat)
    {
        node = documentNode(*project, stored);
        const auto options = node->documentProperty()->value().options;
        options->setBool(infer, DocumentSettings::inferContentTypeAndEncodingKey);
        options->setBool(autoFormat, DocumentSettings::autoFormatInputKey);
        feed = feedInto(*project, node->ports().at(0));
    }
    // Returns the stored document and drops the node's result. A case that needs the posted
    // document executes the node itself.
    Document run()
    {
        node->execute(*project, delegate.get());
        return node->documentProperty()->value().document;
    }
};

} // namespace

TEST(DocumentNodeTest, NewNodePostsAnEmptyTextDocumentItCreated)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<DocumentNode>(*project);
    node->setId("doc123");
    EXPECT_EQ(node->ports().at(0)->portType(), PortType::Set);
    EXPECT_TRUE(node->ports().at(0)->isDestructive());
    const NodeResult result = node->execute(*project, nullptr);
    EXPECT_EQ(result.status, TriggerStatus::Ok);
    const auto posted = postedDocument(result);
    ASSERT_TRUE(posted);
    Document expected = textDocument(QString());
    // The comparison covers createdBy too, which is "document~" followed by the node's id; that is
    // why the id is fixed above.
    expected.createdBy = QStringLiteral("document~doc123");
    EXPECT_EQ(posted->data(), expected);
}

TEST(DocumentNodeTest, TemplateVariablesComeFromTheAuxInputAndStayInTheStoredBody)
{
    struct Case
    {
        const char *name;
        QString body;
        bool variables;
        const char *posted;
    };
    // A path can go through objects and list positions: user.ids[1] in the source below is the
    // second of 7 and 8, so "8" is posted. A path that leads nowhere leaves the token as typed.
    const Case cases[] = {
        {"resolved", "Bearer {{src001.Document.token}}!", true, "Bearer abc!"},
        {"nested", "{{src001.Document.user.ids[1]}}", true, "8"},
        {"unknown path", "{{src001.Document.missing}}", true, "{{src001.Document.missing}}"},
        {"variables off", "{{src001.Document.token}}", false, "{{src001.Document.token}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto project = std::make_shared<Project>();
        auto source = documentNode(
            *project, textDocument(R"({"token":"abc","user":{"ids":[7,8]}})", DocumentLang::JSON),
            "src001");
        Document templateDocument = textDocument(c.body);
        // Replacing the flags with wrap alone takes away the variable flag, and the token then
        // goes out untouched.
        if (!c.variables)
            templateDocument.flags = {OptionFlag::wrap};
        auto node = documentNode(*project, templateDocument);
        link(*project, source->ports().at(2), node->ports().at(1));

        runProject(project);
        const auto message = project->messageBus().firstMessage(*node->ports().at(2));
        ASSERT_TRUE(message);
        const auto posted = std::dynamic_pointer_cast<const DocumentPayload>(message->payload);
        EXPECT_EQ(posted->data().body, c.posted);
        // The stored template keeps its tokens, so a later run can fill them with new values.
        EXPECT_EQ(node->documentProperty()->value().document.body, c.body);
    }
}

TEST(DocumentNodeTest, TypedTextGoesOutAsTheKindItShowsItselfToBe)
{
    struct Case
    {
        const char *body;
        DocumentLang posted;
        DocumentLang stored = DocumentLang::Text;
    };
    // Recognition applies to documents stored as Text; the last two cases show that a chosen
    // language is kept whatever the body looks like. JSON has to be a complete object or list, so
    // a bare string or number stays Text though it is valid JSON. For markup the first real tag
    // decides, after any declaration or closed comment: HTML names in either case give HTML, svg
    // gives SVG and other names XML.
    const Case cases[] = {
        {R"({"a": 1})", DocumentLang::JSON},
        {"\n  [1, {\"b\": null}]\n", DocumentLang::JSON},
        {"\xef\xbb\xbf{}", DocumentLang::JSON},
        {R"({"a": )", DocumentLang::Text},
        {R"("a string")", DocumentLang::Text},
        {"42", DocumentLang::Text},
        {R"(see {"a": 1})", DocumentLang::Text},
        {"<!DOCTYPE html>\n<html><body>Hi</body></html>", DocumentLang::HTML},
        {"<!-- page --><HTML lang=\"en\"></HTML>", DocumentLang::HTML},
        {"<p>Hello <b>you</b></p>", DocumentLang::HTML},
        {R"(<?xml version="1.0"?><note><to>A</to></note>)", DocumentLang::XML},
        {"<user id=\"1\"/>", DocumentLang::XML},
        {R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg"/>)", DocumentLang::SVG},
        {"<!DOCTYPE svg><svg></svg>", DocumentLang::SVG},
        {"< 3 apples", DocumentLang::Text},
        {"<!-- never closed <p>", DocumentLang::Text},
        {"a < b", DocumentLang::Text},
        {"", DocumentLang::Text},
        {R"({"a": 1})", DocumentLang::MarkDown, DocumentLang::MarkDown},
        {"<p>x</p>", DocumentLang::XML, DocumentLang::XML},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto project = std::make_shared<Project>();
        auto node = documentNode(*project, textDocument(QString::fromUtf8(c.body), c.stored));
        const auto posted = postedDocument(node->execute(*project, nullptr));
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->data().language, c.posted);
        // Recognising the language must not touch the text, including the line breaks around it.
        EXPECT_EQ(posted->data().body, QString::fromUtf8(c.body));
        EXPECT_EQ(node->documentProperty()->value().document.language, c.stored)
            << "the stored document keeps its language";
    }

    // As a request body, typed JSON names itself; typed HTML can be cleaned.
    auto project = std::make_shared<Project>();
    auto json = documentNode(*project, textDocument(R"({"a": 1})"));
    const auto body = postedDocument(json->execute(*project, nullptr));
    // The header follows the language that was recognised, not the Text the node has stored.
    ASSERT_EQ(body->headers().size(), 1);
    EXPECT_EQ(body->headers().first().value, "application/json; charset=utf-8");

    // TidyNode does its work in a helper program, so the path is set before the run begins.
    HelperRun::setProgramPath(TidyUtil::kHelperProgram, QStringLiteral(ULVO_TIDY_EXECUTABLE));
    auto page = documentNode(*project, textDocument("<p>Hello</p>"));
    auto tidy = addNode<TidyNode>(*project);
    link(*project, page->ports().at(2), tidy->ports().at(0));
    const auto delegate = runProject(project);
    EXPECT_TRUE(delegate->issues.isEmpty()) << delegate->issues.join('\n').toStdString();
    const auto cleaned = project->messageBus().firstMessage(*tidy->ports().at(1));
    ASSERT_TRUE(cleaned);
    EXPECT_TRUE(cleaned->payload->text().contains("Hello"));
}

TEST(DocumentNodeTest, SetInputReplacesTheStoredDocument)
{
    const Document storedText = textDocument("old");
    Document latin1Json = textDocument(R"({"a":[1,2]})", DocumentLang::JSON);
    latin1Json.encoding = StringEncoding::isoLatin1;
    const Document brokenJson = textDocument(R"({"a":)", DocumentLang::JSON);
    // The expected layout after formatting: four spaces for each level and no line break at the
    // end.
    const QString formatted = QStringLiteral("{\n    \"a\": [\n        1,\n        2\n    ]\n}");
    struct Case
    {
        const char *name;
        Document stored;
        bool infer;
        bool autoFormat;
        // Empty means that a payload of another kind is posted in place of a document.
        std::optional<Document> input;
        DocumentLang language;
        StringEncoding encoding;
        QString body;
    };
    // With infer on, language and encoding come from the input; with it off they stay as stored
    // and the body alone is replaced. Formatting then goes by the resulting language: the same
    // JSON text is left alone in a Text document and re-indented in a JSON one. Text that does not
    // parse is kept as it came.
    const Case cases[] = {
        {"infer takes the whole document", storedText, true, false, latin1Json, DocumentLang::JSON,
         StringEncoding::isoLatin1, latin1Json.body},
        {"without infer only the text", storedText, false, false, latin1Json, DocumentLang::Text,
         StringEncoding::utf8, latin1Json.body},
        {"JSON re-indented", storedText, true, true, latin1Json, DocumentLang::JSON,
         StringEncoding::isoLatin1, formatted},
        {"invalid JSON kept", storedText, true, true, brokenJson, DocumentLang::JSON,
         StringEncoding::utf8, brokenJson.body},
        {"stored Text is not re-indented", storedText, false, true, latin1Json, DocumentLang::Text,
         StringEncoding::utf8, latin1Json.body},
        {"stored JSON re-indented without infer", textDocument("[]", DocumentLang::JSON), false,
         true, latin1Json, DocumentLang::JSON, StringEncoding::utf8, formatted},
        {"other payloads change nothing", storedText, true, true, std::nullopt, DocumentLang::Text,
         StringEncoding::utf8, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetBench bench(c.stored, c.infer, c.autoFormat);
        if (c.input) {
            bench.feed->postDocument(*bench.project, *c.input);
            // Waits at the same port behind the first document; the expected body shows that one
            // message is taken per execution.
            bench.feed->postDocument(*bench.project, textDocument("second message is ignored"));
        } else {
            bench.feed->post(*bench.project, std::make_shared<CollectionPayload>(QvCollection{}));
        }
        const Document stored = bench.run();
        EXPECT_EQ(stored.language, c.language);
        EXPECT_EQ(stored.encoding, c.encoding);
        EXPECT_EQ(stored.body, c.body);
        // The property is marked stale when a document was taken in, and a payload of another kind
        // leaves the mark off.
        EXPECT_EQ(bench.node->documentProperty()->isStale(), c.input.has_value());
        EXPECT_TRUE(bench.delegate->issues.isEmpty());
    }

    // Formatting belongs to taking in input, so JSON that was stored by hand keeps its layout even
    // with the option on.
    SetBench noMessage(textDocument(R"({"a":1})", DocumentLang::JSON), true, true);
    EXPECT_EQ(noMessage.run().body, R"({"a":1})") << "nothing at Set, nothing re-indented";
}

TEST(DocumentNodeTest, SetFromResponseBodiesInTheirOwnCharset)
{
    QTemporaryDir folder;
    const QString textPath = folder.filePath("latin1");
    const QString imagePath = folder.filePath("image");
    // Six bytes of ISO-8859-1 text, where e9 is é and bd is ½, and the eight-byte PNG signature.
    // Neither is valid UTF-8, so reading the text without its declared charset would not give the
    // expected body.
    for (const auto &[path, bytes] : {std::pair{textPath, QByteArray("caf\xe9 \xbd")},
                                      std::pair{imagePath, QByteArray("\x89PNG\r\n\x1a\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes reach the disk at the latest when file is destroyed at the end of each pass,
        // before a payload refers to the path.
        file.write(bytes);
    }

    SetBench bench(textDocument("old"), true, false);
    // The media type gives the language and its charset the encoding; with infer on, both replace
    // the stored ones.
    bench.feed->post(*bench.project, std::make_shared<MediaPayload>(std::make_shared<Media>(
                                         std::nullopt, "text/html; charset=ISO-8859-1",
                                         QUrl::fromLocalFile(textPath), std::nullopt, 6)));
    const Document stored = bench.run();
    EXPECT_EQ(stored.body, QStringLiteral("café ½"));
    EXPECT_EQ(stored.language, DocumentLang::HTML);
    EXPECT_EQ(stored.encoding, StringEncoding::isoLatin1);

    SetBench image(textDocument("kept"), true, false);
    image.feed->post(*image.project, std::make_shared<MediaPayload>(std::make_shared<Media>(
                                         std::nullopt, "image/png", QUrl::fromLocalFile(imagePath),
                                         std::nullopt, 8)));
    // Executed directly because the posted document is needed. An image gives a warning and does
    // not stop the node, which goes on to post the document it had.
    const NodeResult result = image.node->execute(*image.project, image.delegate.get());
    EXPECT_EQ(image.delegate->issues, QStringList{"Input payload was of unsupported content type"});
    EXPECT_EQ(image.delegate->levels, QList<ErrorLevel>{ErrorLevel::Warning});
    EXPECT_EQ(postedDocument(result)->data().body, "kept");
}

TEST(DocumentNodeTest, APanelThatLoadedBeforeARunCannotOverwriteItsResult)
{
    SetBench bench(textDocument("old"), true, false);
    const auto property = bench.node->documentProperty();
    // Revision and settings are read together before the run, as an editing panel would hold them
    // while the run goes on.
    const quint64 loaded = property->runRevision();
    DocumentSettings panelCopy = property->value();

    bench.feed->postDocument(*bench.project, textDocument("from the run"));
    bench.run();
    panelCopy.document.body = QStringLiteral("panel text");
    // The run has moved the revision past the one the panel loaded, so the edit is refused and the
    // document from the run stays.
    EXPECT_FALSE(property->storeEdited(panelCopy, loaded));
    EXPECT_EQ(property->value().document.body, "from the run");

    property->setStale(false);
    // The same edit is accepted once it names the current revision and the stale mark has been
    // cleared.
    EXPECT_TRUE(property->storeEdited(panelCopy, property->runRevision()));
    EXPECT_EQ(property->value().document.body, "panel text");
}

TEST(DocumentNodeTest, StoredRecordsRemappingAndCompletion)
{
    DocumentProperty property;
    // A record without options is still read and leaves the three options at their defaults: infer
    // on, format off and cursor at 0.
    property.setEncodedValue(
        QString::fromUtf8(R"({"document":{"language":2,"body":"{}","encoding":4,"flags":[2]}})"));
    auto options = property.value().options;
    EXPECT_EQ(options->stringValue(DocumentSettings::inferContentTypeAndEncodingKey), "1");
    EXPECT_EQ(options->stringValue(DocumentSettings::autoFormatInputKey), "0");
    EXPECT_EQ(options->stringValue(DocumentSettings::cursorPositionKey), "0");
    EXPECT_EQ(property.value().document.language, DocumentLang::JSON);

    // The options here name the infer key alone. It is read as off, autoFormat still answers "0",
    // and the cursor position has no value, unlike after the record above.
    property.setEncodedValue(QString::fromUtf8(
        R"({"options":{"holder":{"documentnode.options.inferContentTypeAndEncoding":"MA=="},)"
        R"("flags":{},"storeEncrypted":true},"document":{"language":0,"body":"x","encoding":4,"flags":[]}})"));
    options = property.value().options;
    EXPECT_EQ(options->stringValue(DocumentSettings::autoFormatInputKey), "0");
    EXPECT_FALSE(options->boolValue(DocumentSettings::inferContentTypeAndEncodingKey));
    EXPECT_FALSE(options->value(DocumentSettings::cursorPositionKey));
    property.setEncodedValue(QStringLiteral(R"({"options":{}})"));
    EXPECT_EQ(property.value().document.body, "x") << "a record without a document is not read";

    auto project = std::make_shared<Project>();
    auto node = documentNode(*project, textDocument("{{p.Document.a}} {{p.x}} {{ p.y}} {{p}} p.z"));
    // Renames where the id directly follows the braces and a dot directly follows the id. The
    // spaced token, the one without a dot and the plain "p.z" stay as they are.
    node->remapNodeIds({{"p", "q"}});
    EXPECT_EQ(node->documentProperty()->value().document.body,
              "{{q.Document.a}} {{q.x}} {{ p.y}} {{p}} p.z");

    auto target = documentNode(*project, textDocument(""));
    link(*project, node->ports().at(2), target->ports().at(1));
    // From here on the name link means this link and hides the helper function used on the line
    // before.
    const auto link = project->links().first();
    // Asks the node again at each call, so the checks below see the document as it was last set.
    const auto values = [&] {
        QStringList list;
        for (const auto &entry : node->completionEntries(*link))
            list.append(entry.value + QLatin1Char('|') + entry.description);
        return list;
    };
    const QString prefix = node->id() + QStringLiteral(".Document");
    // A Text document that is not JSON offers itself and nothing inside it. Its description is not
    // compared, so just the start of the entry is checked.
    EXPECT_EQ(values().size(), 1);
    EXPECT_TRUE(values().first().startsWith(prefix + QLatin1Char('|')));
    DocumentSettings settings = node->documentProperty()->value();
    settings.document = textDocument(R"({"a":{"b":1},"c":[true]})", DocumentLang::JSON);
    node->documentProperty()->setValue(settings);
    // Skips the entry of the document itself. Paths are offered for the values at the ends, a.b
    // and c[0], and not for the object a or the list c that hold them.
    EXPECT_EQ(values().mid(1),
              (QStringList{prefix + ".a.b|Value from JSON", prefix + ".c[0]|Value from JSON"}));
    // JSON that no longer parses falls back to the single entry of the document, without an error.
    settings.document.body = QStringLiteral("{broken");
    node->documentProperty()->setValue(settings);
    EXPECT_EQ(values().size(), 1);
    // Typed JSON in a Text document goes out as JSON, so its values complete too.
    settings.document = textDocument(R"({"a":{"b":1}})");
    node->documentProperty()->setValue(settings);
    EXPECT_EQ(values().mid(1), QStringList{prefix + ".a.b|Value from JSON"});
}

// A server's reply taken in on Set becomes the template: one that repeats a token naming a large
// value of the context ("{{src001.Document.v}}" 2,500 times over 512 KiB) would fill to gigabytes.
// Such a document fails the run, saying so, before its text is built; a template that uses even
// a large value a few times is filled in.
TEST(DocumentNodeTest, TemplatesThatRepeatALargeValueAreRefused)
{
    // The value is 524,288 characters long. The limit is 32 times the template and the usable
    // values together, so more than 16 Mi characters: three copies make 1.5 Mi and pass, 2,500
    // would make 1,250 Mi.
    const QString values =
        QStringLiteral("{\"v\":\"") + QString(512 * 1024, QLatin1Char('x')) + QStringLiteral("\"}");
    const QString token = QStringLiteral("{{src001.Document.v}}");
    const struct
    {
        const char *name;
        QString received;
        bool refused;
    } cases[] = {
        {"a token repeated 2,500 times", token.repeated(2500), true},
        {"a token three times", token.repeated(3), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetBench bench(textDocument(QString()), true, false);
        auto source = documentNode(*bench.project, textDocument(values, DocumentLang::JSON),
                                   QStringLiteral("src001"));
        link(*bench.project, source->ports().at(2), bench.node->ports().at(1));
        // The bench does not run the whole project, so the source posts its document here, before
        // the template looks for it.
        static_cast<void>(source->execute(*bench.project, nullptr));
        bench.feed->postDocument(*bench.project, textDocument(c.received));

        // Set up after the large inputs have been built, so that its scope covers the filling in
        // and not the making of the test data.
        const MemoryCeiling ceiling(qint64(1) << 20);
        try {
            const auto posted =
                postedDocument(bench.node->execute(*bench.project, bench.delegate.get()));
            EXPECT_FALSE(c.refused);
            ASSERT_TRUE(posted);
            // Filled in completely: no token may be left behind when the document is accepted.
            EXPECT_FALSE(posted->data().body.contains(QStringLiteral("{{")));
        } catch (const NodeError &error) {
            EXPECT_TRUE(c.refused) << error.message.toStdString();
            EXPECT_EQ(error.message,
                      "Variables were not filled in: the document would be at least 32 times the "
                      "size of its text and the values it can use.");
            EXPECT_EQ(error.level, ErrorLevel::Warning);
        }
        // Set stores the received text before its tokens are filled in, so a refused run has still
        // replaced the document.
        EXPECT_EQ(bench.node->documentProperty()->value().document.body, c.received)
            << "what came in is kept";
    }
}

// Completion offers a path per value of the node's JSON, each repeating the keys of every level
// above it: two thousand values under 500 levels would list two million characters for 20 KB.
// Past a bound of the document's length the deeper paths are left out; a flat document of the
// same values lists them all.
TEST(DocumentNodeTest, CompletionPathsStayWithinABoundOfTheDocument)
{
    QString leaves;
    // Builds "k0":0,"k1":0 and so on, with a comma before every member but the first, ready to be
    // put inside one pair of braces.
    for (int i = 0; i < 2000; ++i)
        leaves += QStringLiteral("%1\"k%2\":0").arg(i ? "," : "").arg(i);
    const QString flat = QLatin1Char('{') + leaves + QLatin1Char('}');
    // Puts the flat object under 500 nested objects with the key a. Each path then starts with 500
    // times ".a", which is 1,000 characters, so the 2,000 paths would need over two million.
    const QString deep =
        QStringLiteral("{\"a\":").repeated(500) + flat + QString(500, QLatin1Char('}'));
    auto project = std::make_shared<Project>();
    auto target = documentNode(*project, textDocument(""));
    for (const QString &body : {flat, deep}) {
        auto node = documentNode(*project, textDocument(body, DocumentLang::JSON));
        // The link is made for the call and not added to the project; completionEntries takes it
        // as an argument, so nothing has to run.
        const auto link = Link::make(node->ports().at(2), target->ports().at(1)).value();
        // Counts the entries and adds up their lengths, because the limit is on the characters
        // offered and not on the number of paths.
        qsizetype paths = 0;
        qsizetype length = 0;
        for (const auto &entry : node->completionEntries(*link)) {
            ++paths;
            length += entry.value.size();
        }
        if (body == flat) {
            EXPECT_EQ(paths, 2001) << "the document itself and each value";
        } else {
            // The allowance of a megabyte, beside the entry of the document itself.
            EXPECT_GT(paths, 1);
            // The 100 characters leave room for the entry of the document itself. A full listing,
            // at over two million characters, would fail here.
            EXPECT_LT(length, (qsizetype(1) << 20) + 100);
        }
    }
}
