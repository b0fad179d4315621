/*
 * Runs a CollectionNode inside small projects and compares what it posts with what it keeps. Cases
 * build rows with row and collectionOf, put them into the node through CollectionBench::store,
 * queue input from a linked FeedNode and then execute the node; describe turns posted and stored
 * rows alike into lines that can be compared. Input has to be on the message bus before the bench
 * executes, because the bench executes that one node directly, while runProject runs the feeding
 * nodes too. Delimiter reading, saving and restoring, and the limit on filled-in values are
 * covered as well.
 */
#include "nodes/data/CollectionNode.h"
#include "../../core/TestSecureValueCipher.h"
#include "../NodeTestSupport.h"
#include "graph/Link.h"
#include "graph/NodeError.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/DocumentNode.h"
#include "records/CollectionPayload.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Settings = CollectionPropertyWrapper;

// The default flags are the pair the node gives to rows it makes from a document, so a row built
// here without flags is posted and has its tokens filled in.
QvCollectionElementPtr row(const QString &key, const QString &value = {},
                           QList<OptionFlag> flags = {OptionFlag::enabled, OptionFlag::variable})
{
    auto element = std::make_shared<QvCollectionElement>(key, value, QString());
    element->setFlags(flags);
    return element;
}

// Hands the row objects on by pointer and clones nothing, so a case can tell whether the node made
// its own copies.
QvCollection collectionOf(const QList<QvCollectionElementPtr> &rows,
                          QvCollectionType type = QvCollectionType::dictionary)
{
    return QvCollection{type, rows};
}

// "key[alias]=value" per row.
QStringList describe(const QvCollection &collection)
{
    QStringList rows;
    for (const auto &element : collection.elements) {
        QString text = element->key();
        // The alias is printed beside the key to tell a renamed repeat from a row that really has
        // that key: a second "a" reads "a[a-1]=", a lone "a-1" reads "a-1=".
        if (const auto alias = element->keyAlias())
            text += QLatin1Char('[') + *alias + QLatin1Char(']');
        rows.append(text + QLatin1Char('=') + element->value());
    }
    return rows;
}

// The cases use the node's ports by number: 0 replaces the stored rows, 1 appends to them, 2
// brings in the values for tokens and 3 is the output.
struct CollectionBench
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    // Must stay below project: members are initialised in order of declaration, and this one is
    // inserted into *project.
    std::shared_ptr<CollectionNode> node = addNode<CollectionNode>(*project);

    // Installs a new Settings, so options changed earlier are lost. A case that sets delimiters
    // does so after this call.
    void store(const QList<QvCollectionElementPtr> &rows, bool overwrite = true)
    {
        Settings settings;
        settings.collection = collectionOf(rows);
        settings.options->setBool(overwrite, Settings::overwriteExistingKeysKey);
        node->collectionProperty()->setValue(settings);
    }
    QStringList stored() const { return describe(node->collectionProperty()->value().collection); }
    // Works without a runner or delegate, so a NodeError thrown by the node reaches the caller;
    // the test of repeated large values catches it.
    QStringList run()
    {
        const NodeResult result = node->execute(*project, nullptr);
        // When nothing was posted, value(0) yields a default Message and the check below fails,
        // where an index would run past the end. EXPECT is used because ASSERT cannot leave a
        // function that returns a value.
        const auto posted =
            std::dynamic_pointer_cast<const CollectionPayload>(result.messages.value(0).payload);
        EXPECT_TRUE(posted);
        if (!posted)
            return {};
        // Holds even when the stored collection is a list, as it is after Set takes one in.
        EXPECT_EQ(posted->data().type, QvCollectionType::dictionary);
        return describe(posted->data());
    }
    // Each call adds another feed node, so a case that needs the same feed again keeps the
    // pointer.
    std::shared_ptr<FeedNode> feed(int port) { return feedInto(*project, node->ports().at(port)); }
};

} // namespace

TEST(CollectionNodeTest, OutputRowsGetDashedKeysAndUniqueAliases)
{
    struct Case
    {
        const char *name;
        QStringList keys;
        QStringList expected;
    };
    // An alias must differ from the names already given out, aliases included. In "many repeats"
    // the second and third k become k-1 and k-2; the row really keyed k-2 then finds its name
    // taken and gets k-2-1, and the last k moves on to k-3.
    const Case cases[] = {
        {"no rows", {}, {}},
        {"repeats", {"a", "a", "a-1"}, {"a=", "a[a-1]=", "a-1[a-1-1]="}},
        {"dots", {"x.y", "x-y"}, {"x-y=", "x-y[x-y-1]="}},
        {"many repeats",
         {"k", "k", "k", "k-2", "k"},
         {"k=", "k[k-1]=", "k[k-2]=", "k-2[k-2-1]=", "k[k-3]="}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QvCollectionElementPtr> rows;
        for (const QString &key : c.keys)
            rows.append(row(key));
        EXPECT_EQ(describe(makeOutputCollection(nullptr, rows).value()), c.expected);
    }

    CollectionBench bench;
    // The row "off" lacks the enabled flag and is left out. The dotted key is posted as x-y, so
    // the row that really has that key needs the alias x-y-1.
    bench.store({row("x.y", "1"), row("off", "2", {OptionFlag::variable}), row("x-y", "3")});
    EXPECT_EQ(bench.run(), (QStringList{"x-y=1", "x-y[x-y-1]=3"}));
    auto consumer = addNode<DocumentNode>(*bench.project);
    link(*bench.project, bench.node->ports().at(3), consumer->ports().at(1));
    QStringList completion;
    // Completion has to offer the alias where a row has one, otherwise two rows would be offered
    // under the same path.
    for (const auto &entry : bench.node->completionEntries(*bench.project->links().first()))
        completion.append(entry.value + QLatin1Char('|') + entry.description);
    const QString id = bench.node->id();
    EXPECT_EQ(completion, (QStringList{id + ".Collection.x-y|No description",
                                       id + ".Collection.x-y-1|No description"}));
}

TEST(CollectionNodeTest, ValuesWithTheVariableFlagAreFilledFromTheAuxInput)
{
    auto project = std::make_shared<Project>();
    auto source = addNode<DocumentNode>(*project);
    // A fixed id, because the tokens below name this node by it.
    source->setId("src001");
    DocumentPropertyWrapper document;
    document.document = textDocument(R"({"token":"abc"})", DocumentLang::JSON);
    source->documentProperty()->setValue(document);
    auto node = addNode<CollectionNode>(*project);
    link(*project, source->ports().at(2), node->ports().at(2));
    Settings settings;
    // One row for each outcome: a token that resolves, a token in a row without the variable flag,
    // and a path the source does not have. The last two keep their braces, so an unknown name is
    // not turned into empty text.
    settings.collection =
        collectionOf({row("Authorization", "Bearer {{src001.Document.token}}"),
                      row("Plain", "{{src001.Document.token}}", {OptionFlag::enabled}),
                      row("Unknown", "{{src001.Document.nope}}")});
    node->collectionProperty()->setValue(settings);

    runProject(project);
    // runProject hands back the delegate and not the results, so the posted rows are read from the
    // bus after the run.
    const auto message = project->messageBus().firstMessage(*node->ports().at(3));
    ASSERT_TRUE(message);
    EXPECT_EQ(
        describe(std::dynamic_pointer_cast<const CollectionPayload>(message->payload)->data()),
        (QStringList{"Authorization=Bearer abc", "Plain={{src001.Document.token}}",
                     "Unknown={{src001.Document.nope}}"}));
}

TEST(CollectionNodeTest, AppendAndSetChangeTheStoredRows)
{
    struct Case
    {
        const char *name;
        QList<QvCollectionElementPtr> stored;
        bool overwrite;
        QList<QvCollectionElementPtr> appended;
        QStringList expected;
    };
    // Appended rows are applied one after another. With overwrite on, k=1 replaces k=0 and k=2
    // then replaces k=1; with it off, both are added at the end. Of several stored rows with the
    // same key the first is replaced and the rest stay.
    const Case cases[] = {
        {"overwrite",
         {row("a", "x"), row("k", "0")},
         true,
         {row("k", "1"), row("k", "2")},
         {"a=x", "k=2"}},
        {"no overwrite",
         {row("a", "x"), row("k", "0")},
         false,
         {row("k", "1"), row("k", "2")},
         {"a=x", "k=0", "k=1", "k=2"}},
        {"first of equal keys",
         {row("k", "0"), row("k", "9")},
         true,
         {row("k", "1")},
         {"k=1", "k=9"}},
        {"keys are case-sensitive", {row("k", "0")}, true, {row("K", "1")}, {"k=0", "K=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollectionBench bench;
        bench.store(c.stored, c.overwrite);
        bench.feed(1)->post(*bench.project,
                            std::make_shared<CollectionPayload>(collectionOf(c.appended)));
        bench.run();
        EXPECT_EQ(bench.stored(), c.expected);
        EXPECT_TRUE(bench.node->collectionProperty()->isStale());
    }

    CollectionBench twice;
    twice.store({row("a", "x")}, false);
    auto append = twice.feed(1);
    // Goes through runPayloads because runProject executes the feed as well, so the row is posted
    // anew in each run. Appended rows stay stored between runs, which is why b turns up twice.
    append->runPayloads.append(std::make_shared<CollectionPayload>(collectionOf({row("b", "1")})));
    runProject(twice.project);
    runProject(twice.project);
    EXPECT_EQ(twice.stored(), (QStringList{"a=x", "b=1", "b=1"}));
}

TEST(CollectionNodeTest, SetTakesCopiesOfTheIncomingRows)
{
    CollectionBench bench;
    bench.store({row("old", "1")});
    auto upstream = row("k", "v");
    bench.feed(0)->post(*bench.project, std::make_shared<CollectionPayload>(
                                            collectionOf({upstream}, QvCollectionType::list)));
    EXPECT_EQ(bench.run(), QStringList{"k=v"});
    // Set takes over the collection's type along with its rows, though what run saw posted was a
    // dictionary.
    const QvCollection stored = bench.node->collectionProperty()->value().collection;
    EXPECT_EQ(stored.type, QvCollectionType::list);
    ASSERT_EQ(stored.elements.size(), 1);
    EXPECT_NE(stored.elements.first(), upstream) << "never the upstream row object";
    EXPECT_EQ(stored.elements.first()->id(), upstream->id());
    // Changes the sender's row after the run; a stored pointer to the same object would show the
    // new value.
    upstream->setValue(QStringLiteral("changed upstream"));
    EXPECT_EQ(bench.stored(), QStringList{"k=v"});
}

TEST(CollectionNodeTest, LineDelimiterEscapesAreRead)
{
    // Escapes are read from left to right. In the case of three backslashes and an n, the first
    // two form a pair that stays as it is, and the third joins the n to make a line break. An
    // unknown escape and a lone backslash at the end are kept as typed.
    const struct
    {
        QString stored;
        QString read;
    } cases[] = {
        {"&", "&"},
        {R"(\n)", "\n"},
        {R"(\r\n)", "\r\n"},
        {R"(\t)", "\t"},
        {R"(\0)", QString(QChar(0))},
        {R"(\")", "\""},
        {R"(\')", "'"},
        // A doubled backslash escapes nothing and stays doubled.
        {R"(\\n)", R"(\\n)"},
        {R"(\\\n)", "\\\\\n"},
        {R"(\x)", R"(\x)"},
        {R"(a\)", R"(a\)"},
        {R"(\n\\)", "\n\\\\"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unescapeDelimiter(c.stored), c.read) << c.stored.toStdString();
}

TEST(CollectionNodeTest, ADocumentAtSetBecomesTheRowsOfItsPieces)
{
    // The body is cut at the line delimiter and each piece at the pair delimiter; a piece gives a
    // row when it has exactly two parts. In the second case "a" has one part and "c=3=4" three, so
    // both are dropped, while "=" gives a row with empty key and value. A line break at the end of
    // the body leaves an empty piece, which is dropped too.
    const struct
    {
        const char *name;
        QString body;
        QString pair;
        QString line;
        QStringList expected;
    } cases[] = {
        {"pieces of two parts", "a=1&b=2", "=", "&", {"a=1", "b=2"}},
        {"one part and three parts are skipped", "a&b=2&c=3=4&=&d=", "=", "&", {"b=2", "=", "d="}},
        {"nothing trimmed or decoded", " a = %20 &b=2", "=", "&", {" a = %20 ", "b=2"}},
        {"escaped line delimiter", "k: v\nx: y\n", ": ", R"(\n)", {"k=v", "x=y"}},
        {"multi-character delimiters", "a=>1;;b=>2", "=>", ";;", {"a=1", "b=2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollectionBench bench;
        bench.store({row("old", "1")});
        // The options are shared with the node's property, so setting them here takes effect
        // without another setValue.
        auto options = bench.node->collectionProperty()->value().options;
        options->setString(c.pair, Settings::pairDelimiterKey);
        options->setString(c.line, Settings::lineDelimiterKey);
        bench.feed(0)->postDocument(*bench.project,
                                    Document(DocumentLang::Text, c.body, StringEncoding::utf8));
        EXPECT_EQ(bench.run(), c.expected);
        EXPECT_EQ(bench.stored(), c.expected);
        const QvCollection stored = bench.node->collectionProperty()->value().collection;
        EXPECT_EQ(stored.type, QvCollectionType::dictionary);
        // These flags make the new rows templates: tokens in received text are filled in when the
        // rows are posted.
        for (const auto &element : stored.elements)
            EXPECT_EQ(element->flags(),
                      (QList<OptionFlag>{OptionFlag::enabled, OptionFlag::variable}));
        EXPECT_TRUE(bench.node->collectionProperty()->isStale());
    }
}

TEST(CollectionNodeTest, ADocumentAtSetIsIgnoredWithoutBothDelimiters)
{
    for (const QString &emptied : {Settings::pairDelimiterKey, Settings::lineDelimiterKey}) {
        SCOPED_TRACE(emptied.toStdString());
        CollectionBench bench;
        bench.store({row("old", "1")});
        // With either delimiter empty the document cannot be cut into rows, so the old row is kept
        // and posted, and the property is not marked stale.
        bench.node->collectionProperty()->value().options->setString(QString(), emptied);
        bench.feed(0)->postDocument(
            *bench.project,
            Document(DocumentLang::Text, QStringLiteral("a=1"), StringEncoding::utf8));
        EXPECT_EQ(bench.run(), QStringList{"old=1"});
        EXPECT_FALSE(bench.node->collectionProperty()->isStale());
    }
}

TEST(CollectionNodeTest, RemappingAndSecureRowsInTheFile)
{
    registerDataNodeKinds();
    CollectionBench bench;
    // Renaming matches the exact text "{{p." and nothing looser: a space after the braces or a
    // token without a dot leaves the old id in place.
    bench.store({row("a", "{{p.Collection.x}} {{ p.Collection.y}} {{p}}")});
    bench.node->remapNodeIds({{"p", "q"}});
    EXPECT_EQ(bench.stored(), QStringList{"a={{q.Collection.x}} {{ p.Collection.y}} {{p}}"});

    InstalledTestCipher cipher;
    CollectionBench secure;
    secure.store({row("password", "hunter2", {OptionFlag::enabled, OptionFlag::secure}),
                  row("user", "bob")});
    auto restored = roundTrip(*secure.project);
    ASSERT_TRUE(restored);
    // The secure row's value must not be readable in the record, while the ordinary row's stays
    // plain. Both come back as they were in the restored node.
    EXPECT_FALSE(secure.node->collectionProperty()->encodedValue()->contains("hunter2"));
    EXPECT_TRUE(secure.node->collectionProperty()->encodedValue()->contains("bob"));
    auto restoredNode =
        std::dynamic_pointer_cast<CollectionNode>(restored->node(secure.node->id()));
    ASSERT_TRUE(restoredNode);
    EXPECT_EQ(describe(restoredNode->collectionProperty()->value().collection),
              (QStringList{"password=hunter2", "user=bob"}));

    secure.project->options()->setBool(true, QStringLiteral("project.options.storeEncrypted"));
    // Encodes the rows again under the option just set; the encoded value from the earlier save
    // would still hide the password.
    secure.node->collectionProperty()->prepareForSave(*secure.project);
    EXPECT_TRUE(secure.node->collectionProperty()->encodedValue()->contains("hunter2"))
        << "plain inside a file that is encrypted as a whole";

    CollectionProperty property;
    property.setEncodedValue(
        QStringLiteral(R"({"options":{"holder":{},"flags":{},"storeEncrypted":true}})"));
    EXPECT_EQ(property.value().options->stringValue(Settings::pairDelimiterKey), "=")
        << "a record without rows is not read";
}

// Rows read from a server's reply on Set are templates too: 2,500 rows naming the same 512 KiB
// value would fill to gigabytes. All the rows of a run are filled within one
// bound, and past it the run fails, saying so; a few rows using the value are filled in.
TEST(CollectionNodeTest, RowsThatRepeatALargeValueAreRefused)
{
    const struct
    {
        const char *name;
        int rows;
        bool refused;
    } cases[] = {
        {"2,500 rows", 2500, true},
        {"three rows", 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollectionBench bench;
        bench.store({});
        auto values = addNode<DocumentNode>(*bench.project);
        values->setId("src001");
        DocumentPropertyWrapper document;
        document.document = textDocument(QStringLiteral("{\"v\":\"") +
                                             QString(512 * 1024, QLatin1Char('x')) + "\"}",
                                         DocumentLang::JSON);
        values->documentProperty()->setValue(document);
        link(*bench.project, values->ports().at(2), bench.node->ports().at(2));
        // The bench executes its own node and no other, so the source has to post its document by
        // hand first.
        static_cast<void>(values->execute(*bench.project, nullptr));
        // The closing "&" leaves an empty last piece, which makes no row, so the number of rows
        // equals the number of repeats. They all have the key k, and Set keeps every one.
        bench.feed(0)->postDocument(
            *bench.project,
            textDocument(QStringLiteral("k={{src001.Document.v}}&").repeated(c.rows)));

        const MemoryCeiling ceiling(qint64(1) << 20);
        // Both endings are checked: returning is right for three rows, throwing for 2,500. Against
        // a value of 512 Ki characters, 32 times is 16 Mi; three copies come to 1.5 Mi, 2,500 to
        // 1,250 Mi.
        try {
            EXPECT_EQ(bench.run().size(), c.rows);
            EXPECT_FALSE(c.refused);
        } catch (const NodeError &error) {
            EXPECT_TRUE(c.refused) << error.message.toStdString();
            EXPECT_EQ(error.message,
                      "Variables were not filled in: the collection would be at least 32 times "
                      "the size of its text and the values it can use.");
        }
        // Checked after a refusal too: the rows are stored before their values are filled in.
        EXPECT_EQ(bench.stored().size(), c.rows) << "the rows that came in are kept";
    }
}
