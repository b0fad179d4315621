/*
 * Both commands replay an edit through CanvasEditingCommands and keep what the opposite direction
 * needs. Removing a group yields the placement its next insertion uses, and adding a link yields
 * the replaced links that undo hands back.
 */
#include "canvas/CanvasUndoCommands.h"

#include "canvas/CanvasEditingCommands.h"
#include "graph/Project.h"

namespace ulvo {

GroupCommand::GroupCommand(CanvasEditingCommands &editing, std::shared_ptr<Project> group,
                           GroupPlacement placement, Done done, const QString &text)
    : QUndoCommand(text), m_editing(editing), m_group(std::move(group)),
      m_placement(std::move(placement)), m_done(done)
{}

void GroupCommand::insertGroup()
{
    // A placement without nodes and links has no places to restore, so the group goes in without
    // one.
    if (m_placement.nodes.isEmpty() && m_placement.links.isEmpty())
        m_editing.insert(*m_group);
    else
        m_editing.insert(*m_group, &m_placement);
}

void GroupCommand::removeGroup()
{
    m_placement = m_editing.remove(*m_group);
}

void GroupCommand::undo()
{
    if (m_done == Done::Inserted)
        removeGroup();
    else
        insertGroup();
}

void GroupCommand::redo()
{
    // QUndoStack::push calls redo() at once; without this flag the edit already done would be made
    // twice.
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    if (m_done == Done::Inserted)
        insertGroup();
    else
        removeGroup();
}

AddLinkCommand::AddLinkCommand(CanvasEditingCommands &editing, std::shared_ptr<Link> link,
                               Placed<Link> replaced)
    : QUndoCommand(QStringLiteral("Add Link")), m_editing(editing), m_link(std::move(link)),
      m_replaced(std::move(replaced))
{}

void AddLinkCommand::undo()
{
    m_editing.removeLink(m_link, m_replaced);
}

void AddLinkCommand::redo()
{
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_replaced = m_editing.addLink(m_link, m_replaced);
}

} // namespace ulvo
