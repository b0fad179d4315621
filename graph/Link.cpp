#include "graph/Link.h"

#include "graph/Node.h"

#include <QHashFunctions>

namespace ulvo {

namespace {

QString nodeId(const Port &port)
{
    const std::shared_ptr<Node> node = port.node();
    return node ? node->id() : QString();
}

} // namespace

Result<void, LinkError> Link::validate(const Port &a, const Port &b)
{
    if (!Port::compatible(a, b))
        return LinkError::IncompatiblePorts;
    if (nodeId(a) == nodeId(b))
        return LinkError::ConnectionToSelf;
    if (a.direction() == b.direction())
        return LinkError::InvalidDirection;
    return {};
}

Result<std::shared_ptr<Link>, LinkError> Link::make(std::shared_ptr<Port> a,
                                                    std::shared_ptr<Port> b)
{
    if (!a || !b)
        return LinkError::MissinNode;
    if (auto check = validate(*a, *b); !check)
        return check.error();
    // A drag may start on the input port; a link always runs from the output to the input.
    if (a->direction() == PortDirection::input && b->direction() == PortDirection::output)
        std::swap(a, b);
    return std::shared_ptr<Link>(new Link(std::move(a), std::move(b)));
}

QString Link::description() const
{
    return nodeId(*m_from) + QLatin1Char('.') + caseName(m_from->portType()) +
           QStringLiteral(" >  ") + nodeId(*m_to) + QLatin1Char('.') + caseName(m_to->portType());
}

bool Link::operator==(const Link &other) const
{
    // Node ids are letters and digits, so comparing the parts is comparing the identifiers.
    return m_from->key() == other.m_from->key() && m_to->key() == other.m_to->key();
}

size_t qHash(const Link &link, size_t seed)
{
    return qHashMulti(seed, link.from()->key(), link.to()->key());
}

} // namespace ulvo
