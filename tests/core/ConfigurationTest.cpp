/*
 * Checks which variables a Configuration publishes, how it is stored and when two of them are
 * equal. The tests build rows with variable(), wrap them in a Configuration and follow one of two
 * paths: makeVariableContext() gives an "env" entry that ContextVariableProcessor substitutes
 * from, while toJson() and fromJson() give the stored form and back.
 */
#include "records/Configuration.h"

#include "records/ContextVariableProcessor.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

QvCollectionElementPtr variable(const QString &key, const QString &value,
                                QList<OptionFlag> flags = {OptionFlag::enabled,
                                                           OptionFlag::variable})
{
    auto element = std::make_shared<QvCollectionElement>(key, value, QStringLiteral("d:") + key);
    element->setFlags(flags);
    element->setStoreEncrypted(false);
    return element;
}

} // namespace

TEST(ConfigurationTest, VariableContextHoldsEnabledRowsWithKeys)
{
    QvCollection variables;
    // The alias shows that env goes by key: {{env.host}} is replaced below and {{env.alias}} stays
    // as written.
    auto aliased = variable(QStringLiteral("host"), QStringLiteral("example.test"));
    aliased->setKeyAlias(QStringLiteral("alias"));
    // Two of these four rows are published. "off" lacks the enabled flag and a key of a space and
    // a line break is blank; "quote" has no variable flag and still counts.
    variables.elements = {
        aliased, variable(QStringLiteral("off"), QStringLiteral("x"), {OptionFlag::variable}),
        variable(QStringLiteral(" \n"), QStringLiteral("blank key")),
        variable(QStringLiteral("quote"), QStringLiteral("say \"hi\"/"), {OptionFlag::enabled})};
    const Configuration configuration(QStringLiteral("k3x9qa"), std::nullopt, true, variables);

    const UlvoCtx::ManifestEntry env = configuration.makeVariableContext();
    EXPECT_EQ(env.type, UlvoCtx::LeafType::object);
    EXPECT_EQ(env.key, QStringLiteral("env"));
    EXPECT_TRUE(env.caseSensitive);
    ASSERT_EQ(env.children.size(), 2u);
    EXPECT_EQ(env.children[0].key, QStringLiteral("host"));
    EXPECT_EQ(env.children[0].description, QStringLiteral("d:host"));
    EXPECT_TRUE(env.children[0].caseSensitive);
    EXPECT_EQ(env.children[1].key, QStringLiteral("quote"));

    // Paths are looked up among the children of the context passed in, so env goes under an empty
    // root to make "env" the first part of a path.
    UlvoCtx::ManifestEntry context;
    context.children.push_back(env);
    EXPECT_EQ(ContextVariableProcessor::substitute(
                  QStringLiteral("{{env.host}} {{env.quote}} {{env.HOST}} {{env.alias}}"), context),
              QStringLiteral("example.test say \"hi\"/ {{env.HOST}} {{env.alias}}"));
}

TEST(ConfigurationTest, StoredFormKeepsFieldOrderAndRoundTrips)
{
    QvCollection variables;
    variables.elements = {variable(QStringLiteral("host"), QStringLiteral("example.test"))};
    Configuration configuration(QStringLiteral("k3x9qa"), std::nullopt, true, variables);

    const auto json = configuration.toJson();
    ASSERT_TRUE(json.ok());
    std::vector<std::string> members;
    // The members come in the order they were written. Without a name the member is absent, not
    // null.
    for (const auto &[name, value] : json->items())
        members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"id", "selected", "variables"}));

    configuration.setName(QStringLiteral("Staging"));
    const auto named = configuration.toJson();
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named->begin().key(), "id");
    EXPECT_EQ(std::next(named->begin()).key(), "name");

    const auto back = Configuration::fromJson(*named);
    ASSERT_TRUE(back.ok());
    // Equality goes by the id, as the last test shows, so name, selection and rows need their own
    // checks below.
    EXPECT_EQ(**back, configuration);
    EXPECT_EQ((*back)->name(), QStringLiteral("Staging"));
    EXPECT_TRUE((*back)->selected());
    ASSERT_EQ((*back)->variables().elements.size(), 1);
    EXPECT_EQ((*back)->variables().elements.first()->value(), QStringLiteral("example.test"));

    // A missing "selected" is an error rather than false, and the coding path names the member.
    OrderedJson withoutSelected = *named;
    withoutSelected.erase("selected");
    const auto failed = Configuration::fromJson(withoutSelected);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().codingPath, QStringList{QStringLiteral("selected")});
}

TEST(ConfigurationTest, KeysArePublishedAsTypedAndConfigurationsAreTheirIds)
{
    QvCollection variables;
    variables.elements = {
        variable(QStringLiteral(" spaced "), QStringLiteral("line one\n\"two\""))};
    const Configuration configuration(QStringLiteral("k3x9qa"), QStringLiteral("A"), true,
                                      variables);
    const UlvoCtx::ManifestEntry env = configuration.makeVariableContext();
    ASSERT_EQ(env.children.size(), 1u);
    // Blank keys are dropped, but a key with other text is not trimmed.
    EXPECT_EQ(env.children[0].key, QStringLiteral(" spaced "));
    // The manifest holds the value as JSON text, so it is quoted and its line break and inner
    // quotes are escaped.
    EXPECT_EQ(env.children[0].value, QByteArray(R"("line one\n\"two\"")"));

    // Name, selection and rows differ from the first configuration, yet the same id makes them
    // equal, and equal objects need equal hashes.
    const Configuration empty(QStringLiteral("k3x9qa"), std::nullopt, false, QvCollection{});
    EXPECT_TRUE(empty.makeVariableContext().children.empty());
    EXPECT_EQ(empty, configuration);
    EXPECT_EQ(qHash(empty), qHash(configuration));
    EXPECT_FALSE(empty ==
                 Configuration(QStringLiteral("other"), QStringLiteral("A"), true, variables));
}
