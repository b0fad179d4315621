#include "documents/ProjectFileEntry.h"

#include "TestKinds.h"
#include "documents/DefaultSecretValueCipher.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/SecureValueCipher.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const QString kStoreEncryptedKey = QStringLiteral("project.options.storeEncrypted");
const QString kSecureValues = QStringLiteral("project.options.secureValuesStoreEncrypted");

class ProjectFileEntryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerTestKinds();
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    }
    void TearDown() override
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // The entry's JSON as a document stores it, read back.
    static OrderedJson storedJson(Project &project)
    {
        auto entry = makeFileEntry(project);
        EXPECT_TRUE(entry.ok()) << (entry.ok() ? "" : entry.error().message().toStdString());
        auto json = entry->toJson();
        EXPECT_TRUE(json.ok());
        return *parseJson(prettyJson(*json));
    }

    static std::shared_ptr<Project> restore(const OrderedJson &json)
    {
        auto entry = ProjectFileEntry::fromJson(json);
        EXPECT_TRUE(entry.ok()) << (entry.ok() ? "" : entry.error().message().toStdString());
        return makeProject(*entry);
    }

    static QvCollectionElementPtr makeRow(const QString &key, const QString &value,
                                          QList<OptionFlag> flags)
    {
        auto element = std::make_shared<QvCollectionElement>(key, value, QStringLiteral("d"));
        element->setFlags(flags);
        return element;
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
};

// A stored entry of two linked steps plus whatever nodes and links a case adds.
using Records = std::vector<OrderedJson>;

OrderedJson entryJson(const Records &nodes, const Records &links, std::optional<int> version = 2)
{
    OrderedJson json = {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                        {"options",
                         {{"holder", OrderedJson::object()},
                          {"flags", OrderedJson::object()},
                          {"storeEncrypted", true}}},
                        {"configurations", OrderedJson::array()},
                        {"nodeEntries", OrderedJson(nodes)},
                        {"linkEntries", OrderedJson(links)}};
    if (version)
        json["documentVersionCode"] = *version;
    return json;
}

OrderedJson nodeJson(const char *id, int type, OrderedJson properties = OrderedJson::array())
{
    return {{"nodeId", id}, {"nodeType", type}, {"nodeProperties", properties}};
}

OrderedJson linkJson(const std::string &from, const std::string &to)
{
    return {{"portFrom", {{"nodeId", from.substr(0, from.find('_'))}, {"portId", from}}},
            {"portTo", {{"nodeId", to.substr(0, to.find('_'))}, {"portId", to}}}};
}

// Port ids of the test steps: Input is type 28, Output 35; directions input 0, output 1.
constexpr const char *aOut = "a_35_1";
constexpr const char *aIn = "a_28_0";
constexpr const char *bIn = "b_28_0";
constexpr const char *bOut = "b_35_1";

QStringList linkTexts(const Project &project)
{
    QStringList texts;
    for (const auto &link : project.links())
        texts.append(link->from()->id() + QStringLiteral(">") + link->to()->id());
    return texts;
}

} // namespace

TEST_F(ProjectFileEntryTest, AProjectRoundTripsWithEveryStoredField)
{
    Project project;
    project.options()->setString(QStringLiteral("My API"), QStringLiteral("project.options.title"));
    project.options()->setBool(true, kStoreEncryptedKey);
    QvCollection variables;
    variables.elements = {makeRow("host", "example.com", {OptionFlag::enabled}),
                          makeRow("token", "s3cret", {OptionFlag::secure, OptionFlag::enabled}),
                          makeRow("off", "x", {})};
    project.setConfigurations(
        {std::make_shared<Configuration>("cfgone", QStringLiteral("Default"), true, variables),
         std::make_shared<Configuration>("cfgtwo", std::nullopt, false, QvCollection{})});

    auto a = addStep(project, "a");
    a->setCanvasOrigin({10.5, 40});
    a->property<StringProperty>("node.label")->setValue(QStringLiteral("First \"step\""));
    auto b = addStep(project, "b");
    b->property<BooleanProperty>("node.enabled")->setValue(false);
    b->property<StringProperty>("hashnode.property")->setValue(QStringLiteral("md5"));
    auto auth = Node::make<AuthNode>();
    auth->setId("c");
    auth->secure->options->setString(QStringLiteral("hunter2"), QStringLiteral("auth.options.pw"));
    auth->secure->options->setFlags({OptionFlag::secure}, QStringLiteral("auth.options.pw"));
    project.insert(auth);
    addLink(project, a->output(), b->input());
    addLink(project, a->output(), b->input());

    OrderedJson stored = storedJson(project);
    EXPECT_EQ(stored["documentVersionCode"], 2);
    EXPECT_EQ(stored["nodeEntries"].size(), 3u);
    EXPECT_EQ(stored["linkEntries"][0], linkJson(aOut, bIn));
    // The whole file is encrypted, so secure values are plain inside it.
    EXPECT_EQ(stored["configurations"][0]["variables"]["elements"][1]["value"], "s3cret");
    EXPECT_FALSE(stored["configurations"][1].contains("name"));

    // A node of a kind this build cannot make, linked to a step: kept exactly as stored.
    const OrderedJson task =
        nodeJson("t", 22, {{{"key", "tasknode.property"}, {"value", "{\"script\":\"run.sh\"}"}}});
    stored["nodeEntries"].push_back(task);
    stored["linkEntries"].push_back(linkJson("t_35_1", bIn));

    const auto restored = restore(stored);
    EXPECT_EQ(restored->id(), project.id());
    ASSERT_EQ(restored->nodes().size(), 3);
    const auto a2 = restored->node("a");
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->canvasOrigin(), QPointF(10.5, 40));
    EXPECT_EQ(a2->label(), QStringLiteral("First \"step\""));
    EXPECT_FALSE(restored->node("b")->enabled());
    EXPECT_EQ(linkTexts(*restored), QStringList({"a_35_1>b_28_0", "a_35_1>b_28_0"}));
    EXPECT_EQ(restored->keptRecords().nodeEntries, QList<OrderedJson>{task});

    EXPECT_EQ(storedJson(*restored), stored);
}

TEST_F(ProjectFileEntryTest, RestoringDropsWhatCannotBeRestoredAndKeepsTheRest)
{
    struct Row
    {
        const char *name;
        Records extraNodes;
        Records links;
        QStringList expectedLinks;
        qsizetype expectedNodes;
    };
    const Row rows[] = {
        {"stored backwards, restored from the output",
         {},
         {linkJson(bIn, aOut)},
         {"a_35_1>b_28_0"},
         2},
        {"two inputs, one node, a missing port",
         {},
         {linkJson(aIn, bIn), linkJson(aOut, aIn), linkJson("z_35_1", bIn), linkJson(aOut, bIn)},
         {"a_35_1>b_28_0"},
         2},
        {"an undefined node and its links",
         {nodeJson("u", 100)},
         {linkJson("u_35_1", bIn), linkJson(aOut, bIn)},
         {"a_35_1>b_28_0"},
         2},
        {"a repeated id keeps the first node",
         {nodeJson("a", 2)},
         {linkJson(aOut, bIn)},
         {"a_35_1>b_28_0"},
         2},
        {"equal links twice",
         {},
         {linkJson(aOut, bIn), linkJson(aOut, bIn)},
         {"a_35_1>b_28_0", "a_35_1>b_28_0"},
         2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Records nodes = {nodeJson("a", 14), nodeJson("b", 14)};
        nodes.insert(nodes.end(), row.extraNodes.begin(), row.extraNodes.end());
        const auto project = restore(entryJson(nodes, row.links));
        EXPECT_EQ(project->nodes().size(), row.expectedNodes);
        EXPECT_EQ(project->node("a")->nodeType(), NodeType::Hash);
        EXPECT_EQ(linkTexts(*project), row.expectedLinks);
        EXPECT_TRUE(project->keptRecords().nodeEntries.isEmpty());
    }
}

TEST_F(ProjectFileEntryTest, PropertiesAreMatchedByKey)
{
    const Records nodes = {nodeJson("a", 14,
                                    {{{"key", "hashnode.property"}, {"value", "\"md5\""}},
                                     {{"key", "hashnode.unknown"}, {"value", "1"}},
                                     {{"key", "node.label"}, {"value", "42"}},
                                     {{"key", "hashnode.property"}, {"value", "\"sha1\""}}})};
    const auto node = restore(entryJson(nodes, {}))->node("a");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->property<StringProperty>("hashnode.property")->value(), "md5");
    // A text its coder cannot decode and a missing entry both leave the default.
    EXPECT_EQ(node->property<StringProperty>("node.label")->value(), "");
    EXPECT_TRUE(node->enabled());

    // So does a text nested too deeply to read, which once overflowed the stack.
    const std::string deep =
        "{\"x\":" + std::string(50000, '[') + std::string(50000, ']') + ",\"y\":1}";
    const auto deepNode =
        restore(
            entryJson({nodeJson("a", 14, {{{"key", "hashnode.property"}, {"value", deep}}})}, {}))
            ->node("a");
    ASSERT_TRUE(deepNode);
    EXPECT_EQ(deepNode->property<StringProperty>("hashnode.property")->value(), "sha256");
}

TEST_F(ProjectFileEntryTest, OlderEntriesHaveTheirPortIdentifiersShortened)
{
    struct Row
    {
        std::optional<int> version;
        bool shortened;
    };
    for (const Row &row : {Row{std::nullopt, true}, Row{1, true}, Row{2, false}, Row{3, false}}) {
        SCOPED_TRACE(row.version.value_or(-1));
        const Records nodes = {nodeJson("a", 14), nodeJson("b", 14), nodeJson("c", 14)};
        const Records links = {linkJson("a_35_1_7", "c_28_0_7"), linkJson(aOut, bIn)};
        const auto project = restore(entryJson(nodes, links, row.version));
        EXPECT_EQ(linkTexts(*project),
                  row.shortened ? QStringList{"a_35_1>c_28_0"} : QStringList{"a_35_1>b_28_0"});
    }

    auto entry = ProjectFileEntry::fromJson(
        entryJson({}, {linkJson("a_35_1_7", "nounderscore")}, std::nullopt));
    ASSERT_TRUE(entry.ok());
    const ProjectFileEntry migrated = entry->migrated();
    EXPECT_EQ(migrated.documentVersionCode, 2);
    EXPECT_EQ(migrated.linkEntries[0].portFrom.portId, "a_35_1");
    EXPECT_EQ(migrated.linkEntries[0].portFrom.nodeId, "a");
    EXPECT_EQ(migrated.linkEntries[0].portTo.portId, "");
}

TEST_F(ProjectFileEntryTest, MalformedEntriesFailNamingTheMember)
{
    struct Row
    {
        const char *name;
        OrderedJson json;
        CodingError::Kind kind;
        QString path;
    };
    OrderedJson noLinks = entryJson({nodeJson("a", 14)}, {});
    noLinks.erase("linkEntries");
    OrderedJson badVersion = entryJson({nodeJson("a", 14)}, {});
    badVersion["documentVersionCode"] = "2";
    OrderedJson badProperty = entryJson({nodeJson("a", 14, {{{"key", "k"}, {"value", 1}}})}, {});
    const Row rows[] = {
        {"kind code 23", entryJson({nodeJson("a", 23)}, {}), CodingError::Kind::dataCorrupted,
         "nodeEntries.[0].nodeType"},
        {"missing links", noLinks, CodingError::Kind::keyNotFound, "linkEntries"},
        {"version as text", badVersion, CodingError::Kind::typeMismatch, "documentVersionCode"},
        {"property value as number", badProperty, CodingError::Kind::typeMismatch,
         "nodeEntries.[0].nodeProperties.[0].value"},
        {"not an object", OrderedJson::array(), CodingError::Kind::typeMismatch, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto entry = ProjectFileEntry::fromJson(row.json);
        ASSERT_FALSE(entry.ok());
        EXPECT_EQ(entry.error().kind, row.kind);
        EXPECT_EQ(entry.error().codingPath.join('.'), row.path);
    }
}

// A kind from a newer version is told by the node the user knows, its label, else its id.
TEST_F(ProjectFileEntryTest, AnUnknownKindNamesItsNode)
{
    const auto label = [](const char *encoded) {
        return OrderedJson::array({{{"key", "node.label"}, {"value", encoded}}});
    };
    struct Row
    {
        const char *name;
        OrderedJson properties;
        QString message;
    };
    const Row rows[] = {
        {"labelled", label("\"fetch token\""),
         QStringLiteral("The node “fetch token” is of a kind that this version of Ulvo does not "
                        "know (999).")},
        {"blank label", label("\"  \""),
         QStringLiteral("The node “n1” is of a kind that this version of Ulvo does not know "
                        "(999).")},
        {"label that is no text", label("[1"),
         QStringLiteral("The node “n1” is of a kind that this version of Ulvo does not know "
                        "(999).")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto entry =
            ProjectFileEntry::fromJson(entryJson({nodeJson("n1", 999, row.properties)}, {}));
        ASSERT_FALSE(entry.ok());
        EXPECT_EQ(entry.error().debugDescription, row.message);
        EXPECT_EQ(entry.error().codingPath.join('.'), "nodeEntries.[0].nodeType");
    }
}

TEST_F(ProjectFileEntryTest, SecureValuesAreSealedOnlyWhenTheFileIsNotEncrypted)
{
    struct Row
    {
        const char *secureValues;
        const char *storeEncrypted;
        bool sealed;
    };
    for (const Row &row : {Row{"1", "0", true}, Row{"1", "1", false}, Row{"0", "0", false}}) {
        SCOPED_TRACE(std::string(row.secureValues) + row.storeEncrypted);
        Project project;
        project.options()->setString(QString::fromLatin1(row.secureValues), kSecureValues);
        project.options()->setString(QString::fromLatin1(row.storeEncrypted), kStoreEncryptedKey);
        QvCollection variables;
        variables.elements = {
            makeRow("plain", "visible", {OptionFlag::enabled}),
            makeRow("token", "s3cret", {OptionFlag::secure, OptionFlag::enabled})};
        project.configurations().first()->setVariables(variables);
        auto auth = Node::make<AuthNode>();
        auth->secure->options->setString(QStringLiteral("hunter2"), QStringLiteral("pw"));
        auth->secure->options->setFlags({OptionFlag::secure}, QStringLiteral("pw"));
        project.insert(auth);

        const OrderedJson stored = storedJson(project);
        const OrderedJson &elements = stored["configurations"][0]["variables"]["elements"];
        EXPECT_EQ(elements[0]["value"], "visible");
        EXPECT_EQ(elements[0]["storeEncrypted"], false);
        EXPECT_EQ(elements[1]["storeEncrypted"], row.sealed);
        EXPECT_EQ(elements[1]["value"] != "s3cret", row.sealed);
        const QString authText = toQString(stored["nodeEntries"][0]["nodeProperties"][3]["value"]);
        EXPECT_EQ(!authText.contains(QByteArray("hunter2").toBase64()), row.sealed);
        // The decision stays on the live project until the next save.
        EXPECT_EQ(variables.elements[1]->storeEncrypted(), row.sealed);

        const auto restored = restore(stored);
        EXPECT_EQ(restored->configurations().first()->variables().elements[1]->value(), "s3cret");
    }
}

TEST_F(ProjectFileEntryTest, AValueThatCannotBeSealedFailsTheEntryNamingIt)
{
    keychain->failWith(KeychainError::Locked);
    Project project;
    auto auth = Node::make<AuthNode>();
    auth->setId("authnode");
    auth->secure->options->setString(QStringLiteral("hunter2"), QStringLiteral("pw"));
    auth->secure->options->setFlags({OptionFlag::secure}, QStringLiteral("pw"));
    project.insert(auth);
    auto entry = makeFileEntry(project);
    ASSERT_FALSE(entry.ok());
    EXPECT_TRUE(entry.error().message().contains("auth.property"));
    // The user reads the node by its title and the field by its name.
    EXPECT_TRUE(entry.error().debugDescription.contains(
        QStringLiteral("value “pw” of the node “%1”").arg(auth->defaultLabel())))
        << entry.error().debugDescription.toStdString();

    // A secure configuration variable fails when the entry is encoded, naming the row.
    project.remove(*auth);
    QvCollection variables;
    variables.elements = {makeRow("token", "s3cret", {OptionFlag::secure, OptionFlag::enabled})};
    project.configurations().first()->setVariables(variables);
    auto second = makeFileEntry(project);
    ASSERT_TRUE(second.ok());
    auto json = second->toJson();
    ASSERT_FALSE(json.ok());
    EXPECT_TRUE(json.error().message().contains("token"));
    EXPECT_EQ(json.error().codingPath.first(), "configurations");
}

TEST_F(ProjectFileEntryTest, KeptRecordsWithSecureValuesInTheClearAreFound)
{
    const auto kept = [](const char *property) {
        Project::KeptRecords records;
        records.nodeEntries.append(
            nodeJson("t", 22, {{{"key", "tasknode.property"}, {"value", property}}}));
        return keptNodeWithPlainSecureValue(records);
    };
    EXPECT_EQ(kept(R"({"o":{"holder":{"k":"eA=="},"flags":{"k":[1]},"storeEncrypted":false}})"),
              "t");
    EXPECT_EQ(kept(R"([{"key":"k","value":"x","flags":[3,1],"storeEncrypted":false}])"), "t");
    EXPECT_EQ(kept(R"({"holder":{"k":"eA=="},"flags":{"k":[1]},"storeEncrypted":true})"),
              std::nullopt);
    EXPECT_EQ(kept(R"([{"key":"k","value":"x","flags":[3],"storeEncrypted":false}])"),
              std::nullopt);
    EXPECT_EQ(kept("not json"), std::nullopt);
}

// A node whose stored settings this build cannot read opens with its defaults; the file keeps what
// it held until the node is changed, even in place inside a holder, and never lets secure values
// in the clear out of a file encrypted whole.
TEST_F(ProjectFileEntryTest, UnreadableSettingsAreWrittenBackUntilTheNodeChanges)
{
    const std::string plainSecret =
        R"({"o":{"holder":{"k":"eA=="},"flags":{"k":[1]},"storeEncrypted":false}})";
    struct Row
    {
        const char *name;
        int type;
        const char *key;
        std::string stored;
        std::function<void(Node &)> change;
        const char *storeEncrypted;
        bool kept;
    };
    const auto untouched = [](Node &) {};
    const Row rows[] = {
        {"not JSON", 14, "hashnode.property", "{sha256", untouched, "0", true},
        {"JSON of another type", 14, "hashnode.property", "[1,2]", untouched, "0", true},
        {"changed by the user", 14, "hashnode.property", "{sha256",
         [](Node &node) { node.property<StringProperty>("hashnode.property")->setValue("md5"); },
         "0", false},
        {"a holder changed in place", 2, "auth.property", "{holder",
         [](Node &node) {
             static_cast<AuthNode &>(node).secure->options->setString(QStringLiteral("v"),
                                                                      QStringLiteral("k"));
         },
         "0", false},
        {"secure values in the clear, in a file encrypted whole", 2, "auth.property", plainSecret,
         untouched, "1", true},
        {"secure values in the clear, in a plain file", 2, "auth.property", plainSecret, untouched,
         "0", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto project =
            restore(entryJson({nodeJson("a", row.type, {{{"key", row.key}, {"value", row.stored}}}),
                               nodeJson("b", 14)},
                              {}));
        ASSERT_EQ(project->nodes().size(), 2);
        EXPECT_EQ(nodesWithUnreadableSettings(*project), QList{project->node("a")});
        const auto property = project->node("a")->property<PropertyProtocol>(row.key);
        ASSERT_TRUE(property);
        row.change(*project->node("a"));
        project->options()->setString(QString::fromLatin1(row.storeEncrypted), kStoreEncryptedKey);

        // Every save, not only the first, writes it back.
        for (int save = 0; save < 2; ++save) {
            const OrderedJson stored = storedJson(*project);
            const std::string written = stored["nodeEntries"][0]["nodeProperties"].back()["value"];
            if (row.kept) {
                EXPECT_EQ(written, row.stored);
            } else {
                EXPECT_EQ(QString::fromStdString(written), property->encodedValue());
            }
        }
    }
    const auto readable = restore(entryJson({nodeJson("a", 14)}, {}));
    EXPECT_TRUE(nodesWithUnreadableSettings(*readable).isEmpty());
}
