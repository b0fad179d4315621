/*
 * Exercises nodes, their ports, the tables of kinds and the factory through a bare TestNode whose
 * kind and ports are chosen per test. Properties are reached by key and feed what the node
 * reports, such as its label, its enabled state and its description. A node's id feeds its
 * equality, its hash and the ids of its ports. The tests that run a node or complete its input
 * also need a Project, which supplies the message bus and the links.
 */
#include "TestNodes.h"

#include "graph/NodeFactory.h"
#include "graph/PortMetaSig.h"
#include "records/Payload.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace ulvo;
using namespace ulvo::test;

namespace {

std::shared_ptr<TestNode> makeNode(NodeType type, const std::vector<PortSpec> &ports = {})
{
    return Node::make<TestNode>(type, ports);
}

} // namespace

TEST(NodeTest, NewNodeHasItsThreeDefaultPropertiesInOrderAndAShortId)
{
    auto node = makeNode(NodeType::Document);
    const auto &properties = node->properties();
    // Only the first three places are fixed, so a node with further properties after them still
    // passes.
    ASSERT_GE(properties.size(), 3);
    EXPECT_EQ(properties[0]->key(), "node.label");
    // Encoded values are JSON text, so an empty label is two quote characters and not an empty
    // string.
    EXPECT_EQ(properties[0]->encodedValue(), "\"\"");
    EXPECT_EQ(properties[1]->key(), "node.canvas.origin");
    EXPECT_EQ(properties[1]->encodedValue(), "[0,0]");
    EXPECT_EQ(properties[2]->key(), "node.enabled");
    EXPECT_EQ(properties[2]->encodedValue(), "true");
    EXPECT_TRUE(QRegularExpression("^[a-z][a-z0-9]{5,6}$").match(node->id()).hasMatch());
    EXPECT_EQ(node->documentationId(), "default");
    EXPECT_FALSE(node->requiresUserInteraction());
    EXPECT_TRUE(node->enabled());
    EXPECT_EQ(node->inspectableId(), "node_" + node->id());
}

TEST(NodeTest, LabelsFallBackToTheKindName)
{
    struct Case
    {
        const char *name;
        QString label;
        std::optional<QString> expectedLabel;
        QString expectedDefault;
        QString expectedDisplay;
    };
    // A label of blanks alone counts as none: label() is empty, defaultLabel() gives the kind
    // name, and displayName() adds a tilde and the id, as in document~ab12cd. Trimming serves only
    // that test, so "  API  " comes back with its padding in all three.
    const Case cases[] = {
        {"blank label is no label", " \n\t ", std::nullopt, "document", "document~ab12cd"},
        {"padding is kept", "  API  ", QString("  API  "), "  API  ", "  API  "},
        {"plain label", "x", QString("x"), "x", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeNode(NodeType::Document);
        node->setId("ab12cd");
        node->property<StringProperty>("node.label")->setValue(c.label);
        EXPECT_EQ(node->label(), c.expectedLabel);
        EXPECT_EQ(node->defaultLabel(), c.expectedDefault);
        EXPECT_EQ(node->displayName(), c.expectedDisplay);
    }
}

TEST(NodeTest, DescriptionNamesLabelKindIdAndPosition)
{
    auto node = makeNode(NodeType::Hash);
    node->setId("k2x9qa");
    node->property<StringProperty>("node.label")->setValue("x");
    // Coordinates are printed with a decimal even when whole, so 40 reads 40.0, and the text ends
    // in a line feed.
    EXPECT_EQ(node->description(), "Node x:Hash with id k2x9qa - (0.0, 0.0)\n");
    node->setCanvasOrigin(QPointF(12.5, 40));
    EXPECT_EQ(node->description(), "Node x:Hash with id k2x9qa - (12.5, 40.0)\n");

    auto step = makeStep("ab12cd");
    // A port's description is its node's description with the port part appended. The line feed
    // that ends the node's text therefore puts :Output->output on a second line. The unlabelled
    // step shows its kind name, hash, as label.
    EXPECT_EQ(step->output()->description(),
              "Node hash:Hash with id ab12cd - (0.0, 0.0)\n:Output->output");
}

TEST(NodeTest, EnabledFollowsItsSwitch)
{
    auto node = makeNode(NodeType::Hash);
    node->property<BooleanProperty>("node.enabled")->setValue(false);
    EXPECT_FALSE(node->enabled());
    // The encoded setter takes JSON text instead of a bool; both ways of setting the property must
    // reach enabled().
    node->property<BooleanProperty>("node.enabled")->setEncodedValue("true");
    EXPECT_TRUE(node->enabled());
}

TEST(NodeTest, NodesWithOneIdAreEqualAndHashAlike)
{
    auto a = makeNode(NodeType::Hash);
    auto b = makeNode(NodeType::Regex);
    // Fresh nodes draw their own ids and so differ. After setId the two are equal although one is
    // Hash and the other Regex, because the kind takes no part in equality.
    EXPECT_FALSE(*a == *b);
    b->setId(a->id());
    EXPECT_TRUE(*a == *b);
    // Equal keys must hash alike under the same seed, or Qt's hash containers would fail to find
    // them.
    EXPECT_EQ(qHash(*a, 7), qHash(*b, 7));
}

TEST(NodeTest, BaseRunReturnsTheFirstMessageOfEachOutputPort)
{
    Project project;
    auto node = makeStep("aaaaaa");
    auto payload = std::make_shared<Payload<QString>>(QStringLiteral("first"));
    // Two messages are posted for one output port, yet execute returns one: the result is counted
    // per output port, not per message. The message names that port as its source.
    project.messageBus().post(Message{nullptr, nullptr, payload, 0}, node->output());
    project.messageBus().post(Message{nullptr, nullptr, payload, 0}, node->output());
    NodeResult result = node->execute(project, nullptr);
    EXPECT_EQ(result.status, TriggerStatus::Ok);
    ASSERT_EQ(result.messages.size(), 1);
    EXPECT_EQ(result.messages[0].source, node->output());
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(result.output, nullptr);
}

TEST(NodeTest, AuxCompletionOffersEveryLinkedSourceInLinkOrder)
{
    const std::vector<PortSpec> withAux{{PortType::Aux,
                                         {PortMessageType::Collection, PortMessageType::Document},
                                         PortDirection::input,
                                         64}};
    auto target = makeNode(NodeType::Request, withAux);
    auto collection = makeNode(
        NodeType::Collection,
        {{PortType::Collection, {PortMessageType::Collection}, PortDirection::output, 64}});
    auto document =
        makeNode(NodeType::Document,
                 {{PortType::Document, {PortMessageType::Document}, PortDirection::output, 64}});
    document->property<StringProperty>("node.label")->setValue("Doc");

    Project project;
    // A node without an Aux input has nothing to complete and gets a null source, not an empty
    // one.
    EXPECT_EQ(makeStep("nnnnnn")->auxCompletionSource(project), nullptr);

    const auto aux = target->port(PortType::Aux, PortDirection::input);
    // The document is linked first although the collection node was made first, so the entries can
    // only follow link order. The second link is given input first; Link::make turns it round, and
    // the collection still counts as a source.
    project.appendLink(Link::make(document->ports()[0], aux).value());
    project.appendLink(Link::make(aux, collection->ports()[0]).value());
    const auto source = target->auxCompletionSource(project);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->entries().size(), 2);
    EXPECT_EQ(source->entries()[0].value, document->id() + ".Document");
    EXPECT_EQ(source->entries()[0].nodeLabel, "Doc");
    EXPECT_EQ(source->entries()[0].description,
              "Outputs a `document` in the configured character encoding");
    EXPECT_TRUE(source->entries()[0].isTemplateValue);
    EXPECT_EQ(source->entries()[1].value, collection->id() + ".Collection");
    // Without a label of its own the node leaves this field unset; the kind name is not filled in
    // here.
    EXPECT_EQ(source->entries()[1].nodeLabel, std::nullopt);
    EXPECT_EQ(source->entries()[1].type, AutoCompleteEntryType::ulvoVariable);
}

TEST(NodeKindsTest, RawValuesNamesAndPickerTexts)
{
    ASSERT_EQ(allNodeTypes().size(), 23);
    EXPECT_EQ(allNodeTypes().front(), NodeType::Request);
    EXPECT_EQ(allNodeTypes().back(), NodeType::Undefined);
    // The first 22 kinds are numbered from 1 in list order. Undefined stands last but has raw
    // value 100, which is why 23 is refused below even though the list has 23 entries.
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(rawValue(allNodeTypes()[i]), i + 1);

    for (int raw : {0, 23, 99, -1, 101})
        EXPECT_FALSE(nodeTypeFromRawValue(raw).has_value()) << raw;
    EXPECT_EQ(nodeTypeFromRawValue(5), NodeType::Print);
    EXPECT_EQ(nodeTypeFromRawValue(100), NodeType::Undefined);

    EXPECT_EQ(nodeTypeName(NodeType::Print), "out");
    EXPECT_EQ(nodeTypeCaseName(NodeType::Print), "Print");
    EXPECT_EQ(nodeTypeName(NodeType::GraphQL), "graphql");
    EXPECT_EQ(nodeTypeName(NodeType::WebSocket), "websocket");
    EXPECT_EQ(nodeTypeName(NodeType::Undefined), "undefined");

    // The picker matches a search against the keywords.
    const auto kindsMatching = [](const QString &word) {
        QList<NodeType> found;
        for (NodeType type : allNodeTypes()) {
            // Undefined is skipped before its picker entry is asked for. Keywords are split at
            // spaces and compared whole, so "ws" does not match a longer word that contains it.
            if (type != NodeType::Undefined &&
                nodeTypePickerEntry(type).keywords.split(' ').contains(word))
                found.append(type);
        }
        return found;
    };
    EXPECT_EQ(kindsMatching("digest"), QList<NodeType>{NodeType::Auth});
    EXPECT_EQ(kindsMatching("s3"), QList<NodeType>{NodeType::Signer});
    EXPECT_EQ(kindsMatching("ws"), QList<NodeType>{NodeType::WebSocket});
    EXPECT_EQ(nodeTypePickerEntry(NodeType::Task).description, "Invoke a shell script");
}

TEST(NodeKindsTest, FactoryMakesOnlyRegisteredKinds)
{
    // Label must still be unregistered when this test begins. Registration goes through static
    // functions and not through an object of this test, so it is not undone when the test ends.
    EXPECT_EQ(NodeFactory::makeNode(NodeType::Undefined), nullptr);
    EXPECT_EQ(NodeFactory::makeNode(NodeType::Label), nullptr);

    NodeFactory::registerKind(NodeType::Label, [] {
        return Node::make<TestNode>(NodeType::Label, std::vector<PortSpec>{});
    });
    NodeFactory::registerKind(NodeType::Undefined, [] {
        return Node::make<TestNode>(NodeType::Undefined, std::vector<PortSpec>{});
    });
    auto a = NodeFactory::makeNode(NodeType::Label);
    auto b = NodeFactory::makeNode(NodeType::Label);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nodeType(), NodeType::Label);
    // The registered function runs again for each request, so two calls give two nodes with their
    // own ids.
    EXPECT_NE(a->id(), b->id());
    // Undefined stays unavailable even after a function has been registered for it.
    EXPECT_EQ(NodeFactory::makeNode(NodeType::Undefined), nullptr);
}

TEST(PortTest, IdFollowsTheNodeId)
{
    auto node = makeNode(
        NodeType::Hash, {{PortType::Output, {PortMessageType::Document}, PortDirection::output, 64},
                         {PortType::Body, {PortMessageType::Document}, PortDirection::input, 1}});
    node->setId("ab12cd");
    // The tail tells the ports of one node apart: _35_1 for the outgoing Output port and _11_0 for
    // the incoming Body port. Renaming the node changes only the front, also for ports that
    // already exist.
    EXPECT_EQ(node->ports()[0]->id(), "ab12cd_35_1");
    EXPECT_EQ(node->ports()[1]->id(), "ab12cd_11_0");
    EXPECT_EQ(node->ports()[0]->node(), node);
    node->setId("zz99zz");
    EXPECT_EQ(node->ports()[0]->id(), "zz99zz_35_1");
    EXPECT_TRUE(node->ports()[0]->includeInOutput());
    EXPECT_FALSE(node->ports()[0]->isDestructive());
    EXPECT_FALSE(node->ports()[0]->hidden());
}

TEST(PortTest, EnumerationsTitlesAndCompatibility)
{
    // Pins the upper edges: port type 38 is valid and 39 is not. Numbers outside an enumeration
    // give no value instead of an unnamed enumerator.
    EXPECT_FALSE(portTypeFromRawValue(39).has_value());
    EXPECT_EQ(portTypeFromRawValue(38), PortType::Namespaces);
    EXPECT_FALSE(portDirectionFromRawValue(3).has_value());
    EXPECT_FALSE(portMessageTypeFromRawValue(6).has_value());
    EXPECT_EQ(portTypeTitle(PortType::ResponseInfo), "Status");
    EXPECT_EQ(portTypeTitle(PortType::Diagnostic), "Raw");
    EXPECT_EQ(portTypeTitle(PortType::OAuthHeader), "Header");
    EXPECT_EQ(portTypeTitle(PortType::AnyValue), "Any");
    EXPECT_EQ(portTypeTitle(PortType::ResultCode), "Status code");
    EXPECT_EQ(allPortMessageTypes().size(), 6u);

    struct Case
    {
        const char *name;
        PortMessageTypes a, b;
        bool compatible;
    };
    // One shared message type is enough. An empty set shares nothing, so such a port fits no other
    // and is not treated as accepting everything.
    const Case cases[] = {
        {"overlap",
         {PortMessageType::Document, PortMessageType::Payload},
         {PortMessageType::Payload},
         true},
        {"disjoint", {PortMessageType::Collection}, {PortMessageType::Document}, false},
        {"empty set", {}, {PortMessageType::Document}, false},
    };
    for (const Case &c : cases) {
        auto node = makeNode(NodeType::Hash, {{PortType::Input, c.a, PortDirection::input, 1},
                                              {PortType::Output, c.b, PortDirection::output, 1}});
        // Compatibility is asked in both orders, because a link may be given from either end.
        EXPECT_EQ(Port::compatible(*node->ports()[0], *node->ports()[1]), c.compatible) << c.name;
        EXPECT_EQ(Port::compatible(*node->ports()[1], *node->ports()[0]), c.compatible) << c.name;
    }
}
