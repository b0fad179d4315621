#pragma once

#include "canvas/CanvasMouseEvent.h"
#include "graph/NodeType.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

namespace ulvo {

class MainController;
class Port;
class PortView;

// An item of a port's menu: the kind it adds, the port it was opened on and the canvas point of
// that port's frame.
class PortOutMenuItem : public QAction
{
    Q_OBJECT

public:
    PortOutMenuItem(const std::shared_ptr<Port> &port, NodeType nodeType, const QPointF &point,
                    QObject *parent);

    std::shared_ptr<Port> port() const { return m_port.lock(); }
    NodeType nodeType() const { return m_nodeType; }
    QPointF point() const { return m_point; }

private:
    std::weak_ptr<Port> m_port;
    NodeType m_nodeType;
    QPointF m_point;
};

// The canvas's context menus: the canvas menu (opened on the empty canvas or on a node away from
// its ports) with its node and snippet menus, and a port's menu, which lists the kinds that can
// be attached to the port and adds, links and registers "Add Node" in one step. Menus list only
// the kinds whose nodes can be made. Main thread only.
class CanvasContextMenus
{
public:
    explicit CanvasContextMenus(MainController &controller);
    ~CanvasContextMenus();

    // Records where the menu opens, rebuilds the node and snippet menus and pops the canvas
    // menu up.
    void showCanvasMenu(const CanvasMouseEvent &event);
    // Pops up the port's menu for a right click; nothing for any other press.
    void showPortMenu(PortView *portView, const CanvasMouseEvent &event);

    // Canvas point at which the canvas menu was last opened; none until then.
    const std::optional<QPointF> &contextMenuPosition() const { return m_contextMenuPosition; }
    QMenu *canvasMenu() const { return m_contextMenu; }
    QMenu *nodeMenu() const { return m_nodeContextMenu; }
    QMenu *snippetMenu() const { return m_snippetContextMenu; }
    // The port menu last shown (it lives until the next one is built).
    QMenu *portMenu() const { return m_portMenu; }

    // Refills the node menu (registered kinds sorted by name) and the snippet menu.
    void rebuildContextMenus();
    // The port's menu, built anew: the kinds its message and port types call for (Request alone
    // for the request input of a sending node), sorted by name, then "out" for an output.
    QMenu *makePortMenu(PortView *portView);
    // Adds a node of the item's kind beside its port, linked to it, undoable as "Add Node".
    void addNodeFromPort(const PortOutMenuItem &item);

private:
    void makePortMenuItem(NodeType kind, const std::shared_ptr<Port> &port, const QPointF &point,
                          QMenu *menu);
    void addNodeFromContextMenu(NodeType type);
    void addSnippetFromContextMenu(const QString &path);

    MainController &m_controller;
    QMenu *m_contextMenu;
    QMenu *m_nodeContextMenu;
    QMenu *m_snippetContextMenu;
    QPointer<QMenu> m_portMenu;
    std::optional<QPointF> m_contextMenuPosition;
};

// The kinds a port's menu offers, sorted by name (registered kinds only, "out" excluded).
QList<NodeType> portMenuKinds(const Port &port);

} // namespace ulvo
