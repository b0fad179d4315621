#pragma once

#include "canvas/CanvasDelegate.h"
#include "canvas/CanvasDragDelegate.h"
#include "canvas/CanvasEditingCommands.h"
#include "canvas/CanvasTouchBar.h"
#include "canvas/PortHelperViewV2.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace ulvo {

class CanvasBottomBar;
class CanvasContextMenus;
class CanvasHost;
class NodeCanvas;
class NodeDragScroll;
class Project;

// The canvas pane of a document window: the canvas in its scroll view, the bottom bar with the
// zoom and selection controls, the port help panel and the context menus. It shows one project
// (shared with the document, which owns it), is the delegate of the canvas and of the scroll
// view, keeps the zoom in the project's options, and follows the shared notifications about
// settings, output paths and the node picker.
//
// Self-contained: the hosting window hands it the project, its CanvasHost (inspector, edited
// state, windows of its own) and the document's undo stack, and puts its actions into menus
// and toolbars. Main thread only.
class MainController : public QWidget, public CanvasDelegate, public CanvasDragDelegate
{
    Q_OBJECT

public:
    // The commands of the pane; the window's menus and toolbar use the same actions.
    enum class Command {
        Cut,
        Copy,
        Paste,
        Delete,
        SelectAll,
        ToggleSelection,
        InvertSelection,
        ToggleStickySelection,
        ShowDocumentation,
        CreateSnippet,
        RunSelection,
        ZoomIn,
        ZoomOut,
        ResetZoom,
    };

    MainController(std::shared_ptr<Project> project, CanvasHost &host, QUndoStack *undoStack,
                   QWidget *parent = nullptr);
    ~MainController() override;

    // Shows another project (the canvas builds its views anew) and announces it.
    void setProject(std::shared_ptr<Project> project);
    const std::shared_ptr<Project> &project() const { return m_project; }

    NodeCanvas *canvas() const { return m_canvas; }
    NodeDragScroll *scroller() const { return m_scroller; }
    PortHelperViewV2 *portHelper() const { return m_portHelper; }
    CanvasContextMenus &menus() const { return *m_menus; }
    CanvasEditingCommands &editing() { return m_editing; }
    CanvasHost &host() const { return m_host; }
    QAction *action(Command command) const { return m_actions.value(command); }
    const CanvasTouchBar &touchBar() const { return m_touchBar; }

    // The selection as last reported by the canvas, and whether a rubber band is being drawn.
    const QList<Selectable *> &selectables() const { return m_selectables; }
    bool isSelecting() const { return m_isSelecting; }

    // Enables each command's action by the current selection and copy buffer.
    void validateActions();

    // Zoom: one step from the stored percentage, back to 100, and the rounding after a wheel
    // zoom; each stores the percentage in the project's options.
    void zoomPressed(bool zoomIn);
    void resetZoom();
    void scrollerDidZoom();
    void applyStoredZoom();
    QString zoomTitle() const;
    // Puts every node view (but those being dragged) back at its node's stored origin.
    void reapplyNodeOrigins();

    // Pins the port help panel to a corner, 20 points from its two edges (50 from the bottom).
    void placePortHelper(PortHelperPosition position);
    PortHelperPosition portHelperPosition() const { return m_helperPosition; }

    // Handlers of the shared notifications.
    void highlightOutputPath(const QString &nodeOrPortId);
    void globalSettingsDidChange(const QString &key);
    void nodeSelectorDismissedWithNode(NodeType type, const QString &targetDocument);
    void nodeSelectorDismissedWithSnippet(const QString &snippetPath,
                                          const QString &targetDocument);

    // CanvasDelegate
    void canvasSelectionDidChange(const QList<Selectable *> &selection) override;
    void canvasDidMoveNodes() override;
    void canvasDidHoverPort(PortView *portView, LinkView *draggingLink) override;
    void portHoverEnded() override;
    void portContextMenu(PortView *portView, const CanvasMouseEvent &event) override;
    void canvasInspectsNodeView(NodeView *view) override;
    void canvasContextMenu(const CanvasMouseEvent &event) override;
    void canvasDidAddLink(LinkView *linkView, const Placed<Link> &replaced) override;
    void setSelecting(bool selecting) override;

    // CanvasDragDelegate
    void addNode(NodeType type, const QPointF &point) override;
    void insertSnippet(const QString &path, const QPointF &point) override;
    QString snippetsFolder() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeActions();
    QAction *makeAction(Command command, const QString &text, std::function<void()> perform);
    void installPortHelper();
    void hidePortHelper();
    void storeZoom(int percentage);
    void setZoom(int percentage);
    void scrollerDidScroll();
    void connectNotifications();
    // Where a pick from the node picker lands.
    QPointF pickPosition() const;

    std::shared_ptr<Project> m_project;
    CanvasHost &m_host;
    QPointer<QUndoStack> m_undoStack;
    NodeCanvas *m_canvas;
    NodeDragScroll *m_scroller;
    CanvasBottomBar *m_bottomBar;
    QPushButton *m_zoomStepperButton;
    PortHelperViewV2 *m_portHelper = nullptr;
    PortHelperPosition m_helperPosition = PortHelperPosition::bottomright;
    CanvasEditingCommands m_editing;
    std::unique_ptr<CanvasContextMenus> m_menus;
    QHash<Command, QAction *> m_actions;
    CanvasTouchBar m_touchBar;
    QList<Selectable *> m_selectables;
    bool m_isSelecting = false;
    QTimer m_debounceTimer;
    QList<QMetaObject::Connection> m_observers;
};

} // namespace ulvo
