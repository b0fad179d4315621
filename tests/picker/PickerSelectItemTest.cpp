// The picker's entries and its filter: which entries a query keeps, and in what order.

#include "PickerFixture.h"

#include "picker/PickerSelectItem.h"

using namespace ulvo;
using namespace ulvo::test;

TEST(PickerSelectItemTest, EveryRegisteredKindIsListedByNameThenTheSnippets)
{
    registerShippedKinds();
    const QList<PickerSelectItem> items = buildPickerItems(testSnippets());
    EXPECT_EQ(
        titles(items),
        QStringList({"auth",   "browser", "client",    "collection", "document",   "encoder",
                     "file",   "form",    "generator", "graphql",    "hash",       "label",
                     "out",    "path",    "query",     "regex",      "request",    "script",
                     "signer", "task",    "tidy",      "websocket",  "Login flow", "Checksum"}));
    const PickerSelectItem &print = items[12];
    EXPECT_EQ(print.nodeType, NodeType::Print);
    EXPECT_EQ(print.doc, QStringLiteral("Print output to the output console"));
    EXPECT_EQ(print.keywords, QStringLiteral("output console"));
    // A snippet without a description of its own is described by what it is.
    EXPECT_EQ(items[22].doc, QStringLiteral("Signs in and keeps the **token**."));
    EXPECT_EQ(items[23].doc, QStringLiteral("File Snippet"));
    EXPECT_FALSE(items[23].isNode());
}

TEST(PickerSelectItemTest, FilterKeepsFuzzyMatchesOfTitleAndKeywordsInListOrder)
{
    registerShippedKinds();
    const QList<PickerSelectItem> items = buildPickerItems(testSnippets());
    const QStringList everything = titles(items);
    struct Case
    {
        const char *name;
        QString query;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"empty query lists everything", QString(), everything},
        {"white space and line breaks only list everything", QStringLiteral("  \n\t "), everything},
        {"title", QStringLiteral("hash"), {"hash"}},
        {"case does not matter", QStringLiteral("HaSh"), {"hash"}},
        {"query is trimmed", QStringLiteral("  hash\n"), {"hash"}},
        {"keywords, kept in list order not by score",
         QStringLiteral("http"),
         {"client", "request"}},
        {"a snippet's keywords, never its description",
         QStringLiteral("token"),
         {"auth", "browser", "signer"}},
        {"kinds and snippets share a keyword",
         QStringLiteral("oauth"),
         {"browser", "signer", "Login flow"}},
        {"a snippet by its name", QStringLiteral("checksum"), {"Checksum"}},
        {"nodes come before snippets", QStringLiteral("digest"), {"auth", "Checksum"}},
        {"one typing error", QStringLiteral("websockte"), {"websocket"}},
        {"nothing matches", QStringLiteral("qqqzzz"), {}},
    };
    for (const Case &row : cases)
        EXPECT_EQ(titles(filterPickerItems(items, row.query)), row.expected) << row.name;
}
