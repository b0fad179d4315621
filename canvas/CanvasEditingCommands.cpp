/*
 * Carries out the canvas's editing commands, changing the project's node and link lists together
 * with the views that show them. A selection is first gathered into a small Project that shares
 * its nodes and links with the document. insert() and remove() work on such groups, and the undo
 * commands receive the same group, with the positions remove() returned, to reverse or repeat the
 * step. Dropping a snippet or adding a single node pushes no command and clears the undo stack
 * instead. Without a project, the methods that change the document's lists do nothing.
 */
#include "canvas/CanvasEditingCommands.h"

#include "canvas/CanvasDragData.h"
#include "canvas/CanvasHost.h"
#include "canvas/CanvasPlacement.h"
#include "canvas/CanvasUndoCommands.h"
#include "canvas/LinkView.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeGroup.h"
#include "canvas/NodeView.h"
#include "canvas/PasteboardHolder.h"
#include "documents/SnippetStore.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "graph/TypedProperties.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUndoStack>

#include <limits>

namespace ulvo {

namespace {

// The smallest coordinate of an added or inserted node.
constexpr double minimumCoordinate = 10.0;

// A port without a node gives an empty id instead of a null dereference.
QString nodeIdOf(const Port &port)
{
    const std::shared_ptr<Node> node = port.node();
    return node ? node->id() : QString();
}

} // namespace

// The corner of the box around the origins, which need not be the origin of a node: (100, 50) and
// (30, 90) give (30, 50). An empty list leaves both coordinates at the largest double.
QPointF topLeftOrigin(const QList<std::shared_ptr<Node>> &nodes)
{
    double x = std::numeric_limits<double>::max();
    double y = std::numeric_limits<double>::max();
    for (const auto &node : nodes) {
        const QPointF origin = node->canvasOrigin();
        x = std::min(x, origin.x());
        y = std::min(y, origin.y());
    }
    return {x, y};
}

// Both references are kept, so the canvas and the host must outlive this object. The project and
// the undo stack may be missing, which is why the methods below test for them.
CanvasEditingCommands::CanvasEditingCommands(NodeCanvas &canvas, CanvasHost &host)
    : m_canvas(canvas), m_host(host)
{}

// Nodes and links go into the group in the order of the selection and are the document's own
// objects, not copies, so a change to a node of the group is a change to the document. With
// includeAllLinks, the links touching a selected node come along; without it, only links that are
// selected themselves do. The end nodes of a selected link are not added.
std::shared_ptr<Project>
CanvasEditingCommands::projectFromSelection(const QList<Selectable *> &selection,
                                            bool includeAllLinks) const
{
    auto group = std::make_shared<Project>();
    QList<std::shared_ptr<Node>> nodes;
    QSet<QString> nodeIds;
    QList<std::shared_ptr<Link>> links;
    QSet<LinkIdentity> taken;
    // Counts the links taken so far by the port they end at. The port's address serves as a key
    // during this call only.
    QHash<const Port *, int> linksInto;
    auto take = [&](const std::shared_ptr<Link> &link) {
        links.append(link);
        taken.insert(LinkIdentity::of(*link));
        ++linksInto[link->to().get()];
    };

    // The document's links by the ids of the nodes they touch, in document order.
    QHash<QString, QList<std::shared_ptr<Link>>> touching;
    // One pass here spares a search through all links for each selected node. A link from a node
    // to itself is listed once.
    if (includeAllLinks && m_project) {
        for (const auto &link : m_project->links()) {
            const QString from = nodeIdOf(*link->from());
            const QString to = nodeIdOf(*link->to());
            touching[from].append(link);
            if (to != from)
                touching[to].append(link);
        }
    }

    for (Selectable *item : selection) {
        if (LinkView *view = item->asLinkView()) {
            const std::shared_ptr<Link> link = view->link();
            if (!link)
                continue;
            // Within the target port's limit and not twice; no cycle test for a group.
            if (linksInto.value(link->to().get()) + 1 > link->to()->maxConnections() ||
                taken.contains(LinkIdentity::of(*link)))
                continue;
            take(link);
        } else if (NodeView *view = item->asNodeView()) {
            const std::shared_ptr<Node> node = view->node();
            if (!node)
                continue;
            if (!nodeIds.contains(node->id())) {
                nodeIds.insert(node->id());
                nodes.append(node);
            }
            if (!includeAllLinks)
                continue;
            for (const auto &link : touching.value(node->id())) {
                // The same two tests as for a selected link. With a limit of 1, the first link
                // into a port passes as 0 + 1 and a second is left out as 1 + 1. The identity test
                // matters for a link between two selected nodes, which is met once from each end.
                if (linksInto.value(link->to().get()) + 1 > link->to()->maxConnections() ||
                    taken.contains(LinkIdentity::of(*link)))
                    continue;
                take(link);
            }
        }
    }
    group->setNodes(nodes);
    group->setLinks(links);
    return group;
}

// Adds a group to the project and the canvas and returns the new views, nodes before links. Given
// a placement, it works from that alone and puts the entries back at their recorded positions;
// otherwise it appends the group's members to the lists.
QList<Selectable *> CanvasEditingCommands::insert(const Project &group,
                                                  const GroupPlacement *placement)
{
    if (!m_project)
        return {};
    if (placement)
        return insertPlaced(*placement);

    QList<std::shared_ptr<Node>> nodes = m_project->nodes();
    QSet<QString> present;
    for (const auto &node : std::as_const(nodes))
        present.insert(node->id());
    QList<std::shared_ptr<Node>> added;
    for (const auto &node : group.nodes()) {
        // Skips ids the project holds and ids met earlier in this group, so that no second node
        // with the same id is added.
        if (present.contains(node->id()))
            continue;
        present.insert(node->id());
        added.append(node);
    }
    nodes.append(added);
    m_project->setNodes(nodes);
    const QList<std::shared_ptr<Link>> groupLinks = group.links();
    m_project->setLinks(m_project->links() + groupLinks);

    QList<Selectable *> views = m_canvas.addNodeViews(added);
    views.append(m_canvas.addLinkViews(groupLinks));
    return views;
}

// The counterpart of remove(). Nodes already in the project are left out, and the node list is set
// before the link list, so that the nodes are there when their links return.
QList<Selectable *> CanvasEditingCommands::insertPlaced(const GroupPlacement &placement)
{
    QSet<QString> present;
    for (const auto &node : m_project->nodes())
        present.insert(node->id());
    Placed<Node> nodes;
    for (const auto &entry : placement.nodes) {
        if (!present.contains(entry.second->id()))
            nodes.append(entry);
    }
    m_project->setNodes(withPlaced(m_project->nodes(), nodes));
    m_project->setLinks(withPlaced(m_project->links(), placement.links));

    QList<std::shared_ptr<Node>> addedNodes;
    for (const auto &entry : std::as_const(nodes))
        addedNodes.append(entry.second);
    QList<std::shared_ptr<Link>> addedLinks;
    for (const auto &entry : placement.links)
        addedLinks.append(entry.second);
    QList<Selectable *> views = m_canvas.addNodeViews(addedNodes);
    views.append(m_canvas.addLinkViews(addedLinks));
    return views;
}

// Takes the group out of the project and the canvas and returns what went, with its former
// positions. Nodes are matched by id and links by LinkIdentity, not by object. Removing B and D
// from A, B, C, D returns (1, B) and (3, D). The positions count in the list before the removal
// and ascend, so putting the entries back in that order gives A, B, C, D again.
GroupPlacement CanvasEditingCommands::remove(const Project &group)
{
    GroupPlacement placement;
    if (!m_project)
        return placement;
    QSet<QString> ids;
    for (const auto &node : group.nodes())
        ids.insert(node->id());
    QSet<LinkIdentity> groupLinks;
    for (const auto &link : group.links())
        groupLinks.insert(LinkIdentity::of(*link));

    const QList<std::shared_ptr<Node>> nodes = m_project->nodes();
    QList<std::shared_ptr<Node>> keptNodes;
    QList<std::shared_ptr<Node>> removedNodes;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (ids.contains(nodes[i]->id())) {
            placement.nodes.append({i, nodes[i]});
            removedNodes.append(nodes[i]);
        } else {
            keptNodes.append(nodes[i]);
        }
    }
    // The group's links and every link touching a removed node, so that nothing is left
    // pointing at a node that is gone.
    const QList<std::shared_ptr<Link>> links = m_project->links();
    QList<std::shared_ptr<Link>> keptLinks;
    QList<std::shared_ptr<Link>> removedLinks;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const Link &link = *links[i];
        if (ids.contains(nodeIdOf(*link.from())) || ids.contains(nodeIdOf(*link.to())) ||
            groupLinks.contains(LinkIdentity::of(link))) {
            placement.links.append({i, links[i]});
            removedLinks.append(links[i]);
        } else {
            keptLinks.append(links[i]);
        }
    }
    // Links go first, so that the project does not hold a link whose node has already left its
    // list.
    m_project->setLinks(keptLinks);
    m_project->setNodes(keptNodes);
    m_canvas.removeNodeViews(removedNodes);
    m_canvas.removeLinkViews(removedLinks);
    return placement;
}

// Records an insertion that has already been made, so it belongs after insert(). The undo stack
// takes ownership of the command and calls its redo() during push(); Done::Inserted tells the
// command which step is already done.
void CanvasEditingCommands::registerGroupInsertion(std::shared_ptr<Project> group,
                                                   const QString &actionName)
{
    if (m_undoStack && m_project)
        m_undoStack->push(new GroupCommand(*this, std::move(group), {},
                                           GroupCommand::Done::Inserted, actionName));
}

// Belongs after remove(), whose result is passed as the placement so that the members can return
// to their old positions.
void CanvasEditingCommands::registerGroupRemoval(std::shared_ptr<Project> group,
                                                 GroupPlacement placement,
                                                 const QString &actionName)
{
    if (m_undoStack && m_project)
        m_undoStack->push(new GroupCommand(*this, std::move(group), std::move(placement),
                                           GroupCommand::Done::Removed, actionName));
}

void CanvasEditingCommands::removeSelection()
{
    if (!m_project)
        return;
    // The group is gathered before remove() takes the selected views off the canvas.
    std::shared_ptr<Project> group = projectFromSelection(m_canvas.selected(), true);
    GroupPlacement placement = remove(*group);
    registerGroupRemoval(std::move(group), std::move(placement),
                         QStringLiteral("Remove Selection"));
    m_canvas.select({}, true);
}

void CanvasEditingCommands::copySelection()
{
    // Links are copied only when they are selected themselves. A group that cannot be encoded
    // leaves the buffer as it was.
    std::shared_ptr<Project> group = projectFromSelection(m_canvas.selected(), false);
    if (std::optional<QByteArray> data = encodeNodeGroup(*group))
        PasteboardHolder::shared().setCopyBuffer(std::move(*data));
}

bool CanvasEditingCommands::canPaste() const
{
    return PasteboardHolder::shared().copyBuffer().has_value();
}

void CanvasEditingCommands::pasteSelection()
{
    const std::optional<QByteArray> &data = PasteboardHolder::shared().copyBuffer();
    if (!m_project || !data)
        return;
    std::shared_ptr<Project> group = decodeNodeGroup(*data);
    if (!group)
        return;
    const QPointF copiedAt = topLeftOrigin(group->nodes());
    QPointF target;
    // The pointer decides first, then the last press if nothing is selected. Otherwise the paste
    // lands 20 to 39 units right of and below the copied place, so that it does not start exactly
    // on top of it: copied at (100, 80), an offset of 25 gives (125, 105).
    if (const std::optional<QPointF> &pointer = m_canvas.pointerPoint()) {
        target = *pointer;
    } else if (m_canvas.selected().isEmpty() && m_canvas.lastMouseDownPoint()) {
        target = *m_canvas.lastMouseDownPoint();
    } else {
        const double offset = QRandomGenerator::global()->bounded(20, 40);
        target = copiedAt + QPointF(offset, offset);
    }
    // insert() skips a node whose id the project already holds, so the group has to be renewed
    // before it goes in.
    renewNodeGroup(*group, *m_project, target - copiedAt);
    const QList<Selectable *> views = insert(*group);
    // A buffer of links alone holds nothing to paste: their ends were not copied.
    if (views.isEmpty())
        return;
    moveToFreeSpace(views, target);
    registerGroupInsertion(group, QStringLiteral("Paste Selection"));
    m_canvas.clearSelection();
    m_canvas.select(views, true);
}

// Adds the content of a snippet file as one selected group. A path outside the snippets folder or
// a failed load gives an empty list and leaves the project as it was.
QList<Selectable *> CanvasEditingCommands::insertSnippet(const QString &path, const QPointF &point)
{
    if (!m_project)
        return {};
    const std::optional<QString> file = snippetFileInFolder(path, m_host.snippetsFolder());
    if (!file)
        return {};
    Result<std::shared_ptr<Project>, QString> loaded =
        SnippetStore(m_host.snippetsFolder()).loadProject(*file);
    if (!loaded)
        return {};
    std::shared_ptr<Project> group = std::move(loaded).value();
    // Each axis is raised on its own: (-5, 200) becomes (10, 200).
    const QPointF target(std::max(point.x(), minimumCoordinate),
                         std::max(point.y(), minimumCoordinate));
    renewNodeGroup(*group, *m_project, target - topLeftOrigin(group->nodes()));
    const QList<Selectable *> views = insert(*group);
    moveToFreeSpace(views, target);
    // The insertion is not pushed as a command, so the steps recorded before it are dropped as
    // well, and the host is told of the edit directly.
    if (m_undoStack)
        m_undoStack->clear();
    m_canvas.clearSelection();
    m_canvas.select(views, true);
    m_host.documentEdited();
    return views;
}

// Moves the group as a whole, keeping the distances between its nodes. Frames at (100, 50) and
// (160, 90) have the group origin (100, 50) and are handed to freeOrigin() as offsets (0, 0) and
// (60, 40). If it answers (120, 50), the shift is (20, 0) and the frames end at (120, 50) and
// (180, 90). Link views in the list are passed over.
void CanvasEditingCommands::moveToFreeSpace(const QList<Selectable *> &views,
                                            const QPointF &topLeft)
{
    QList<NodeView *> moved;
    for (Selectable *item : views) {
        if (NodeView *view = item->asNodeView())
            moved.append(view);
    }
    if (moved.isEmpty())
        return;
    // The moved views must not count as occupied, or the group would be in its own way.
    const QSet<NodeView *> movedSet(moved.cbegin(), moved.cend());
    QList<QRectF> occupied;
    occupied.reserve(m_canvas.nodes().size());
    for (NodeView *view : m_canvas.nodes()) {
        if (!movedSet.contains(view))
            occupied.append(view->frame());
    }
    QPointF groupOrigin = moved.first()->frameOrigin();
    for (NodeView *view : std::as_const(moved)) {
        groupOrigin.setX(std::min(groupOrigin.x(), view->frameOrigin().x()));
        groupOrigin.setY(std::min(groupOrigin.y(), view->frameOrigin().y()));
    }
    QList<QRectF> group;
    for (NodeView *view : std::as_const(moved))
        group.append(view->frame().translated(-groupOrigin));
    const QPointF shift = freeOrigin(OccupiedArea(occupied), group, topLeft) - groupOrigin;
    if (shift.isNull())
        return;
    for (NodeView *view : std::as_const(moved)) {
        // The node stores the origin read back from its view, so that the document and the canvas
        // agree on the position.
        view->setFrameOrigin(view->frameOrigin() + shift);
        if (const std::shared_ptr<Node> node = view->node())
            node->setCanvasOrigin(view->frameOrigin());
    }
    m_canvas.relayoutWidths();
}

void CanvasEditingCommands::selectAll()
{
    QList<Selectable *> items;
    for (LinkView *view : m_canvas.links())
        items.append(view);
    for (NodeView *view : m_canvas.nodes())
        items.append(view);
    m_canvas.select(items, true);
}

void CanvasEditingCommands::invertSelection()
{
    // A copy, because the next call changes the canvas's own selection.
    const QList<Selectable *> previous = m_canvas.selected();
    m_canvas.select(previous, false);
    QSet<NodeView *> wasSelected;
    for (Selectable *item : previous) {
        if (NodeView *view = item->asNodeView())
            wasSelected.insert(view);
    }
    // Only nodes are picked up, so links end up unselected whatever their state was before.
    QList<Selectable *> items;
    for (NodeView *view : m_canvas.nodes()) {
        if (!wasSelected.contains(view))
            items.append(view);
    }
    m_canvas.select(items, true);
}

// Flips the enabled flag of each selected node on its own, so a mixed selection stays mixed: on
// and off become off and on. Nodes without the property are passed over.
void CanvasEditingCommands::toggleSelection()
{
    bool changed = false;
    for (NodeView *view : m_canvas.selectedNodeViews()) {
        const std::shared_ptr<Node> node = view->node();
        if (!node)
            continue;
        if (const auto enabled = node->property<BooleanProperty>(Node::enabledKey)) {
            enabled->setValue(!enabled->value());
            changed = true;
        }
    }
    emit Notifications::shared().enableStateChanged();
    // The flag is saved with the node, and the undo history does not hold this change.
    if (changed)
        m_host.documentEdited();
}

// Leaving the mode drops the selection; entering it keeps the current one.
void CanvasEditingCommands::toggleStickySelection()
{
    if (m_canvas.stickySelection())
        m_canvas.clearSelection();
    m_canvas.setStickySelection(!m_canvas.stickySelection());
}

// Only the first selected item counts, so nothing opens when that is a link.
void CanvasEditingCommands::showDocumentation()
{
    const QList<Selectable *> &selection = m_canvas.selected();
    NodeView *view = selection.isEmpty() ? nullptr : selection.first()->asNodeView();
    const std::shared_ptr<Node> node = view ? view->node() : nullptr;
    if (node)
        m_host.showDocumentation(QStringLiteral("/index/nodes/") + nodeTypeName(node->nodeType()));
}

// The host receives a group that shares its nodes with the document, with the links touching them.
// Without a snippet editor nothing happens.
void CanvasEditingCommands::createSnippet()
{
    if (m_host.offers(CanvasHost::Feature::SnippetEditor))
        m_host.createSnippet(projectFromSelection(m_canvas.selected(), true));
}

// Gives null, before the canvas is touched, when the project refuses the node. The view can end up
// away from the point: each axis is raised to at least 10, and moveToFreeSpace() may then shift
// it. The host is not told of the edit here; addNode() does that.
NodeView *CanvasEditingCommands::add(const std::shared_ptr<Node> &node, const QPointF &point)
{
    if (!m_project || !m_project->insert(node))
        return nullptr;
    const QPointF origin(std::max(point.x(), minimumCoordinate),
                         std::max(point.y(), minimumCoordinate));
    node->setCanvasOrigin(origin);
    QList<Selectable *> views = m_canvas.addNodeViews({node});
    moveToFreeSpace(views, origin);
    // A node added this way cannot be undone, and what came before can no longer be undone
    // reliably either.
    if (m_undoStack)
        m_undoStack->clear();
    return views.isEmpty() ? nullptr : views.first()->asNodeView();
}

NodeView *CanvasEditingCommands::addNode(NodeType type, const QPointF &point)
{
    // A kind for which the factory gives no node leaves the document untouched.
    const std::shared_ptr<Node> node = NodeFactory::makeNode(type);
    if (!node)
        return nullptr;
    NodeView *view = add(node, point);
    m_host.documentEdited();
    return view;
}

void CanvasEditingCommands::registerAddLink(const std::shared_ptr<Link> &link,
                                            const Placed<Link> &replaced)
{
    if (m_undoStack && m_project)
        m_undoStack->push(new AddLinkCommand(*this, link, replaced));
}

// Takes a link out again and returns the links it had replaced to their positions. With the list
// L0, L2, N and the replaced entry (1, L1), dropping N and placing L1 at 1 gives L0, L1, L2.
void CanvasEditingCommands::removeLink(const std::shared_ptr<Link> &link,
                                       const Placed<Link> &replaced)
{
    if (!m_project)
        return;
    QList<std::shared_ptr<Link>> links = m_project->links();
    // Compared by value, so an equal link held as another object goes too.
    links.removeIf([&](const std::shared_ptr<Link> &member) { return *member == *link; });
    m_project->setLinks(withPlaced(links, replaced));
    m_canvas.removeLinkViews({link});
    QList<std::shared_ptr<Link>> restored;
    for (const auto &entry : replaced)
        restored.append(entry.second);
    m_canvas.addLinkViews(restored);
}

// The opposite of removeLink(): from L0, L1, L2 with L1 replaced by N, it leaves L0, L2, N and
// returns (1, L1), the entry removeLink() needs to restore the list.
Placed<Link> CanvasEditingCommands::addLink(const std::shared_ptr<Link> &link,
                                            const Placed<Link> &replaced)
{
    if (!m_project)
        return replaced;
    Placed<Link> placed;
    QList<std::shared_ptr<Link>> kept;
    const QList<std::shared_ptr<Link>> links = m_project->links();
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Matched by object, with the position looked up afresh, as the list may differ from the
        // one in which the old position was recorded. A replaced link that is no longer in the
        // project gets no entry.
        const bool wasReplaced =
            std::any_of(replaced.cbegin(), replaced.cend(),
                        [&](const auto &entry) { return entry.second == links[i]; });
        if (wasReplaced)
            placed.append({i, links[i]});
        else
            kept.append(links[i]);
    }
    // The replaced links leave before the check, or they would still count against the port's
    // limit.
    m_project->setLinks(kept);
    // The port may have been filled meanwhile: then nothing changes.
    if (auto check = m_project->add(link, kept, false); !check) {
        // Puts back the full list. The views change only after the check has passed, so the canvas
        // needs no repair here.
        m_project->setLinks(links);
        return placed;
    }
    m_project->appendLink(link);
    QList<std::shared_ptr<Link>> removed;
    for (const auto &entry : std::as_const(placed))
        removed.append(entry.second);
    m_canvas.removeLinkViews(removed);
    m_canvas.addLinkViews({link});
    return placed;
}

} // namespace ulvo
