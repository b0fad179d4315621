#pragma once

#include "canvas/GroupPlacement.h"

#include <QUndoCommand>

#include <memory>

namespace ulvo {

class CanvasEditingCommands;
class Link;
class Project;

// The undo entries of the canvas. Each is pushed after its action was done, so its first redo
// does nothing. The commands hold the very node and link objects they move, and the editing
// commands they act through; the canvas controller clears the undo stack before it goes away.

// A node group that was inserted (paste, a node added from a port) or removed (delete).
class GroupCommand : public QUndoCommand
{
public:
    enum class Done { Inserted, Removed };

    GroupCommand(CanvasEditingCommands &editing, std::shared_ptr<Project> group,
                 GroupPlacement placement, Done done, const QString &text);

    void undo() override;
    void redo() override;

private:
    void insertGroup();
    void removeGroup();

    CanvasEditingCommands &m_editing;
    std::shared_ptr<Project> m_group;
    // Where the group's nodes and links stood while they were in the project.
    GroupPlacement m_placement;
    Done m_done;
    bool m_pushed = false;
};

// A link made by dragging, with the links it replaced on a full port.
class AddLinkCommand : public QUndoCommand
{
public:
    AddLinkCommand(CanvasEditingCommands &editing, std::shared_ptr<Link> link,
                   Placed<Link> replaced);

    void undo() override;
    void redo() override;

private:
    CanvasEditingCommands &m_editing;
    std::shared_ptr<Link> m_link;
    Placed<Link> m_replaced;
    bool m_pushed = false;
};

} // namespace ulvo
