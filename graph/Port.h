#pragma once

#include "graph/PortTypes.h"

#include <QHashFunctions>
#include <QString>

#include <memory>

namespace ulvo {

class Node;

// What a port identifier is made of, without building its text: cheap to compare and hash.
struct PortKey
{
    QString nodeId;
    PortType portType;
    PortDirection direction;

    bool operator==(const PortKey &) const = default;
};

inline size_t qHash(const PortKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.nodeId, static_cast<int>(key.portType),
                      static_cast<int>(key.direction));
}

// One connection point of a node. A port has identity (two ports are the same only when they are
// the same object); it refers to its node weakly, since the node owns its ports.
//
// Ports are made by their node (Node::addPort) while the node is being built; the flags are set
// right after creation and never change once the node is shared.
class Port
{
public:
    PortType portType() const { return m_portType; }
    const PortMessageTypes &messageTypes() const { return m_messageTypes; }
    PortDirection direction() const { return m_direction; }
    int maxConnections() const { return m_maxConnections; }
    std::shared_ptr<Node> node() const { return m_node.lock(); }

    bool includeInOutput() const { return m_includeInOutput; }
    void setIncludeInOutput(bool include) { m_includeInOutput = include; }
    // An input whose incoming message replaces the node's content.
    bool isDestructive() const { return m_isDestructive; }
    void setDestructive(bool destructive) { m_isDestructive = destructive; }
    // Hidden ports are not drawn on the canvas.
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    // "<node id>_<port type raw value>_<direction raw value>", e.g. k2x9qa_11_0. Computed from
    // the node's current identifier, so it follows a change of that identifier; it is the port
    // reference stored in project files.
    QString id() const;
    // The parts of id(): equal keys give equal identifiers.
    PortKey key() const;
    // The node's description, ":", the port type's case name, "->", the direction's case name.
    QString description() const;

    // Whether a link between the two ports could carry anything: their message types overlap.
    static bool compatible(const Port &a, const Port &b);

private:
    friend class Node;
    Port(PortType portType, PortMessageTypes messageTypes, PortDirection direction,
         int maxConnections)
        : m_portType(portType), m_messageTypes(std::move(messageTypes)), m_direction(direction),
          m_maxConnections(maxConnections)
    {}

    bool m_includeInOutput = true;
    PortType m_portType;
    PortMessageTypes m_messageTypes;
    PortDirection m_direction;
    bool m_isDestructive = false;
    int m_maxConnections;
    std::weak_ptr<Node> m_node;
    bool m_hidden = false;
};

} // namespace ulvo
