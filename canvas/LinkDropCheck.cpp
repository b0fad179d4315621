#include "canvas/LinkDropCheck.h"

#include "graph/Project.h"

namespace ulvo {

LinkDropVerdict checkLinkDrop(const Project &project, const std::shared_ptr<Port> &a,
                              const std::shared_ptr<Port> &b)
{
    LinkDropVerdict verdict;
    auto made = Link::make(a, b);
    if (!made) {
        verdict.linkError = made.error();
        return verdict;
    }
    verdict.link = made.value();
    const Port &target = *verdict.link->to();

    const QList<std::shared_ptr<Link>> links = project.links();
    QList<std::shared_ptr<Link>> intoTarget;
    QList<std::shared_ptr<Link>> others;
    for (const auto &link : links)
        (link->to().get() == &target ? intoTarget : others).append(link);

    const bool full = intoTarget.size() + 1 > target.maxConnections();
    if (!full) {
        if (auto check = project.add(verdict.link, links, true); !check) {
            verdict.projectError = check.error();
            return verdict;
        }
        verdict.kind = LinkDropVerdict::Kind::Valid;
        return verdict;
    }

    // A port that takes no link at all stays full whatever is removed.
    if (target.maxConnections() < 1) {
        verdict.projectError = ProjectError::maxConnectionsReached(target.maxConnections());
        return verdict;
    }
    // Every link that could equal the new one ends at the target and is replaced, so only the
    // cycle test is left.
    QList<std::shared_ptr<Link>> candidate = others;
    candidate.append(verdict.link);
    if (auto order = Project::topologicalOrder(candidate, project.nodes()); !order) {
        verdict.projectError = order.error();
        return verdict;
    }
    verdict.kind = LinkDropVerdict::Kind::ReplacesCurrent;
    verdict.replaced = intoTarget;
    return verdict;
}

} // namespace ulvo
