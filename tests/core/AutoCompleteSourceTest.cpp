/*
 * Checks how a ContextAutoCompleteDataSource lists and filters its entries and what a
 * Configuration puts into one. The first two tests query the shared smallContext() list and
 * compare the inserted values in order; the third reads the entries built from a configuration's
 * rows. Listing is expected in display text order with a score of 1.0, while filtering scores each
 * match and falls back on the order of adding, so the order of entries in smallContext() is part
 * of what the filter checks rely on.
 */
#include "records/AutoCompleteEntry.h"
#include "records/Configuration.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

using Type = AutoCompleteEntryType;

AutoCompleteEntry entry(const QString &value, Type type, std::optional<QString> alias = {})
{
    AutoCompleteEntry e;
    e.value = value;
    e.type = type;
    e.alias = std::move(alias);
    e.isTemplateValue = type == Type::ulvoVariable || type == Type::ulvoEnvironment;
    return e;
}

// A snippet shows up here as its full inserted text, not as the alias it is listed and matched by.
QStringList values(const QList<AutoCompleteFilterResult> &results)
{
    QStringList list;
    for (const auto &result : results)
        list << result.entry.value;
    return list;
}

// Variables, a configuration's entries and snippets, as a panel would gather them.
ContextAutoCompleteDataSource smallContext()
{
    ContextAutoCompleteDataSource source;
    // The entries are neither sorted nor grouped by kind, so a listing that merely kept this order
    // would fail.
    source.setEntries({
        entry("n1.Document", Type::ulvoVariable),
        entry("env.token", Type::ulvoEnvironment),
        entry("console.log(\"\");", Type::javascript, QStringLiteral("console.log")),
        entry("env.Host", Type::ulvoEnvironment),
        entry("env.host", Type::ulvoEnvironment),
        entry("assert(true);", Type::javascript, QStringLiteral("assert")),
        entry("env.apple", Type::ulvoEnvironment),
    });
    return source;
}

} // namespace

TEST(ContextAutoCompleteDataSource, ListsTheAskedKindsByDisplayText)
{
    ContextAutoCompleteDataSource source = smallContext();
    const auto all =
        source.allEntries({Type::ulvoEnvironment}, QStringLiteral("text"), CursorRange{0, 0});
    // Upper case sorts before lower case.
    EXPECT_EQ(values(all), (QStringList{"env.Host", "env.apple", "env.host", "env.token"}));
    for (const auto &result : all) {
        EXPECT_EQ(result.score, 1.0);
        EXPECT_EQ(result.filterWord, QString());
        EXPECT_TRUE(result.highlightRanges.isEmpty());
    }
    // Snippets sort by their alias, not the inserted value.
    EXPECT_EQ(values(source.allEntries({Type::javascript}, {}, {})),
              (QStringList{"assert(true);", "console.log(\"\");"}));
    // An empty list of kinds means no entries, not no restriction; filter() does the same although
    // "env" would match.
    EXPECT_TRUE(source.allEntries({}, {}, {}).isEmpty());
    EXPECT_TRUE(source.filter(QStringLiteral("env"), {}, {}, {}).isEmpty());
}

TEST(ContextAutoCompleteDataSource, FiltersByFuzzyScoreThenKind)
{
    ContextAutoCompleteDataSource source = smallContext();
    const QList<Type> everything = {Type::ulvoVariable, Type::ulvoEnvironment, Type::javascript};

    EXPECT_TRUE(source.filter(QString(), everything, {}, {}).isEmpty());

    const auto log = source.filter(QStringLiteral("LOG"), everything, {}, {});
    // A failure has to end the test here, because log[0] is read next. The match ignores case,
    // while filterWord keeps the word as typed.
    ASSERT_EQ(values(log), QStringList{"console.log(\"\");"});
    EXPECT_EQ(log[0].filterWord, QStringLiteral("LOG"));
    // The ranges below are inclusive positions in "console.log": 1 is an "o", 4 to 5 is "ol" and 8
    // to 10 is "log".
    EXPECT_LT(log[0].score, 1.0);
    // Every scanned character of the word is marked, not only the occurrence.
    EXPECT_EQ(log[0].highlightRanges, (QList<FuseRange>{{1, 1}, {4, 5}, {8, 10}}));

    // Only the display text is matched: "true" is in the assert snippet's value alone.
    EXPECT_TRUE(source.filter(QStringLiteral("true"), everything, {}, {}).isEmpty());

    // Equal scores keep the order in which the entries were added; then the kind filter.
    EXPECT_EQ(values(source.filter(QStringLiteral("host"), everything, {}, {})),
              (QStringList{"env.Host", "env.host"}));
    // "n1.Document" contains "en" too but is dropped by its kind. The four left keep the order of
    // smallContext().
    const auto env = source.filter(QStringLiteral("en"), {Type::ulvoEnvironment}, {}, {});
    EXPECT_EQ(values(env), (QStringList{"env.token", "env.Host", "env.host", "env.apple"}));
}

TEST(ContextAutoCompleteDataSource, ConfigurationOffersItsEnabledVariables)
{
    auto row = [](const QString &key, const QString &descr, bool enabled) {
        auto element = std::make_shared<QvCollectionElement>(key, QStringLiteral("v"), descr);
        element->setFlags(enabled ? QList<OptionFlag>{OptionFlag::enabled} : QList<OptionFlag>{});
        return element;
    };
    QvCollection variables;
    // Two of the four rows survive: "off" is disabled and a key of two spaces counts as blank. The
    // empty description of "token" is replaced by a fallback text.
    variables.elements = {row("host", "The server", true), row("token", "", true),
                          row("off", "x", false), row("  ", "blank", true)};
    const Configuration configuration(QStringLiteral("k3x9qa"), std::nullopt, true, variables);

    const auto source = configuration.makeAutoCompleteDataSource();
    ASSERT_EQ(source->entries().size(), 2);
    EXPECT_EQ(source->entries()[0].value, QStringLiteral("env.host"));
    EXPECT_EQ(source->entries()[0].description, QStringLiteral("The server"));
    EXPECT_EQ(source->entries()[1].description, QStringLiteral("No description"));
    EXPECT_EQ(source->entries()[1].type, Type::ulvoEnvironment);
    EXPECT_TRUE(source->entries()[1].isTemplateValue);
}
