/*
 * Checks the help sentence a port gets, one port at a time. Each table row pairs a node kind and a
 * port with the sentences that count as correct; the loop builds a node around that port, asks for
 * its documentation and looks the answer up in the row. Some sentences depend on the node kind,
 * others are put together from the port's direction, limit, overwrite flag and message types.
 */
#include "TestNodes.h"

#include "graph/PortMetaSig.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

TEST(PortHelpTest, SentencesFromTheTableOrBuiltFromThePort)
{
    using PM = PortMessageType;
    using PD = PortDirection;
    struct Case
    {
        const char *name;
        NodeType kind;
        // For an input port in these rows, a fourth value of 64 gives the wording for multiple
        // nodes and 1 the singular; a trailing true adds the note about overwriting.
        PortSpec port;
        QStringList accepted; // any of these, for sets whose order is not promised
    };
    const Case cases[] = {
        {"aux of any kind",
         NodeType::Regex,
         {PortType::Aux, {PM::Collection, PM::Document}, PD::input, 64},
         {"Connect multiple `collection` and `document` nodes to use as variables"}},
        {"encoder output row",
         NodeType::Encoder,
         {PortType::Output, {PM::Document}, PD::output, 64},
         {"`document` with the encoded content"}},
        {"generator output row",
         NodeType::Generator,
         {PortType::Output, {PM::Document}, PD::output, 64},
         {"`document` with the generated content"}},
        {"tidy output row",
         NodeType::Tidy,
         {PortType::Output, {PM::Document}, PD::output, 64},
         {"`document` in the specified output format"}},
        {"destructive single input",
         NodeType::Document,
         {PortType::Set, {PM::Document, PM::Payload}, PD::input, 1, true},
         {"Accepts a `document` or `payload`. *Overwrites existing content*",
          "Accepts a `payload` or `document`. *Overwrites existing content*"}},
        {"multi input",
         NodeType::Regex,
         {PortType::Input, {PM::Document}, PD::input, 64},
         {"Accepts multiple nodes of type `document`"}},
        {"single input",
         NodeType::Form,
         {PortType::Values, {PM::Collection}, PD::input, 1},
         {"Accepts a single `collection`"}},
        {"output without a row",
         NodeType::File,
         {PortType::File, {PM::File}, PD::output, 64},
         {"Outputs a `file`"}},
        {"three types",
         NodeType::Hash,
         {PortType::Input, {PM::Collection, PM::Document, PM::Form}, PD::input, 1},
         {"Accepts a `collection`, `document`, `form`"}},
        {"virtual port",
         NodeType::Hash,
         {PortType::Input, {PM::Request}, PD::virtual_, 1},
         {"Accepts a single `request`"}},
    };
    for (const Case &c : cases) {
        // The node is given this one port, so ports()[0] below is the port of the row.
        auto node = Node::make<TestNode>(c.kind, std::vector<PortSpec>{c.port});
        const QString text = PortMetaSig::documentation(*node->ports()[0]);
        // All rows share this assertion, so the message carries the row's name and the actual
        // sentence.
        EXPECT_TRUE(c.accepted.contains(text)) << c.name << ": " << text.toStdString();
    }
}
