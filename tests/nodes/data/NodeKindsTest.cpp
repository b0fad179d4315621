/*
 * Builds one project with a node of every data and transform kind, sends it through `roundTrip`
 * and compares the copy with the original. Registration comes first, because `kindOf` gets its
 * nodes from the factory, and the cipher is installed before any node exists. Six nodes are given
 * settings of their own, the others stay as the factory made them. The comparison is generic, by
 * encoded property, except for the Hash node, whose property is checked field by field at the end.
 */
#include "../../core/TestSecureValueCipher.h"
#include "../NodeTestSupport.h"
#include "graph/NodeFactory.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/RegexNode.h"
#include "nodes/transform/TidyNode.h"
#include "nodes/transform/TransformNodeKinds.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Returns null both when the factory makes nothing and when it makes another class than `Kind`.
// The failed expectation doesn't end the test, so callers check the pointer before using it.
template <typename Kind> std::shared_ptr<Kind> kindOf(Project &project, NodeType type)
{
    auto node = std::dynamic_pointer_cast<Kind>(NodeFactory::makeNode(type));
    EXPECT_TRUE(node) << "kind " << int(type) << " is not registered";
    if (node)
        project.insert(node);
    return node;
}

} // namespace

// Every kind of both families is made by the factory, and a project holding them with settings
// away from the defaults reads back with each stored value as it was written.
TEST(NodeKindsTest, EveryKindIsRegisteredAndSurvivesTheProjectFile)
{
    registerTransformNodeKinds();
    registerDataNodeKinds();
    // The Hash node's key is a secure value, sealed even when empty.
    InstalledTestCipher cipher;
    auto project = std::make_shared<Project>();

    auto document = kindOf<DocumentNode>(*project, NodeType::Document);
    auto collection = kindOf<CollectionNode>(*project, NodeType::Collection);
    auto regex = kindOf<RegexNode>(*project, NodeType::Regex);
    auto tidy = kindOf<TidyNode>(*project, NodeType::Tidy);
    auto generator = kindOf<GeneratorNode>(*project, NodeType::Generator);
    auto hash = kindOf<HashNode>(*project, NodeType::Hash);
    // Cast only to `Node`, these show that the factory makes something for the type, not which
    // class it is.
    for (NodeType type : {NodeType::Query, NodeType::Encoder, NodeType::Script, NodeType::Task,
                          NodeType::Path, NodeType::File})
        kindOf<Node>(*project, type);
    ASSERT_TRUE(document && collection && regex && tidy && generator && hash);

    // `auto` takes a copy of the settings, so an edit reaches the node only through `setValue`;
    // the blocks below do the same.
    auto documentSettings = document->documentProperty()->value();
    documentSettings.document = textDocument(R"({"a": [1, 2]})", DocumentLang::JSON);
    document->documentProperty()->setValue(documentSettings);
    auto rows = collection->collectionProperty()->value();
    rows.collection.elements.append(
        std::make_shared<QvCollectionElement>("k", "{{x.Document.a}}", "a row"));
    collection->collectionProperty()->setValue(rows);
    auto pattern = regex->regexProperty()->value();
    pattern.regex.body = QStringLiteral("(\\w+)@");
    regex->regexProperty()->setValue(pattern);
    auto output = tidy->tidyProperty()->value();
    output.outputType = TidyOutputType::XML;
    tidy->tidyProperty()->setValue(output);
    generator->generatorProperty()->setValue({NumberGenerator{-5, 5}});
    auto hmac = hash->hashProperty()->value();
    hmac.algorithm = HashAglorithm::HMACSHA512;
    hmac.setSecretKey(QStringLiteral("key"));
    hash->hashProperty()->setValue(hmac);

    auto restored = roundTrip(*project);
    ASSERT_TRUE(restored);
    for (const auto &node : project->nodes()) {
        // Looked up by id, so the order of the nodes may differ after reading.
        const auto read = restored->node(node->id());
        ASSERT_TRUE(read) << node->id().toStdString();
        EXPECT_EQ(read->nodeType(), node->nodeType());
        // The loop indexes both lists with the same `i`, so unequal sizes have to end the test
        // here.
        ASSERT_EQ(read->properties().size(), node->properties().size());
        for (qsizetype i = 0; i < node->properties().size(); ++i) {
            // A sealed key is written with a fresh nonce each time: compared by value below.
            if (node->properties().at(i)->key() == HashProperty::key)
                continue;
            EXPECT_EQ(read->properties().at(i)->encodedValue(),
                      node->properties().at(i)->encodedValue())
                << int(node->nodeType()) << " property " << i;
        }
    }
    // The loop skipped the whole hash property, so the algorithm is checked here along with the
    // key.
    const auto readHash = std::dynamic_pointer_cast<HashNode>(restored->node(hash->id()));
    ASSERT_TRUE(readHash);
    EXPECT_EQ(readHash->hashProperty()->value().algorithm, HashAglorithm::HMACSHA512);
    EXPECT_EQ(readHash->hashProperty()->value().secretKey(), "key");
}
