#pragma once

#include "graph/NodeType.h"
#include "graph/PortTypes.h"

#include <QString>

#include <optional>

namespace ulvo {

class Port;

// The key of the port help table: a kind (none for any kind), a direction and a port type.
struct PortMetaSig
{
    std::optional<NodeType> nodeType;
    PortDirection direction;
    PortType port;

    bool operator==(const PortMetaSig &) const = default;

    // The one-sentence markdown help of a port: a hand-written sentence where the table has one,
    // else a sentence built from the port's message types and connection limit.
    static QString documentation(const Port &port);
};

size_t qHash(const PortMetaSig &key, size_t seed = 0);

} // namespace ulvo
