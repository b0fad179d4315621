/*
 * Builds small node graphs for tests without the real node kinds. A step made here has one
 * Document input and one Document output, and the link helper joins the output of one step to the
 * input of another, so a test can chain steps into a graph. The id helper turns a node list into
 * strings that are easy to compare.
 */
#pragma once

#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <initializer_list>
#include <vector>

namespace ulvo::test {

struct PortSpec
{
    PortType type;
    PortMessageTypes messageTypes;
    PortDirection direction;
    int maxConnections = 1;
    bool destructive = false;
};

// A node of any kind with the ports it is given; the real kinds live in their own libraries.
class TestNode : public Node
{
public:
    TestNode(Token token, NodeType type, const std::vector<PortSpec> &ports)
        : Node(token), m_type(type)
    {
        for (const PortSpec &spec : ports)
            addPort(spec.type, spec.messageTypes, spec.direction, spec.maxConnections)
                ->setDestructive(spec.destructive);
    }

    NodeType nodeType() const override { return m_type; }

    // Takes the first entry of ports() that matches both type and direction, and gives null when
    // none does.
    std::shared_ptr<Port> port(PortType type, PortDirection direction) const
    {
        for (const auto &candidate : ports()) {
            if (candidate->portType() == type && candidate->direction() == direction)
                return candidate;
        }
        return nullptr;
    }
    std::shared_ptr<Port> input() const { return port(PortType::Input, PortDirection::input); }
    std::shared_ptr<Port> output() const { return port(PortType::Output, PortDirection::output); }

private:
    NodeType m_type;
};

// A pass-through node: a Document input taking many links and a Document output.
inline std::shared_ptr<TestNode> makeStep(const QString &id, QPointF origin = {},
                                          NodeType type = NodeType::Hash)
{
    // Both sides allow 64 connections, where a PortSpec left at its default allows one, so steps
    // can fan in and out.
    auto node = Node::make<TestNode>(
        type, std::vector<PortSpec>{
                  {PortType::Input, {PortMessageType::Document}, PortDirection::input, 64},
                  {PortType::Output, {PortMessageType::Document}, PortDirection::output, 64}});
    node->setId(id);
    node->setCanvasOrigin(origin);
    return node;
}

inline std::shared_ptr<Link> link(const std::shared_ptr<TestNode> &from,
                                  const std::shared_ptr<TestNode> &to)
{
    auto made = Link::make(from->output(), to->input());
    // A refused link becomes null, so a caller has to check the result before using it.
    return made ? made.value() : nullptr;
}

inline QStringList ids(const QList<std::shared_ptr<Node>> &nodes)
{
    QStringList list;
    for (const auto &node : nodes)
        list.append(node->id());
    return list;
}

} // namespace ulvo::test
