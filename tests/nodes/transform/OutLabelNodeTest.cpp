/*
 * Checks the stored records of Out and Label nodes: their defaults, how JSON with missing or wrong
 * parts is read, a trip through the project file, and that a run passes both kinds by. Stored text
 * goes in through setEncodedValue and is read back from value(), while the file test saves and
 * reloads a project and finds its nodes again by id. The two records treat gaps differently: an
 * Out option missing from a readable holder stays missing, prettify excepted, while missing parts
 * of a note take their defaults.
 */
#include "../NodeTestSupport.h"
#include "graph/NodeFactory.h"
#include "nodes/transform/LabelNode.h"
#include "nodes/transform/OutNode.h"
#include "nodes/transform/TransformNodeKinds.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Out = OutNodePropertyWrapper;

// A node that only has a Document output, so an Out node can be linked behind it.
class SourceNode : public Node
{
public:
    // The output allows 64 connections, the same bound the Out node's input has.
    explicit SourceNode(Token token) : Node(token)
    {
        addPort(PortType::Document, {PortMessageType::Document}, PortDirection::output, 64);
    }
    // Execution is not overridden, so in the runner test the base class's behaviour is what runs.
    NodeType nodeType() const override { return NodeType::Document; }
};

// SetUp runs before each test, so within one process the registration is repeated and has to
// tolerate that.
class OutLabelNodeTest : public testing::Test
{
protected:
    void SetUp() override { registerTransformNodeKinds(); }
};

// Comparing whole key lists shows an option gained or lost in saving. Reading single values would
// miss that, because an absent option reads as off, just like one stored as "0".
QStringList optionKeys(const OutNode &node)
{
    return node.outProperty()->value().options->holder().keys();
}

} // namespace

TEST_F(OutLabelNodeTest, NewOutNodeHasOneInputForEveryPayloadAndAllOptionsOn)
{
    // NodeType::Print is the type for which the factory makes an Out node. The cast gives null for
    // an object of another class, so the assertion checks the registration too.
    auto node = std::dynamic_pointer_cast<OutNode>(NodeFactory::makeNode(NodeType::Print));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->ports().size(), 1);
    const Port &port = *node->ports().first();
    EXPECT_EQ(port.portType(), PortType::AnyValue);
    EXPECT_EQ(port.direction(), PortDirection::input);
    EXPECT_EQ(port.messageTypes(), allPortMessageTypes());
    EXPECT_EQ(port.maxConnections(), 64);
    ASSERT_EQ(node->properties().size(), 4);
    EXPECT_EQ(node->properties().last()->key(), "outnode.property");
    // Options are kept as text, with "1" for on. A new node stores all four explicitly, which
    // matters because an option that is absent reads as off.
    const auto options = node->outProperty()->value().options;
    for (const QString &key : {Out::highlightEnabledKey, Out::lineNumberEnabledKey,
                               Out::renderMarkdownKey, Out::formatPrettifyJsonKey})
        EXPECT_EQ(options->stringValue(key), "1") << key.toStdString();
}

// Two kinds of gap are told apart. If the options as a whole can't be read, those of a new node
// stand in. If the holder is readable, what it lacks stays lacking, except formatPrettifyJson,
// which is added as on: a holder with renderMarkdown alone comes back with two keys, not four.
TEST_F(OutLabelNodeTest, StoredOutOptionsReadBackWithOnlyPrettifyFilledIn)
{
    struct Case
    {
        const char *name;
        const char *stored;
        // Compared as a list, so the order has to match the one in which the holder gives its
        // keys.
        QStringList expectedKeys;
    };
    // "MQ==" is "1", "MA==" is "0".
    const Case cases[] = {
        {"no options member: a new node's options",
         R"({})",
         {Out::formatPrettifyJsonKey, Out::highlightEnabledKey, Out::lineNumberEnabledKey,
          Out::renderMarkdownKey}},
        {"unreadable holder: a new node's options",
         R"({"options":{"holder":3}})",
         {Out::formatPrettifyJsonKey, Out::highlightEnabledKey, Out::lineNumberEnabledKey,
          Out::renderMarkdownKey}},
        {"empty holder gains prettify only",
         R"({"options":{"holder":{},"flags":{},"storeEncrypted":true}})",
         {Out::formatPrettifyJsonKey}},
        {"missing highlight stays missing",
         R"({"options":{"holder":{"outnode.options.renderMarkdown":"MA=="},"flags":{},)"
         R"("storeEncrypted":true}})",
         {Out::formatPrettifyJsonKey, Out::renderMarkdownKey}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new property for each record, so that nothing read from the previous one can fill a
        // gap.
        OutNodeProperty property;
        property.setEncodedValue(QString::fromUtf8(c.stored));
        const auto options = property.value().options;
        EXPECT_EQ(options->holder().keys(), c.expectedKeys);
        EXPECT_TRUE(options->boolValue(Out::formatPrettifyJsonKey));
    }

    OutNodeProperty property;
    // The two raw strings join in the middle of the key outnode.options.formatPrettifyJson.
    // Filling in depends on whether the key is present, not on its value, so a stored "0" must
    // survive.
    property.setEncodedValue(QStringLiteral(R"({"options":{"holder":{"outnode.options.)"
                                            R"(formatPrettifyJson":"MA=="},"flags":{},)"
                                            R"("storeEncrypted":true}})"));
    EXPECT_FALSE(property.value().options->boolValue(Out::formatPrettifyJsonKey))
        << "a stored off stays off";
    EXPECT_FALSE(property.value().options->boolValue(Out::highlightEnabledKey));

    // The record before this one left highlight off, while a new node has it on. Reading off after
    // the refused text therefore shows that the old value was kept and not replaced by the
    // defaults.
    property.setEncodedValue(QStringLiteral("[1]"));
    EXPECT_FALSE(property.value().options->boolValue(Out::highlightEnabledKey))
        << "a record that is not an object is refused and changes nothing";
}

TEST_F(OutLabelNodeTest, OutAndLabelNodesSurviveTheProjectFile)
{
    auto project = std::make_shared<Project>();
    auto out = addNode<OutNode>(*project);
    // The options are reached through a pointer, so this write takes effect in the node's own
    // record without a call to setValue.
    out->outProperty()->value().options->setBool(false, Out::highlightEnabledKey);
    auto label = addNode<LabelNode>(*project);
    LabelNodePropertyWrapper note;
    // The line break and the fractional width check that neither is lost in the JSON. The value
    // 240.5 is exact in binary, so it can be compared for equality after loading.
    note.note.body = QStringLiteral("Login flow\nsecond line");
    note.width = 240.5;
    note.height = 80;
    label->noteProperty()->setValue(note);

    auto restored = roundTrip(*project);
    ASSERT_TRUE(restored);
    auto restoredOut = std::dynamic_pointer_cast<OutNode>(restored->node(out->id()));
    ASSERT_TRUE(restoredOut);
    EXPECT_EQ(optionKeys(*restoredOut), optionKeys(*out));
    EXPECT_FALSE(restoredOut->outProperty()->value().options->boolValue(Out::highlightEnabledKey));
    EXPECT_TRUE(restoredOut->outProperty()->value().options->boolValue(Out::renderMarkdownKey));

    auto restoredLabel = std::dynamic_pointer_cast<LabelNode>(restored->node(label->id()));
    ASSERT_TRUE(restoredLabel);
    const auto record = restoredLabel->noteProperty()->value();
    EXPECT_EQ(record.note, note.note);
    EXPECT_EQ(record.width, 240.5);
    EXPECT_EQ(record.height, 80.0);
    EXPECT_TRUE(label->noteProperty()->encodedValue()->endsWith(R"(,"width":240.5,"height":80})"))
        << "whole sizes are written without a fraction";
}

// A damaged record falls back part by part: an unusable note becomes the default body while the
// sizes are kept, and unusable sizes become 100 by 56 while the note is kept.
TEST_F(OutLabelNodeTest, NewLabelIsAPortlessNoteAndStoredNotesAreForgiving)
{
    auto label = Node::make<LabelNode>();
    EXPECT_TRUE(label->ports().isEmpty());
    const auto fresh = label->noteProperty()->value();
    EXPECT_EQ(fresh.note.body, "label");
    EXPECT_EQ(fresh.note.language, DocumentLang::Text);
    // The flags are compared as a list, so their order is part of the default.
    EXPECT_EQ(fresh.note.flags,
              (QList<OptionFlag>{OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair}));
    EXPECT_EQ(fresh.width, 100.0);
    EXPECT_EQ(fresh.height, 56.0);

    struct Case
    {
        const char *name;
        const char *stored;
        QString body;
        double width;
        double height;
    };
    const Case cases[] = {
        {"note as a plain string", R"({"note":"Remember the token","width":150,"height":60})",
         "Remember the token", 150, 60},
        {"no note", R"({"width":150,"height":60})", "label", 150, 60},
        {"note of another type", R"({"note":7,"width":150,"height":60})", "label", 150, 60},
        {"size missing keeps the note", R"({"note":"kept"})", "kept", 100, 56},
        {"size not a number", R"({"note":"kept","width":"wide","height":null})", "kept", 100, 56},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoteNodeProperty property;
        property.setEncodedValue(QString::fromUtf8(c.stored));
        const auto record = property.value();
        EXPECT_EQ(record.note.body, c.body);
        // Language and encoding are checked in every case, including the note stored as a plain
        // string, which has no place to hold them.
        EXPECT_EQ(record.note.language, DocumentLang::Text);
        EXPECT_EQ(record.note.encoding, StringEncoding::utf8);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
    }
}

// The Out node is linked behind the source and the label stands alone, so both a connected and an
// unconnected node are covered. The list of executed nodes must hold the source's id and nothing
// else, and the empty issues list shows that the others are passed over without an error.
TEST_F(OutLabelNodeTest, RunnerNeverExecutesOutOrLabelNodes)
{
    auto project = std::make_shared<Project>();
    auto source = addNode<SourceNode>(*project);
    auto out = addNode<OutNode>(*project);
    addNode<LabelNode>(*project);
    link(*project, source->ports().first(), out->ports().first());

    const auto delegate = runProject(project);
    EXPECT_EQ(delegate->ran, QStringList{source->id()});
    EXPECT_TRUE(delegate->issues.isEmpty());
}
