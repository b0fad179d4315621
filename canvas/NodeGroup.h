#pragma once

#include <QByteArray>
#include <QPointF>

#include <memory>
#include <optional>

namespace ulvo {

class Project;

// Node groups in their stored form (a project file entry as JSON): what the copy buffer and
// snippet files hold. A group is a temporary project used only as a container of nodes and the
// links among them.

// The group as JSON; none when a value cannot be stored.
std::optional<QByteArray> encodeNodeGroup(Project &group);
// A new group from stored JSON (links whose ends are not among its nodes left out); nullptr when
// the bytes hold no project file entry.
std::shared_ptr<Project> decodeNodeGroup(const QByteArray &bytes);

// Prepares a decoded group for insertion into `project`: every node gets a fresh id that neither
// the project nor the group uses yet, references between the group's nodes follow the new ids,
// and every stored origin moves by `offset`.
void renewNodeGroup(Project &group, const Project &project, const QPointF &offset);

} // namespace ulvo
