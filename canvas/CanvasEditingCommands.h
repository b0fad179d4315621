#pragma once

#include "canvas/GroupPlacement.h"
#include "graph/NodeType.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <memory>

namespace ulvo {

class CanvasHost;
class Link;
class Node;
class NodeCanvas;
class NodeView;
class Project;
class Selectable;

// The editing half of the canvas controller: commands on the selection (select all, invert,
// sticky, enable/disable, documentation, snippet), the clipboard (cut, copy, paste, delete),
// the insertion of node groups (pasted groups, snippets, single nodes) and their undo.
//
// Undo follows one rule: exactly the removal of a selection, a paste, a link made by dragging
// and a node added from a port can be undone; the same node and link objects move out of the
// project and back in, at the positions they held. Adding a node from the picker or a drop and
// inserting a snippet clear the history instead. Main thread only.
class CanvasEditingCommands
{
public:
    CanvasEditingCommands(NodeCanvas &canvas, CanvasHost &host);

    void setProject(std::shared_ptr<Project> project) { m_project = std::move(project); }
    const std::shared_ptr<Project> &project() const { return m_project; }
    void setUndoStack(QUndoStack *undoStack) { m_undoStack = undoStack; }
    QUndoStack *undoStack() const { return m_undoStack; }

    // A temporary project holding the selected nodes and selected links; with includeAllLinks,
    // also every link of the document touching a selected node (each once, within the target
    // ports' limits).
    std::shared_ptr<Project> projectFromSelection(const QList<Selectable *> &selection,
                                                  bool includeAllLinks) const;

    // Puts a group's nodes (those not already there) and links into the project and makes their
    // views; with a placement (from remove()), exactly what was removed goes back where it was.
    // Returns the node views followed by the link views.
    QList<Selectable *> insert(const Project &group, const GroupPlacement *placement = nullptr);
    // Takes a group's nodes, every link touching them and the group's links out of the project
    // and removes their views; says where they were.
    GroupPlacement remove(const Project &group);
    // The undoable forms, registered under the action name (the removal and insertion are done
    // already).
    void registerGroupInsertion(std::shared_ptr<Project> group, const QString &actionName);
    void registerGroupRemoval(std::shared_ptr<Project> group, GroupPlacement placement,
                              const QString &actionName);

    // Delete: the selection and every link touching it, undoable as "Remove Selection".
    void removeSelection();
    // Copy: the selected nodes and the selected links among them go to the shared copy buffer.
    void copySelection();
    // Paste: the copy buffer's group with fresh ids, undoable as "Paste Selection", selected.
    // Its top-left corner lands at the pointer while the pointer is over the canvas; else, with
    // nothing selected, on the last press on the canvas; else 20 to 39 points right of and below
    // where it was copied. When nodes are there already it goes to the nearest free spot.
    // Nothing for a buffer that holds no group.
    void pasteSelection();
    bool canPaste() const;
    // Inserts the group of a snippet file (inside the host's snippets folder) with its top-left
    // corner at the point (raised to at least 10), or at the nearest free spot when nodes are
    // there, selects it and ends the undo history. Returns the inserted views; none for a file
    // that cannot be read as a group.
    QList<Selectable *> insertSnippet(const QString &path, const QPointF &point);

    void selectAll();
    void invertSelection();
    // Flips the enabled flag of every selected node on its own, then announces the change.
    void toggleSelection();
    void toggleStickySelection();
    void showDocumentation();
    void createSnippet();

    // Adds the node at the point (raised to at least 10), or at the nearest free spot when a
    // node is there, with its view; none when the project is gone or a node of that id is there
    // already. Ends the undo history.
    NodeView *add(const std::shared_ptr<Node> &node, const QPointF &point);
    // A new node of the kind through the kinds table, added as above; closes the node picker and
    // marks the document edited. None when the kind is not available.
    NodeView *addNode(NodeType type, const QPointF &point);

    // "Add Link": a link made by dragging, with the links it replaced, as one undo step.
    void registerAddLink(const std::shared_ptr<Link> &link, const Placed<Link> &replaced);
    // Undo and redo of a link made by dragging.
    void removeLink(const std::shared_ptr<Link> &link, const Placed<Link> &replaced);
    // Returns where the replaced links stood when they were taken out again.
    Placed<Link> addLink(const std::shared_ptr<Link> &link, const Placed<Link> &replaced);

    // Moves the node views among `views` (just added, keeping their places among each other)
    // so that their top-left corner lies at the free spot nearest `topLeft`: new nodes never
    // land on nodes already on the canvas. Their nodes' stored origins follow.
    void moveToFreeSpace(const QList<Selectable *> &views, const QPointF &topLeft);

private:
    QList<Selectable *> insertPlaced(const GroupPlacement &placement);

    NodeCanvas &m_canvas;
    CanvasHost &m_host;
    std::shared_ptr<Project> m_project;
    QPointer<QUndoStack> m_undoStack;
};

// The smallest x and the smallest y over the nodes' origins (each taken apart); the greatest
// double in both for an empty list.
QPointF topLeftOrigin(const QList<std::shared_ptr<Node>> &nodes);

} // namespace ulvo
