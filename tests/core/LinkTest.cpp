/*
 * Pairs two ports into a link and pins which pairs are refused, which refusal wins when several
 * apply, and how an accepted link is stored and compared. A table builds two fresh nodes per case
 * and puts the same ports through Link::make and Link::validate, which must agree. The second test
 * gives one pair both ways round and expects the same direction, equality and hash.
 */
#include "TestNodes.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using PM = PortMessageType;
using PD = PortDirection;

std::shared_ptr<TestNode> nodeWith(const QString &id, const std::vector<PortSpec> &ports)
{
    auto node = Node::make<TestNode>(NodeType::Hash, ports);
    node->setId(id);
    return node;
}

} // namespace

TEST(LinkTest, RefusalsComeInOrder)
{
    struct End
    {
        int node; // 0 or 1
        PortSpec spec;
    };
    struct Case
    {
        const char *name;
        End a, b;
        std::optional<LinkError> error;
    };
    // The checks run in the order types, same node, direction. The cases with "win" in their name
    // break two of these at once, so swapping two checks changes the reported error and fails the
    // case.
    const Case cases[] = {
        {"incompatible types win over same node",
         {0, {PortType::Request, {PM::Request}, PD::output}},
         {0, {PortType::Collection, {PM::Collection}, PD::input}},
         LinkError::IncompatiblePorts},
        {"incompatible types win over same direction",
         {0, {PortType::Request, {PM::Request}, PD::input}},
         {1, {PortType::Collection, {PM::Collection}, PD::input}},
         LinkError::IncompatiblePorts},
        {"same node",
         {0, {PortType::Output, {PM::Document}, PD::output}},
         {0, {PortType::Input, {PM::Document}, PD::input}},
         LinkError::ConnectionToSelf},
        {"same node wins over same direction",
         {0, {PortType::Output, {PM::Document}, PD::input}},
         {0, {PortType::Input, {PM::Document}, PD::input}},
         LinkError::ConnectionToSelf},
        {"two inputs",
         {0, {PortType::Input, {PM::Document}, PD::input}},
         {1, {PortType::Input, {PM::Document}, PD::input}},
         LinkError::InvalidDirection},
        {"two outputs",
         {0, {PortType::Output, {PM::Document}, PD::output}},
         {1, {PortType::Output, {PM::Document, PM::Form}, PD::output}},
         LinkError::InvalidDirection},
        {"output to input",
         {0, {PortType::Output, {PM::Document}, PD::output}},
         {1, {PortType::Input, {PM::Document, PM::Payload}, PD::input}},
         std::nullopt},
        {"output to virtual",
         {0, {PortType::Output, {PM::Document}, PD::output}},
         {1, {PortType::Input, {PM::Document}, PD::virtual_}},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends that name the same node share one list, with a's port first and b's last. That is
        // why portA is taken from the front and portB from the back; with ends on two nodes each
        // list holds one port and front and back are the same.
        std::vector<PortSpec> first, second;
        (c.a.node == 0 ? first : second).push_back(c.a.spec);
        (c.b.node == 0 ? first : second).push_back(c.b.spec);
        auto n0 = nodeWith("aaaaaa", first);
        auto n1 = nodeWith("bbbbbb", second);
        const auto portA = c.a.node == 0 ? n0->ports()[0] : n1->ports()[0];
        const auto portB = c.b.node == 0 ? n0->ports().back() : n1->ports().back();

        const auto link = Link::make(portA, portB);
        const auto check = Link::validate(*portA, *portB);
        if (c.error) {
            ASSERT_FALSE(link.ok());
            EXPECT_EQ(link.error(), *c.error);
            ASSERT_FALSE(check.ok());
            EXPECT_EQ(check.error(), *c.error);
        } else {
            ASSERT_TRUE(link.ok());
            EXPECT_TRUE(check.ok());
            // Stored in the order given unless that runs from an input to an output.
            EXPECT_EQ(link.value()->from(), portA);
            EXPECT_EQ(link.value()->to(), portB);
        }
    }
}

TEST(LinkTest, RunsFromOutputToInputWhateverTheOrderGiven)
{
    auto a = makeStep("k2x9qa");
    auto b = makeStep("p0v7zz");
    // The same two ports in both orders: the backward call starts from an input, so its ends are
    // swapped when the link is made.
    auto forward = Link::make(a->output(), b->input());
    auto backward = Link::make(b->input(), a->output());
    ASSERT_TRUE(forward.ok());
    ASSERT_TRUE(backward.ok());
    EXPECT_EQ(backward.value()->from(), a->output());
    EXPECT_EQ(backward.value()->to(), b->input());
    EXPECT_TRUE(*forward.value() == *backward.value());
    EXPECT_EQ(qHash(*forward.value()), qHash(*backward.value()));
    EXPECT_EQ(forward.value()->description(), "k2x9qa.Output >  p0v7zz.Input");

    auto c = makeStep("cccccc");
    // One shared end is not enough: the first link has the same start as forward, the second the
    // same end.
    EXPECT_FALSE(*forward.value() == *link(a, c));
    EXPECT_FALSE(*forward.value() == *link(c, b));

    // Equality goes by port ids, so equal nodes of another project give equal links.
    auto a2 = makeStep("k2x9qa");
    auto b2 = makeStep("p0v7zz");
    EXPECT_TRUE(*forward.value() == *link(a2, b2));
}
