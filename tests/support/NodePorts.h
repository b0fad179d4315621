#pragma once

#include "graph/Node.h"
#include "graph/Port.h"

#include <memory>

namespace ulvo::test {

// The node's first port of that type and direction, or nullptr.
inline std::shared_ptr<Port> portOf(const Node &node, PortType type, PortDirection direction)
{
    for (const auto &port : node.ports()) {
        if (port->portType() == type && port->direction() == direction)
            return port;
    }
    return nullptr;
}

} // namespace ulvo::test
