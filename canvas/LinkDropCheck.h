#pragma once

#include "graph/Link.h"
#include "graph/ProjectError.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ulvo {

class Port;
class Project;

// What releasing a link dragged from one port onto another would do. The port help panel shows
// it while the pointer rests on the target and the canvas acts on it at the release, so both
// always agree.
struct LinkDropVerdict
{
    enum class Kind {
        // The link joins the project as it is.
        Valid,
        // The target already holds its maximum of links: they are removed and the link added.
        ReplacesCurrent,
        // The link is refused; nothing changes.
        Invalid,
    };

    Kind kind = Kind::Invalid;
    // The link oriented from the output to the input, unless the ports themselves refused it.
    std::shared_ptr<Link> link;
    // For ReplacesCurrent: the project's links into the target port, in project order.
    QList<std::shared_ptr<Link>> replaced;
    std::optional<LinkError> linkError;
    std::optional<ProjectError> projectError;
    // For Invalid: why, in a sentence or two for the port help panel, and for ports that carry
    // different things which node put between them would join them. Empty otherwise.
    QString reason;
};

// Checks a link between `a` and `b` (in either order) against the project without changing it.
// A full target port is checked as it would stand once its current links are gone, so a link
// that would then close a cycle is refused before anything is removed.
LinkDropVerdict checkLinkDrop(const Project &project, const std::shared_ptr<Port> &a,
                              const std::shared_ptr<Port> &b);

} // namespace ulvo
