#pragma once

#include "base/Result.h"
#include "graph/Port.h"

#include <QString>

#include <memory>

namespace ulvo {

// Why two ports cannot be linked. The link check itself raises IncompatiblePorts,
// ConnectionToSelf and InvalidDirection; cycles are the project's to find.
enum class LinkError {
    IncompatiblePorts,
    ConnectionToSelf,
    CircularDependency,
    MissinNode,
    InvalidDirection
};

// A connection from an output port to an input port. It holds both ports (keeping them alive);
// ports do not know their links. Links are only made through make(), which validates the pair.
//
// Two links are equal when their source port ids and their target port ids are equal, so equal
// links may come from different projects.
class Link
{
public:
    // Validates the pair and orients it: given (input, output), the output becomes `from`.
    static Result<std::shared_ptr<Link>, LinkError> make(std::shared_ptr<Port> a,
                                                         std::shared_ptr<Port> b);
    // The first failing test, in order: no common message type, one node, one direction.
    static Result<void, LinkError> validate(const Port &a, const Port &b);

    const std::shared_ptr<Port> &from() const { return m_from; }
    const std::shared_ptr<Port> &to() const { return m_to; }

    // "<from node id>.<from port type> >  <to node id>.<to port type>"
    QString description() const;

    bool operator==(const Link &other) const;

private:
    Link(std::shared_ptr<Port> from, std::shared_ptr<Port> to)
        : m_from(std::move(from)), m_to(std::move(to))
    {}

    std::shared_ptr<Port> m_from;
    std::shared_ptr<Port> m_to;
};

size_t qHash(const Link &link, size_t seed = 0);

} // namespace ulvo
