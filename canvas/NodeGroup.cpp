/*
 * Turns a group of nodes into compact JSON and back, and gives a decoded group fresh ids before it
 * joins a project. Both directions pass through a ProjectFileEntry, and a failure at either step
 * ends the call with an empty result instead of a partial one. Renewal makes two passes over the
 * group's nodes: ids and origins first, references second.
 */
#include "canvas/NodeGroup.h"

#include "base/JsonText.h"
#include "base/NanoID.h"
#include "documents/ProjectFileEntry.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <QHash>
#include <QSet>

namespace ulvo {

std::optional<QByteArray> encodeNodeGroup(Project &group)
{
    CodingResult<ProjectFileEntry> entry = makeFileEntry(group);
    if (!entry)
        return std::nullopt;
    CodingResult<OrderedJson> json = entry.value().toJson();
    if (!json)
        return std::nullopt;
    return compactJson(json.value());
}

std::shared_ptr<Project> decodeNodeGroup(const QByteArray &bytes)
{
    const std::optional<OrderedJson> json = parseJson(bytes);
    if (!json)
        return nullptr;
    CodingResult<ProjectFileEntry> entry = ProjectFileEntry::fromJson(*json);
    if (!entry)
        return nullptr;
    return makeProject(entry.value());
}

void renewNodeGroup(Project &group, const Project &project, const QPointF &offset)
{
    const QList<std::shared_ptr<Node>> nodes = group.nodes();
    QSet<QString> taken;
    for (const auto &node : project.nodes())
        taken.insert(node->id());
    for (const auto &node : nodes)
        taken.insert(node->id());

    QHash<QString, QString> newIds;
    for (const auto &node : nodes) {
        // A clash would leave the node out of the project and its links pointing nowhere.
        QString id;
        do {
            id = generateShortId();
        } while (taken.contains(id));
        // Reserving the id at once keeps a later node of the same group from getting it too.
        taken.insert(id);
        newIds.insert(node->id(), id);
        node->setId(id);
        node->setCanvasOrigin(node->canvasOrigin() + offset);
    }
    // Remapping waits for the complete map, since a node may refer to one that comes later in the
    // list.
    for (const auto &node : nodes)
        node->remapNodeIds(newIds);
}

} // namespace ulvo
