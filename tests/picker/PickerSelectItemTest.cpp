// The picker's entries and its filter: which entries a query keeps, and in what order.

#include "PickerFixture.h"

#include "picker/PickerSelectItem.h"

using namespace ulvo;
using namespace ulvo::test;

// The 22 kinds take indices 0 to 21 sorted by name. The snippets follow at 22 and 23 in the order
// they were passed: Login flow stays ahead of Checksum although it sorts after it. A new or
// renamed kind changes this list and may shift the indices used below.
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
    // The Print node is listed under the title "out", which puts it at index 12.
    const PickerSelectItem &print = items[12];
    EXPECT_EQ(print.nodeType, NodeType::Print);
    EXPECT_EQ(print.doc, QStringLiteral("Print output to the output console"));
    EXPECT_EQ(print.keywords, QStringLiteral("output console"));
    // A snippet without a description of its own is described by what it is.
    EXPECT_EQ(items[22].doc, QStringLiteral("Signs in and keeps the **token**."));
    EXPECT_EQ(items[23].doc, QStringLiteral("File Snippet"));
    EXPECT_FALSE(items[23].isNode());
}

TEST(PickerSelectItemTest, FilterKeepsFuzzyMatchesOfTitleAndKeywordsBestFirst)
{
    registerShippedKinds();
    const QList<PickerSelectItem> items = buildPickerItems(testSnippets());
    // Taken from the unfiltered list, so the rows for blank queries also check that the list order
    // is untouched.
    const QStringList everything = titles(items);
    struct Case
    {
        const char *name;
        QString query;
        QStringList expected;
        // The position of the best match of all in `expected`.
        int best;
    };
    // In the "digest" row the node auth is listed ahead of the snippet Checksum, yet Checksum is
    // the better match, so best is 1 rather than 0. It is -1 both when a blank query lists
    // everything and when nothing matches.
    const QList<Case> cases = {
        {"empty query lists everything", QString(), everything, -1},
        {"white space and line breaks only list everything", QStringLiteral("  \n\t "), everything,
         -1},
        {"title", QStringLiteral("hash"), {"hash"}, 0},
        {"case does not matter", QStringLiteral("HaSh"), {"hash"}, 0},
        {"query is trimmed", QStringLiteral("  hash\n"), {"hash"}, 0},
        {"the kind of that name before one naming it among its keywords",
         QStringLiteral("client"),
         {"client", "browser"},
         0},
        {"a title before keywords", QStringLiteral("query"), {"query", "graphql", "path"}, 0},
        {"a title before keywords, wherever the title falls",
         QStringLiteral("request"),
         {"request", "browser", "client"},
         0},
        {"titles starting so, then the earliest word starting so",
         QStringLiteral("re"),
         {"regex", "request", "client", "file", "browser"},
         0},
        {"an earlier keyword first, equals in list order",
         QStringLiteral("token"),
         {"browser", "auth", "signer"},
         0},
        {"kinds and snippets share a keyword",
         QStringLiteral("oauth"),
         {"browser", "signer", "Login flow"},
         0},
        {"a snippet by its name", QStringLiteral("checksum"), {"Checksum"}, 0},
        {"nodes come first, yet the best match may be a snippet",
         QStringLiteral("digest"),
         {"auth", "Checksum"},
         1},
        {"one typing error", QStringLiteral("websockte"), {"websocket"}, 0},
        {"nothing matches", QStringLiteral("qqqzzz"), {}, -1},
    };
    for (const Case &row : cases) {
        // No row expects -2, so a filter that left best unwritten would fail even the rows
        // expecting -1. Declaring it inside the loop keeps one row's answer from leaking into the
        // next.
        int best = -2;
        // This call also fills best, so it has to come before the check below. Both checks are
        // non-fatal, so one failing row does not hide the others.
        EXPECT_EQ(titles(filterPickerItems(items, row.query, &best)), row.expected) << row.name;
        EXPECT_EQ(best, row.best) << row.name;
    }
}
