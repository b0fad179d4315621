/*
 * Derives a port's identifier, key and description from its node, reached through a weak
 * reference, and tests whether two ports share a message type.
 */
#include "graph/Port.h"

#include "graph/Node.h"

namespace ulvo {

QString Port::id() const
{
    // A port that has lost its node still gets an identifier, with an empty first part: a Body
    // input gives "_11_0".
    const std::shared_ptr<Node> owner = node();
    const QString nodeId = owner ? owner->id() : QString();
    return nodeId + QLatin1Char('_') + QString::number(rawValue(m_portType)) + QLatin1Char('_') +
           QString::number(rawValue(m_direction));
}

PortKey Port::key() const
{
    const std::shared_ptr<Node> owner = node();
    return {owner ? owner->id() : QString(), m_portType, m_direction};
}

QString Port::description() const
{
    const std::shared_ptr<Node> owner = node();
    const QString nodeText = owner ? owner->description() : QString();
    return nodeText + QLatin1Char(':') + caseName(m_portType) + QStringLiteral("->") +
           caseName(m_direction);
}

bool Port::compatible(const Port &a, const Port &b)
{
    // One shared type is enough; a port without message types is compatible with no port.
    for (PortMessageType type : a.m_messageTypes) {
        if (b.m_messageTypes.count(type))
            return true;
    }
    return false;
}

} // namespace ulvo
