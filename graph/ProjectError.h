#pragma once

#include "base/Error.h"

namespace ulvo {

// Why the project refused a link or could not order its nodes. Carries no user text of its own
// beyond a plain description; callers that show it word it themselves.
class ProjectError : public Error
{
public:
    enum class Kind {
        MaxConnectionsReached,
        MaxNodes,
        CircularDependency,
        ConfigurationIssue,
        LinkExists,
        ProjectGone,
        DecryptionError,
        InsufficientSecurityData,
    };

    explicit ProjectError(Kind kind, int maxConnections = 0)
        : kind(kind), maxConnections(maxConnections)
    {}

    static ProjectError maxConnectionsReached(int maxConnections)
    {
        return ProjectError(Kind::MaxConnectionsReached, maxConnections);
    }

    QString localizedDescription() const override;

    bool operator==(const ProjectError &other) const
    {
        return kind == other.kind && maxConnections == other.maxConnections;
    }

    Kind kind;
    // The full port's limit, for MaxConnectionsReached.
    int maxConnections;
};

} // namespace ulvo
