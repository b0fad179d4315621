/*
 * Maps each kind of project error to a fixed, untranslated English sentence.
 */
#include "graph/ProjectError.h"

namespace ulvo {

QString ProjectError::localizedDescription() const
{
    // Without a default label, compilers can warn when a new Kind has no case here.
    switch (kind) {
    case Kind::MaxConnectionsReached:
        // A limit of 3 gives "The port takes at most 3 connections"; an error built without a
        // limit says 0.
        return QStringLiteral("The port takes at most %1 connections").arg(maxConnections);
    case Kind::MaxNodes:
        return QStringLiteral("The project holds too many nodes");
    case Kind::CircularDependency:
        return QStringLiteral("The links form a cycle");
    case Kind::ConfigurationIssue:
        return QStringLiteral("The project's configuration is invalid");
    case Kind::LinkExists:
        return QStringLiteral("The link already exists");
    case Kind::ProjectGone:
        return QStringLiteral("The project is no longer open");
    case Kind::DecryptionError:
        return QStringLiteral("The project could not be decrypted");
    case Kind::InsufficientSecurityData:
        return QStringLiteral("The project lacks the data needed to decrypt it");
    }
    // Reached only when kind matches no case; the result is then a null string.
    return {};
}

} // namespace ulvo
