/*
 * Builds the popup menus of the canvas and its ports and turns a chosen item into an edit. The
 * canvas menu is made once, and its node and snippet submenus are refilled before each showing;
 * their items use the click position stored by showCanvasMenu(). A port menu is made anew for each
 * request, and its items carry their own port, node kind and point. Nodes and snippets from the
 * canvas menu go straight to the controller's editing object, while a node from a port is first
 * linked to that port in a temporary project and inserted as a group.
 */
#include "canvas/CanvasContextMenus.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasHost.h"
#include "canvas/MainController.h"
#include "canvas/NodeView.h"
#include "canvas/PortView.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"

#include <QMenu>

#include <algorithm>

namespace ulvo {

namespace {

// Orders by the name the menu shows, so the order of the enum does not matter.
void sortByName(QList<NodeType> &kinds)
{
    std::sort(kinds.begin(), kinds.end(),
              [](NodeType a, NodeType b) { return nodeTypeName(a) < nodeTypeName(b); });
}

} // namespace

// Keeps all that addNodeFromPort() needs, so the handler does not depend on the port view still
// being there when the item is triggered.
PortOutMenuItem::PortOutMenuItem(const std::shared_ptr<Port> &port, NodeType nodeType,
                                 const QPointF &point, QObject *parent)
    : QAction(nodeTypeName(nodeType), parent), m_port(port), m_nodeType(nodeType), m_point(point)
{}

// Collects kinds in three steps: from the message types, from the port type, then a replacement
// for certain inputs. The result is sorted and free of duplicates, and may be empty.
QList<NodeType> portMenuKinds(const Port &port)
{
    QList<NodeType> kinds;
    auto offer = [&](NodeType kind) {
        if (!kinds.contains(kind))
            kinds.append(kind);
    };
    for (PortMessageType type : port.messageTypes()) {
        switch (type) {
        case PortMessageType::Collection:
            offer(NodeType::Collection);
            break;
        case PortMessageType::Document:
            offer(NodeType::Document);
            break;
        case PortMessageType::Form:
            offer(NodeType::Form);
            break;
        case PortMessageType::Request:
            offer(NodeType::Client);
            break;
        case PortMessageType::File:
            offer(NodeType::File);
            break;
        // Adds nothing by itself; the Document and File items for payloads come from the port type
        // below.
        case PortMessageType::Payload:
            break;
        }
    }
    if (port.portType() == PortType::Request) {
        offer(NodeType::Browser);
        offer(NodeType::WebSocket);
    } else if (port.portType() == PortType::Payload) {
        // A Payload port that also carries Document messages still gets one Document item, since
        // offer() skips a kind already listed.
        offer(NodeType::Document);
        offer(NodeType::File);
    }
    // The request input of a node that sends or signs requests takes a Request node.
    const std::shared_ptr<Node> node = port.node();
    // This replaces the list instead of adding to it: on a Client's request input, the Client,
    // Browser and WebSocket kinds collected above give way to Request alone. Aux inputs keep what
    // was collected.
    if (node && port.direction() == PortDirection::input && port.portType() != PortType::Aux) {
        const NodeType kind = node->nodeType();
        if (kind == NodeType::Client || kind == NodeType::Browser || kind == NodeType::Signer ||
            kind == NodeType::WebSocket)
            kinds = {NodeType::Request};
    }
    // Filtering comes after the replacement so that Request, too, is dropped when the factory
    // cannot make it.
    kinds.removeIf([](NodeType kind) { return !NodeFactory::isRegistered(kind); });
    sortByName(kinds);
    return kinds;
}

// The controller is the QObject parent of all three menus and deletes them, which is why the
// destructor has nothing to do.
CanvasContextMenus::CanvasContextMenus(MainController &controller)
    : m_controller(controller), m_contextMenu(new QMenu(&controller)),
      m_nodeContextMenu(new QMenu(QObject::tr("Add Node"), &controller)),
      m_snippetContextMenu(new QMenu(QObject::tr("Insert Snippet"), &controller))
{
    using Command = MainController::Command;
    m_contextMenu->setObjectName(QStringLiteral("contextMenu"));
    m_nodeContextMenu->setObjectName(QStringLiteral("nodeContextMenu"));
    m_snippetContextMenu->setObjectName(QStringLiteral("snippetContextMenu"));
    // These are the controller's own actions, not copies, so validateActions() just before the
    // popup brings their state up to date here.
    for (Command command : {Command::Cut, Command::Copy, Command::Paste})
        m_contextMenu->addAction(controller.action(command));
    m_contextMenu->addSeparator();
    for (Command command : {Command::Delete, Command::ToggleSelection, Command::InvertSelection,
                            Command::SelectAll, Command::ToggleStickySelection}) {
        m_contextMenu->addAction(controller.action(command));
    }
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(controller.action(Command::ShowDocumentation));
    m_contextMenu->addAction(controller.action(Command::CreateSnippet));
    m_contextMenu->addSeparator();
    m_contextMenu->addMenu(m_nodeContextMenu);
    m_contextMenu->addMenu(m_snippetContextMenu);
    m_contextMenu->addSeparator();
    CanvasHost &host = controller.host();
    QAction *settings = m_contextMenu->addAction(QObject::tr("Project Settings…"),
                                                 [&host] { host.openProjectSettings(); });
    // Decided once, at construction; rebuildContextMenus() does not look at the host's features
    // again.
    settings->setEnabled(host.offers(CanvasHost::Feature::ProjectSettings));
    QAction *variables = m_contextMenu->addAction(QObject::tr("Environment Variables…"),
                                                  [&host] { host.openConfigurationsEditor(); });
    variables->setEnabled(host.offers(CanvasHost::Feature::ConfigurationsEditor));
}

CanvasContextMenus::~CanvasContextMenus() = default;

// popup() returns at once, so the position has to be stored for the item triggered later.
// Refilling and validating come first, so the menu opens with current entries.
void CanvasContextMenus::showCanvasMenu(const CanvasMouseEvent &event)
{
    m_contextMenuPosition = event.point;
    rebuildContextMenus();
    m_controller.validateActions();
    m_contextMenu->popup(event.screenPos);
}

void CanvasContextMenus::rebuildContextMenus()
{
    // clear() also deletes the actions the submenu owns, so items and their handlers do not pile
    // up from one showing to the next.
    m_nodeContextMenu->clear();
    QList<NodeType> kinds;
    for (NodeType kind : allNodeTypes()) {
        if (kind != NodeType::Undefined && NodeFactory::isRegistered(kind))
            kinds.append(kind);
    }
    sortByName(kinds);
    for (NodeType kind : std::as_const(kinds)) {
        m_nodeContextMenu->addAction(nodeTypeName(kind),
                                     [this, kind] { addNodeFromContextMenu(kind); });
    }
    // Disabling a submenu greys its entry in the parent menu, so an empty one cannot be opened.
    m_nodeContextMenu->setEnabled(!kinds.isEmpty());

    m_snippetContextMenu->clear();
    const QList<SnippetSelectItem> snippets = m_controller.host().snippets();
    // Each item keeps its own file, so a snippets folder that changed while the menu was open
    // cannot make it insert another snippet.
    for (const SnippetSelectItem &snippet : snippets) {
        const QString path = snippet.snippetPath;
        m_snippetContextMenu->addAction(snippet.title,
                                        [this, path] { addSnippetFromContextMenu(path); });
    }
    m_snippetContextMenu->setEnabled(!snippets.isEmpty());
}

// Does nothing until showCanvasMenu() has stored a position.
void CanvasContextMenus::addNodeFromContextMenu(NodeType type)
{
    if (m_contextMenuPosition)
        m_controller.editing().addNode(type, *m_contextMenuPosition);
}

void CanvasContextMenus::addSnippetFromContextMenu(const QString &path)
{
    if (m_contextMenuPosition)
        m_controller.editing().insertSnippet(path, *m_contextMenuPosition);
}

void CanvasContextMenus::showPortMenu(PortView *portView, const CanvasMouseEvent &event)
{
    if (!portView->frame() || !event.isRightButton() || !portView->port())
        return;
    if (QMenu *menu = makePortMenu(portView))
        menu->popup(event.screenPos);
}

// Returns null when the port, its node view or its frame is absent. Otherwise the controller owns
// the menu, which lasts until it closes or the next call replaces it.
QMenu *CanvasContextMenus::makePortMenu(PortView *portView)
{
    const std::shared_ptr<Port> port = portView->port();
    NodeView *nodeView = portView->nodeView();
    if (!port || !nodeView || !portView->frame())
        return nullptr;
    // The port's frame is added to its node's origin: a node at (100, 50) with a port frame at (0,
    // 20) gives (100, 70). New nodes are placed from this point, not from the mouse position.
    const QPointF point = nodeView->frameOrigin() + portView->frame()->topLeft();
    delete m_portMenu;
    m_portMenu = new QMenu(QObject::tr("Context menu"), &m_controller);
    m_portMenu->setObjectName(QStringLiteral("portContextMenu"));
    m_portMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (NodeType kind : portMenuKinds(*port))
        makePortMenuItem(kind, port, point, m_portMenu);
    // portMenuKinds() never offers Print, so it is added here, after the sorted items. It skips
    // the link check in makePortMenuItem() and stays enabled.
    if (port->direction() == PortDirection::output && NodeFactory::isRegistered(NodeType::Print)) {
        auto *out = new PortOutMenuItem(port, NodeType::Print, point, m_portMenu);
        QObject::connect(out, &QAction::triggered, m_portMenu,
                         [this, out] { addNodeFromPort(*out); });
        m_portMenu->addAction(out);
    }
    return m_portMenu;
}

void CanvasContextMenus::makePortMenuItem(NodeType kind, const std::shared_ptr<Port> &port,
                                          const QPointF &point, QMenu *menu)
{
    auto *item = new PortOutMenuItem(port, kind, point, menu);
    QObject::connect(item, &QAction::triggered, menu, [this, item] { addNodeFromPort(*item); });
    // A port that takes one link and already has one from a node of this kind gains nothing.
    bool linkedFromKind = false;
    // Only the kind already linked is greyed: with a Document node on a one-link port, the
    // Document item is disabled and the others stay enabled. Ports that take more links are not
    // checked.
    if (const std::shared_ptr<Project> &project = m_controller.project();
        project && port->maxConnections() == 1) {
        for (const auto &node : project->links(*port)) {
            if (node && node->nodeType() == kind)
                linkedFromKind = true;
        }
    }
    item->setEnabled(!linkedFromKind);
    menu->addAction(item);
}

// Makes the node, links it to the item's port and inserts both together. Each early return comes
// before insert(), so a failure puts no unlinked node on the canvas.
void CanvasContextMenus::addNodeFromPort(const PortOutMenuItem &item)
{
    const std::shared_ptr<Port> port = item.port();
    const std::shared_ptr<Project> &project = m_controller.project();
    const std::shared_ptr<Node> node = NodeFactory::makeNode(item.nodeType());
    if (!port || !project || !node)
        return;
    const PortDirection direction = port->direction();
    // The origin is set before insertion because it depends on the side the port is on, and
    // moveToFreeSpace() later takes it as the wanted spot.
    node->setCanvasOrigin(nodeOriginFromPort(item.point(), direction));

    const PortDirection wanted =
        direction == PortDirection::output ? PortDirection::input : PortDirection::output;
    const auto &ports = node->ports();
    // Takes the first port of the opposite direction, in the node's own order. Only direction is
    // compared; whether the two ports fit is left to Link::make() and the project.
    const auto target = std::find_if(ports.cbegin(), ports.cend(), [&](const auto &candidate) {
        return candidate->direction() == wanted;
    });
    if (target == ports.cend())
        return;
    // The clicked port is passed first whatever its direction, so the first argument can be an
    // input.
    auto link = Link::make(port, *target);
    if (!link)
        return;
    // The project must take the link as it is (a full input port refuses it), so the canvas
    // never makes what a run would refuse.
    if (auto check = project->add(link.value(), project->links(), true); !check)
        return;

    // A temporary project carries the node and its link as one unit, used for both the insertion
    // and its registration.
    auto group = std::make_shared<Project>();
    group->setNodes({node});
    group->setLinks({link.value()});
    // Beside the port, or the nearest free spot when another node is there.
    const QList<Selectable *> views = m_controller.editing().insert(*group);
    // The move comes before registerGroupInsertion(), so the group is registered once its views
    // have been placed.
    m_controller.editing().moveToFreeSpace(views, node->canvasOrigin());
    m_controller.editing().registerGroupInsertion(group, QObject::tr("Add Node"));
}

} // namespace ulvo
