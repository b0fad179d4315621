/*
 * Works out what dropping a link between two ports would do to the project, and words the refusal
 * when the drop is not allowed. The check runs in stages, and the first refusal ends it: first the
 * link itself is made from the two ports, then the links already ending at its input are counted,
 * then the project's own check or a bare cycle test decides. A refusal before the link exists is
 * explained from the two ports alone; a later one is explained from the project's error and the
 * target port. The project is only read, so the check can be repeated during a drag.
 */
#include "canvas/LinkDropCheck.h"

#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Port.h"
#include "graph/Project.h"

#include <QStringList>

#include <algorithm>

namespace ulvo {

namespace {

// Each phrase brings its own article, so carried() can join them without further grammar.
QString messageTypeWords(PortMessageType type)
{
    switch (type) {
    case PortMessageType::Collection:
        return QStringLiteral("a collection");
    case PortMessageType::Document:
        return QStringLiteral("a document");
    case PortMessageType::Form:
        return QStringLiteral("a form");
    case PortMessageType::Request:
        return QStringLiteral("a request");
    case PortMessageType::File:
        return QStringLiteral("a file");
    case PortMessageType::Payload:
        return QStringLiteral("a response body");
    }
    return {};
}

// "a document", "a collection or a document", in the order of the message types.
QString carried(const Port &port)
{
    QStringList words;
    for (PortMessageType type : port.messageTypes())
        words.append(messageTypeWords(type));
    // This test must precede takeLast(), which needs a non-empty list.
    if (words.isEmpty())
        return QStringLiteral("nothing");
    // The last phrase is split off because it is joined by "or" instead of a comma: three types
    // give "a collection, a document or a file", and a single one is returned alone.
    const QString last = words.takeLast();
    return words.isEmpty() ? last
                           : words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// One common type is enough; a port without types shares nothing with any other.
bool shareAType(const PortMessageTypes &a, const PortMessageTypes &b)
{
    return std::any_of(a.cbegin(), a.cend(),
                       [&](PortMessageType type) { return b.contains(type); });
}

// The nodes that keep what reaches them and pass it on as it is, tried in this order: one of
// them put between two ports that carry different things joins them without changing the data.
constexpr NodeType goBetweens[] = {NodeType::Document, NodeType::Collection, NodeType::File};

// Makes a temporary node of each kind just to read its ports, and names the first kind with a
// visible input that shares a type with `from` and a visible output that shares one with `to`. The
// result is empty when no kind fits.
QString goBetweenAdvice(const Port &from, const Port &to)
{
    for (NodeType kind : goBetweens) {
        const std::shared_ptr<Node> node = NodeFactory::makeNode(kind);
        if (!node)
            continue;
        std::shared_ptr<Port> in;
        std::shared_ptr<Port> out;
        for (const auto &port : node->ports()) {
            if (port->hidden())
                continue;
            if (!in && port->direction() == PortDirection::input &&
                shareAType(port->messageTypes(), from.messageTypes()))
                in = port;
            if (!out && port->direction() == PortDirection::output &&
                shareAType(port->messageTypes(), to.messageTypes()))
                out = port;
        }
        if (in && out) {
            return QStringLiteral("Put a %1 node between them: %2 into its %3 input, and its %4 "
                                  "output into %5.")
                .arg(nodeTypeCaseName(kind), portTypeTitle(from.portType()),
                     portTypeTitle(in->portType()), portTypeTitle(out->portType()),
                     portTypeTitle(to.portType()));
        }
    }
    return {};
}

QString linkErrorReason(LinkError error, const Port &a, const Port &b)
{
    switch (error) {
    case LinkError::IncompatiblePorts: {
        // Told from the output's side, whichever end the drag started at.
        const bool aIsOutput = a.direction() == PortDirection::output;
        const Port &from = aIsOutput ? a : b;
        const Port &to = aIsOutput ? b : a;
        QString reason = QStringLiteral("%1 carries %2, but %3 takes %4.")
                             .arg(portTypeTitle(from.portType()), carried(from),
                                  portTypeTitle(to.portType()), carried(to));
        // With two ports of the same direction, `from` and `to` are not a real output and input,
        // so advice on a node between them would mean nothing.
        if (from.direction() == PortDirection::output && to.direction() == PortDirection::input) {
            if (const QString advice = goBetweenAdvice(from, to); !advice.isEmpty())
                reason += QLatin1Char(' ') + advice;
        }
        return reason;
    }
    case LinkError::ConnectionToSelf:
        return QStringLiteral("Both ports belong to the same node.");
    case LinkError::InvalidDirection:
        return a.direction() == PortDirection::input
                   ? QStringLiteral("Both ports are inputs: a link runs from an output to an "
                                    "input.")
                   : QStringLiteral("Both ports are outputs: a link runs from an output to an "
                                    "input.");
    case LinkError::CircularDependency:
    case LinkError::MissinNode:
        break;
    }
    return {};
}

QString projectErrorReason(const ProjectError &error, const Port &target)
{
    switch (error.kind) {
    case ProjectError::Kind::CircularDependency:
        return QStringLiteral("The link would close a loop: what it feeds already feeds it.");
    case ProjectError::Kind::LinkExists:
        return QStringLiteral("These ports are linked already.");
    case ProjectError::Kind::MaxConnectionsReached:
        return QStringLiteral("%1 takes no more links.").arg(portTypeTitle(target.portType()));
    default:
        return error.localizedDescription();
    }
}

// Needs verdict.link to be set, since the target is read from it. The kind is left at its initial
// Invalid, and the link stays in the verdict.
LinkDropVerdict refusedBy(LinkDropVerdict verdict, const ProjectError &error)
{
    verdict.projectError = error;
    verdict.reason = projectErrorReason(error, *verdict.link->to());
    return verdict;
}

} // namespace

LinkDropVerdict checkLinkDrop(const Project &project, const std::shared_ptr<Port> &a,
                              const std::shared_ptr<Port> &b)
{
    LinkDropVerdict verdict;
    auto made = Link::make(a, b);
    if (!made) {
        verdict.linkError = made.error();
        verdict.reason = linkErrorReason(made.error(), *a, *b);
        return verdict;
    }
    verdict.link = made.value();
    const Port &target = *verdict.link->to();

    const QList<std::shared_ptr<Link>> links = project.links();
    QList<std::shared_ptr<Link>> intoTarget;
    QList<std::shared_ptr<Link>> others;
    for (const auto &link : links)
        (link->to().get() == &target ? intoTarget : others).append(link);

    // Counts the new link too: with a maximum of 1, an empty target gives 1 > 1 and has room,
    // while one existing link gives 2 > 1 and is full.
    const bool full = intoTarget.size() + 1 > target.maxConnections();
    if (!full) {
        if (auto check = project.add(verdict.link, links, true); !check)
            return refusedBy(std::move(verdict), check.error());
        verdict.kind = LinkDropVerdict::Kind::Valid;
        return verdict;
    }

    // A port that takes no link at all stays full whatever is removed.
    if (target.maxConnections() < 1)
        return refusedBy(std::move(verdict),
                         ProjectError::maxConnectionsReached(target.maxConnections()));
    // Every link that could equal the new one ends at the target and is replaced, so only the
    // cycle test is left.
    QList<std::shared_ptr<Link>> candidate = others;
    // The order is tested without the links about to be replaced, so a loop that runs only through
    // one of them does not refuse the drop.
    candidate.append(verdict.link);
    if (auto order = Project::topologicalOrder(candidate, project.nodes()); !order)
        return refusedBy(std::move(verdict), order.error());
    verdict.kind = LinkDropVerdict::Kind::ReplacesCurrent;
    // Every link into the target is listed, not just enough to make room: with a maximum of 2 and
    // two links present, both are replaced by the new one.
    verdict.replaced = intoTarget;
    return verdict;
}

} // namespace ulvo
