/*
 * Wires a node canvas, its scroller and a floating help panel to the host window, the undo stack
 * and the shared notifications. User commands run as QActions that call the editing object; the
 * canvas reports back through the delegate methods, which cache the selection, refresh the enabled
 * state of the actions and pass the news on to the host. Zoom changes go to the scroller and the
 * percentage label, with the percentage kept in the project's options. The constructor builds the
 * actions before it loads a project, since the selection callback needs them. Notifications are
 * connected while the pane is shown and dropped when it is hidden.
 */
#include "canvas/MainController.h"

#include "canvas/CanvasBottomBar.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasHost.h"
#include "canvas/CanvasResources.h"
#include "canvas/CanvasZoom.h"
#include "canvas/LinkView.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "canvas/PasteboardHolder.h"
#include "graph/Node.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "platform/theme/NamedImages.h"
#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace ulvo {

namespace {

const QString zoomKey = QStringLiteral("project.options.zoomLevel");
constexpr int undoLimit = 20;
// In milliseconds, as QTimer counts them: the pause between leaving a port and the help panel
// fading out.
constexpr int portHelperHideDelay = 300;
constexpr int bottomBarHeight = 28;
constexpr int portHelperMargin = 20;
// Measured from the lower edge of the bottom bar, which is 28 high, so the panel ends 22 above the
// bar.
constexpr int portHelperBottomMargin = 50;

// The icon is set on the action itself, so other widgets showing that action get it too. When no
// image is found the button keeps its default style and the action's text.
QToolButton *makeStripButton(QAction *action, const QString &image, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    const QImage icon = NamedImages::image(image);
    if (!icon.isNull()) {
        action->setIcon(QIcon(QPixmap::fromImage(icon)));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    return button;
}

// The corner chosen in the settings; none for a value that names no corner.
std::optional<PortHelperPosition> helperPositionSetting()
{
    // The range is checked while the value is still 64 bits wide. Narrowing first could turn a
    // large number into a corner: 4294967296 would become 0.
    const qint64 raw = GlobalSettings::shared().options()->intValue(globaloptions::kHelperPosition);
    return raw >= 0 && raw <= 3 ? portHelperPositionFromRawValue(int(raw)) : std::nullopt;
}

} // namespace

// Members are initialised in the order the header declares them, not the order written here. The
// canvas must stay declared before the scroller and the editing object, and the bottom bar before
// the zoom button, because each later one is built from the earlier.
MainController::MainController(std::shared_ptr<Project> project, CanvasHost &host,
                               QUndoStack *undoStack, QWidget *parent)
    : QWidget(parent), m_host(host), m_undoStack(undoStack), m_canvas(new NodeCanvas(this)),
      m_scroller(new NodeDragScroll(m_canvas, this)), m_bottomBar(new CanvasBottomBar(this)),
      m_zoomStepperButton(new QPushButton(QStringLiteral("100%"), m_bottomBar)),
      m_editing(*m_canvas, host)
{
    setObjectName(QStringLiteral("MainController"));
    ensureCanvasResources();
    m_canvas->setDelegate(this);
    m_scroller->setDelegate(this);
    m_editing.setUndoStack(undoStack);
    // The limit can only be set on an empty stack; a document that already has history keeps
    // the limit it was given.
    if (undoStack && undoStack->count() == 0)
        undoStack->setUndoLimit(undoLimit);

    // Has to run before setProject: action() returns null for a command that was never made, and
    // validateActions, which a selection report triggers, dereferences the result.
    makeActions();
    m_menus = std::make_unique<CanvasContextMenus>(*this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroller, 1);
    layout->addWidget(m_bottomBar);
    m_bottomBar->setFixedHeight(bottomBarHeight);

    installPortHelper();
    // One pending hide at most. portHoverEnded starts the timer and canvasDidHoverPort stops it,
    // so moving quickly from one port to the next does not make the panel flicker.
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(portHelperHideDelay);
    connect(&m_debounceTimer, &QTimer::timeout, this, &MainController::hidePortHelper);
    connect(m_scroller, &NodeDragScroll::liveMagnifyEnded, this, &MainController::scrollerDidZoom);
    connect(m_scroller, &NodeDragScroll::scrolled, this, &MainController::scrollerDidScroll);
    // The pointer's moves go to the viewport, not to this widget, so eventFilter has to watch them
    // there to know whether the pointer is over the help panel.
    m_scroller->viewport()->installEventFilter(this);

    // Copying in any window makes Paste available in every one.
    connect(&PasteboardHolder::shared(), &PasteboardHolder::copyBufferChanged, this,
            &MainController::validateActions);

    // Comes last because loading may call back into this pane, which by now has its actions,
    // menus, layout and help panel.
    setProject(std::move(project));
    validateActions();
}

// The order matters: everything that could call back into the pane is cut off before the views go.
// The undo stack is held in a QPointer, so one that was destroyed earlier reads as null and is
// skipped.
MainController::~MainController()
{
    // The undo entries act through this pane's editing commands.
    if (m_undoStack)
        m_undoStack->clear();
    // QObject's own destructor would also drop these connections, but only after this class's
    // members are gone, and a notification arriving in between would reach a half-destroyed pane.
    for (const auto &connection : std::as_const(m_observers))
        disconnect(connection);
    m_canvas->setDelegate(nullptr);
    // The view goes before its scene, and neither calls back into this pane on the way out.
    disconnect(m_scroller, nullptr, this, nullptr);
    // eventFilter reads both m_scroller and m_portHelper, so it must not be entered for events
    // sent while these are being torn down.
    m_scroller->viewport()->removeEventFilter(this);
    m_portHelper->removeEventFilter(this);
    delete m_scroller;
    delete m_canvas;
}

// A null project empties the canvas and announces nothing. Otherwise the editing commands get the
// project before the canvas loads it, so callbacks during the load already act on the new one, and
// the announcement goes out once the views stand.
void MainController::setProject(std::shared_ptr<Project> project)
{
    m_project = std::move(project);
    m_editing.setProject(m_project);
    if (!m_project) {
        m_canvas->clear();
        return;
    }
    m_canvas->load(m_project);
    emit Notifications::shared().projectUpdated(m_project);
}

QAction *MainController::makeAction(Command command, const QString &text,
                                    std::function<void()> perform)
{
    // The shortcut works only while the focus is in this pane or a child of it, and only because
    // addAction attaches the action to the pane. The zoom actions widen this context later.
    auto *action = new QAction(text, this);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, std::move(perform));
    addAction(action);
    m_actions.insert(command, action);
    return action;
}

void MainController::makeActions()
{
    // Copying comes first, since the removal takes away the items that the copy reads.
    makeAction(Command::Cut, tr("Cut"), [this] {
        m_editing.copySelection();
        m_editing.removeSelection();
    })->setShortcut(QKeySequence::Cut);
    makeAction(Command::Copy, tr("Copy"), [this] {
        m_editing.copySelection();
    })->setShortcut(QKeySequence::Copy);
    makeAction(Command::Paste, tr("Paste"), [this] {
        m_editing.pasteSelection();
    })->setShortcut(QKeySequence::Paste);
    makeAction(Command::Delete, tr("Delete"), [this] {
        m_editing.removeSelection();
    })->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    makeAction(Command::SelectAll, tr("Select All"), [this] {
        m_editing.selectAll();
    })->setShortcut(QKeySequence::SelectAll);
    QAction *toggle = makeAction(Command::ToggleSelection, tr("Enable/Disable"),
                                 [this] { m_editing.toggleSelection(); });
    QAction *invert = makeAction(Command::InvertSelection, tr("Invert Selection"),
                                 [this] { m_editing.invertSelection(); });
    // Triggering a checkable action flips its check mark before the handler runs. validateActions
    // then sets the mark from the canvas, so the two cannot drift apart.
    QAction *sticky = makeAction(Command::ToggleStickySelection, tr("Sticky Selection"), [this] {
        m_editing.toggleStickySelection();
        validateActions();
    });
    sticky->setCheckable(true);
    makeAction(Command::ShowDocumentation, tr("Show Documentation"),
               [this] { m_editing.showDocumentation(); });
    makeAction(Command::CreateSnippet, tr("Create Snippet…"),
               [this] { m_editing.createSnippet(); });
    // The host is asked again here because the enabled state only reflects what it offered at the
    // last validateActions.
    QAction *run = makeAction(Command::RunSelection, tr("Run Selection"), [this] {
        if (m_host.offers(CanvasHost::Feature::RunSelection))
            m_host.runSelection(m_editing.projectFromSelection(m_canvas->selected(), true));
    });
    // Zooming is the canvas's alone, so its keys work wherever the focus is in the window (the
    // inspector or the output after a click there), not only inside the canvas. Ctrl+= is
    // Ctrl+Plus without the Shift that US-style layouts need for "+".
    QAction *zoomInAction =
        makeAction(Command::ZoomIn, tr("Zoom In"), [this] { zoomPressed(true); });
    zoomInAction->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction *zoomOutAction =
        makeAction(Command::ZoomOut, tr("Zoom Out"), [this] { zoomPressed(false); });
    zoomOutAction->setShortcut(QKeySequence::ZoomOut);
    QAction *resetZoomAction =
        makeAction(Command::ResetZoom, tr("Actual Size"), [this] { resetZoom(); });
    resetZoomAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    for (QAction *zoom : {zoomInAction, zoomOutAction, resetZoomAction})
        zoom->setShortcutContext(Qt::WindowShortcut);
    // Must precede the item() call below, whose buttons carry these actions into the bottom bar.
    m_touchBar.setActions(toggle, run, sticky, invert);

    // The bottom bar: zoom on the left, the selection controls (the touch bar's) on the right.
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(8, 1, 8, 0);
    bar->setSpacing(2);
    auto *zoomOut = new QToolButton(m_bottomBar);
    zoomOut->setDefaultAction(action(Command::ZoomOut));
    // setDefaultAction copies the action's text to the button, so the short sign has to be set
    // after it.
    zoomOut->setText(QStringLiteral("−"));
    auto *zoomIn = new QToolButton(m_bottomBar);
    zoomIn->setDefaultAction(action(Command::ZoomIn));
    zoomIn->setText(QStringLiteral("+"));
    m_zoomStepperButton->setObjectName(QStringLiteral("zoomStepperButton"));
    m_zoomStepperButton->setFlat(true);
    connect(m_zoomStepperButton, &QPushButton::clicked, this, &MainController::resetZoom);
    bar->addWidget(zoomOut);
    bar->addWidget(m_zoomStepperButton);
    bar->addWidget(zoomIn);
    bar->addStretch();
    const auto controls = m_touchBar.item(CanvasTouchBar::selectionControls);
    for (const CanvasTouchBar::Button &button : *controls)
        bar->addWidget(makeStripButton(button.action, button.imageName, m_bottomBar));
}

void MainController::validateActions()
{
    bool anyNode = false;
    int nodeViews = 0;
    // Works on the list from the last selection report, which can hold links as well as nodes;
    // asNodeView returns null for anything that is not a node.
    for (Selectable *item : std::as_const(m_selectables)) {
        if (item->asNodeView()) {
            anyNode = true;
            ++nodeViews;
        }
    }
    const bool any = !m_selectables.isEmpty();
    action(Command::Cut)->setEnabled(any);
    action(Command::Copy)->setEnabled(any);
    action(Command::Paste)->setEnabled(m_editing.canPaste());
    action(Command::Delete)->setEnabled(any);
    action(Command::SelectAll)->setEnabled(true);
    action(Command::ToggleSelection)->setEnabled(anyNode);
    action(Command::InvertSelection)->setEnabled(anyNode);
    // setChecked does not emit triggered, so the sticky handler, which itself calls this method,
    // is not run again.
    action(Command::ToggleStickySelection)->setChecked(m_canvas->stickySelection());
    // Exactly one item, and that one a node. A node selected together with a link gives size 2 and
    // nodeViews 1, so the command is off although Enable/Disable stays on.
    action(Command::ShowDocumentation)->setEnabled(m_selectables.size() == 1 && nodeViews == 1);
    action(Command::CreateSnippet)
        ->setEnabled(any && m_host.offers(CanvasHost::Feature::SnippetEditor));
    action(Command::RunSelection)
        ->setEnabled(anyNode && m_host.offers(CanvasHost::Feature::RunSelection));
}

// Zoom

void MainController::setZoom(int percentage)
{
    // The scene point in the middle of the viewport is read before the change and handed over as
    // the anchor, so the view grows or shrinks around what the user is looking at. A percentage of
    // 150 becomes a magnification of 1.5. Storing is left to the caller, which lets
    // applyStoredZoom use this without writing back.
    const QPointF centre = m_scroller->mapToScene(m_scroller->viewport()->rect().center());
    m_scroller->setMagnification(percentage * 0.01, centre);
    m_zoomStepperButton->setText(QString::number(percentage) + QLatin1Char('%'));
}

void MainController::storeZoom(int percentage)
{
    if (m_project)
        m_project->options()->setInt(percentage, zoomKey);
}

void MainController::applyStoredZoom()
{
    setZoom(canvaszoom::storedPercentage(m_project ? m_project->options() : nullptr));
}

void MainController::zoomPressed(bool zoomIn)
{
    // A step starts from the stored percentage, not from the current magnification.
    const int stored = canvaszoom::storedPercentage(m_project ? m_project->options() : nullptr);
    const int percentage = canvaszoom::steppedPercentage(stored, zoomIn);
    setZoom(percentage);
    storeZoom(percentage);
    reapplyNodeOrigins();
}

void MainController::resetZoom()
{
    setZoom(100);
    storeZoom(100);
    reapplyNodeOrigins();
}

void MainController::scrollerDidZoom()
{
    // Live zooming can end between whole percentages. If 1.237 rounds to 124, the scroller is set
    // to 1.24 around the same centre, so the label and the real magnification agree.
    const double magnification = m_scroller->magnification();
    const int percentage = canvaszoom::roundedPercentage(magnification);
    if (magnification != percentage / 100.0) {
        m_scroller->setMagnification(
            percentage / 100.0, m_scroller->mapToScene(m_scroller->viewport()->rect().center()));
        storeZoom(percentage);
    }
    m_zoomStepperButton->setText(QString::number(percentage) + QLatin1Char('%'));
    reapplyNodeOrigins();
}

QString MainController::zoomTitle() const
{
    return m_zoomStepperButton->text();
}

void MainController::reapplyNodeOrigins()
{
    // Views being dragged are where the pointer put them; their origins are stored when the
    // drag ends.
    const bool dragging = m_canvas->nodeDragInProgress() != nullptr;
    // The node's stored origin is the authority here, and a view whose node is gone is left where
    // it is. Selected views are skipped during a drag because they move together with the pointer
    // and their nodes still hold the old origins.
    for (NodeView *view : m_canvas->nodes()) {
        if (dragging && view->selected())
            continue;
        if (const std::shared_ptr<Node> node = view->node())
            view->setFrameOrigin(node->canvasOrigin());
    }
    if (!dragging)
        m_canvas->relayoutWidths();
}

// Port help panel

void MainController::installPortHelper()
{
    // The panel is a child of the pane outside the layout, so it is placed by hand and raised
    // above the scroller. It starts fully transparent and is faded in on the first port hover.
    m_portHelper = new PortHelperViewV2(this);
    m_portHelper->installEventFilter(this);
    placePortHelper(helperPositionSetting().value_or(PortHelperPosition::bottomright));
    m_portHelper->setAlpha(0.0);
    m_portHelper->raise();
}

void MainController::placePortHelper(PortHelperPosition position)
{
    m_helperPosition = position;
    // Both geometries are in the pane's coordinates, as move() needs them. The union covers
    // scroller and bottom bar, so the bottom margin counts from the end of the bar.
    const QRect area = m_scroller->geometry().united(m_bottomBar->geometry());
    const QSize size = m_portHelper->size();
    const bool left =
        position == PortHelperPosition::topleft || position == PortHelperPosition::bottomleft;
    const bool top =
        position == PortHelperPosition::topleft || position == PortHelperPosition::topright;
    // QRect::right() is the last pixel inside, hence the + 1. With an area 800 by 600 at the
    // origin and a panel 200 by 100, bottom right gives x = 799 + 1 - 20 - 200 = 580 and y = 599 +
    // 1 - 50 - 100 = 450.
    const int x =
        left ? area.left() + portHelperMargin : area.right() + 1 - portHelperMargin - size.width();
    const int y = top ? area.top() + portHelperMargin
                      : area.bottom() + 1 - portHelperBottomMargin - size.height();
    m_portHelper->move(x, y);
}

void MainController::hidePortHelper()
{
    m_portHelper->setPanelVisible(false);
    m_portHelper->fadeTo(0.0);
}

void MainController::scrollerDidScroll()
{
    // Scrolling moves the port away from under the pointer, so its help goes at once, without the
    // delay. During a link drag it stays, as the user may be scrolling towards the target port.
    if (m_portHelper->panelVisible() && !m_canvas->draggingLink()) {
        m_portHelper->setPanelVisible(false);
        m_portHelper->fadeTo(0.0);
    }
}

// Notifications

void MainController::connectNotifications()
{
    Notifications &hub = Notifications::shared();
    // The handles are kept so that hideEvent and the destructor can disconnect them one by one. A
    // non-empty list also tells showEvent that the pane is already connected.
    m_observers = {
        connect(&hub, &Notifications::highlightOutputPath, this,
                &MainController::highlightOutputPath),
        connect(&hub, &Notifications::globalSettingChanged, this,
                &MainController::globalSettingsDidChange),
        connect(&hub, &Notifications::nodeSelectorDismissedWithNode, this,
                &MainController::nodeSelectorDismissedWithNode),
        connect(&hub, &Notifications::nodeSelectorDismissedWithSnippet, this,
                &MainController::nodeSelectorDismissedWithSnippet),
        connect(&hub, &Notifications::interfaceThemeChanged, this,
                [this] {
                    m_canvas->linkContainer().reloadColors();
                    m_scroller->redrawGrid();
                }),
    };
}

// An id without "_" comes back whole from section(), so node ids and port ids both lead to the
// node's view. Ids this canvas does not know are ignored, which matters because the notification
// reaches other panes too.
void MainController::highlightOutputPath(const QString &nodeOrPortId)
{
    // A port's id is its node's id followed by "_<type>_<direction>"; node ids have no "_".
    NodeView *view = m_canvas->nodeView(nodeOrPortId.section(QLatin1Char('_'), 0, 0));
    if (!view)
        return;
    m_scroller->ensureVisible(view->frame(), 0, 0);
    view->highlightBorder();
}

void MainController::globalSettingsDidChange(const QString &key)
{
    if (key == QLatin1String("global.options.drawsGrid")) {
        m_scroller->redrawGrid();
    } else if (key == QLatin1String("global.options.helperPosition")) {
        // A value that names no corner leaves the panel where it is, whereas installPortHelper
        // falls back to bottom right.
        if (const std::optional<PortHelperPosition> position = helperPositionSetting())
            placePortHelper(*position);
    }
}

// Negative coordinates are replaced one axis at a time: a last click at (-5, 130) gives (20, 130).
QPointF MainController::pickPosition() const
{
    if (const std::optional<QPointF> &last = m_canvas->lastMouseDownPoint())
        return QPointF(last->x() < 0 ? 20.0 : last->x(), last->y() < 0 ? 20.0 : last->y());
    // Without an earlier click the point lies on a diagonal, from (60, 60) to (139, 139), so
    // several picks in a row seldom cover each other exactly.
    const int r = QRandomGenerator::global()->bounded(80);
    return QPointF(60 + r, 60 + r);
}

void MainController::nodeSelectorDismissedWithNode(NodeType type, const QString &targetDocument)
{
    // The notification is shared by all panes, so the target id decides which one acts; without
    // this test a pick would add the node to every visible document.
    if (!m_project || targetDocument != m_project->transientId())
        return;
    NodeView *view = m_editing.addNode(type, pickPosition());
    if (!view)
        return;
    // The new node is scrolled into view and becomes the only selection, so clearing has to come
    // before selecting.
    m_scroller->ensureVisible(view->frame(), 0, 0);
    m_canvas->clearSelection();
    m_canvas->select({view}, true);
}

void MainController::nodeSelectorDismissedWithSnippet(const QString &snippetPath,
                                                      const QString &targetDocument)
{
    if (m_project && targetDocument == m_project->transientId())
        m_editing.insertSnippet(snippetPath, pickPosition());
}

// CanvasDelegate

void MainController::canvasSelectionDidChange(const QList<Selectable *> &selection)
{
    // Taking the focus makes the pane's shortcuts, such as Delete, apply to what was just
    // selected. It is skipped while the pane is hidden, for instance when a load during
    // construction reports a selection.
    if (window() && isVisible())
        m_scroller->setFocus();
    // Stored before validateActions, which reads this member. The list holds bare pointers that
    // this pane does not own, so they are good only as long as the canvas keeps the items.
    m_selectables = selection;
    validateActions();
    m_host.inspect(selection, m_isSelecting);
}

void MainController::canvasDidMoveNodes()
{
    m_host.documentEdited();
}

void MainController::canvasDidHoverPort(PortView *portView, LinkView *draggingLink)
{
    // While a rubber band is drawn the pointer merely passes over ports, so the panel is put away
    // instead of following them.
    if (m_canvas->rubberBandInProgress()) {
        m_portHelper->setPanelVisible(false);
        m_portHelper->fadeTo(0.0);
        return;
    }
    m_portHelper->setPanelVisible(true);
    // Faint when the pointer is over the panel itself, so the port underneath stays visible.
    m_portHelper->fadeTo(m_portHelper->mouseOver() ? 0.2 : 1.0);
    // Cancels the hide left pending by the previous port, which would otherwise close this port's
    // help up to 300 ms later.
    m_debounceTimer.stop();
    const std::shared_ptr<Port> port = portView->port();
    if (!port)
        return;
    m_portHelper->show(*port);
    // The new text can change the panel's size, so its corner is worked out again.
    placePortHelper(m_helperPosition);
    // Over the port where the dragged link starts there is no source, so the panel shows plain
    // help instead of judging a link from a port to itself.
    const std::shared_ptr<Port> source = draggingLink && draggingLink->portFrom().get() != portView
                                             ? draggingLink->portFrom()->port()
                                             : nullptr;
    if (source && m_project && source != port)
        m_portHelper->showLinkValidity(*m_project, source, port);
    else
        m_portHelper->clearConnection();
}

void MainController::portHoverEnded()
{
    // The verdict on the link belongs to the port just left, so it goes at once, even when the
    // panel itself stays.
    m_portHelper->clearConnection();
    // While a link is dragged the panel stays, so it can tell about the next port.
    if (m_canvas->draggingLink())
        return;
    m_debounceTimer.start();
}

void MainController::portContextMenu(PortView *portView, const CanvasMouseEvent &event)
{
    m_menus->showPortMenu(portView, event);
}

void MainController::canvasInspectsNodeView(NodeView *view)
{
    if (const std::shared_ptr<Node> node = view->node())
        m_host.inspectNode(node);
}

void MainController::canvasContextMenu(const CanvasMouseEvent &event)
{
    m_scroller->setFocus();
    m_menus->showCanvasMenu(event);
}

void MainController::canvasDidAddLink(LinkView *linkView, const Placed<Link> &replaced)
{
    m_host.linkAdded();
    // The replaced link travels with the new one, so the undo entry can account for both. The host
    // has been told by then, whether or not the view still has a link.
    if (const std::shared_ptr<Link> link = linkView->link())
        m_editing.registerAddLink(link, replaced);
}

void MainController::setSelecting(bool selecting)
{
    // Passed to the host with each selection report, so it can tell a selection still being drawn
    // from a finished one.
    m_isSelecting = selecting;
}

// CanvasDragDelegate

void MainController::addNode(NodeType type, const QPointF &point)
{
    // Unlike a pick from the node selector, a drop lands where the user pointed, so the view is
    // neither scrolled nor the selection changed here.
    m_editing.addNode(type, point);
}

void MainController::insertSnippet(const QString &path, const QPointF &point)
{
    m_editing.insertSnippet(path, point);
}

QString MainController::snippetsFolder() const
{
    return m_host.snippetsFolder();
}

// Widget events

void MainController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_canvas->invalidateIntrinsicContentSize();
    // Back to 1.0 first, so the centre that setZoom keeps is read at actual size and does not
    // depend on the zoom left from the last showing.
    m_scroller->setMagnification(1.0);
    applyStoredZoom();
    // A second show without a hide in between would otherwise connect every handler twice, and a
    // single pick would then add two nodes.
    if (m_observers.isEmpty())
        connectNotifications();
}

void MainController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    for (const auto &connection : std::as_const(m_observers))
        disconnect(connection);
    // Emptying the list is what lets the next showEvent connect again.
    m_observers.clear();
}

void MainController::keyPressEvent(QKeyEvent *event)
{
    // The base class ignores the event, so Escape clears the selection here and still travels on
    // to the parent widget.
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        m_canvas->clearSelection();
}

void MainController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePortHelper(m_helperPosition);
}

bool MainController::eventFilter(QObject *watched, QEvent *event)
{
    // Catches size changes that come from the panel itself. Placing it only moves it, which sends
    // no Resize event, so this does not loop.
    if (watched == m_portHelper && event->type() == QEvent::Resize) {
        placePortHelper(m_helperPosition);
    } else if (watched == m_scroller->viewport() && event->type() == QEvent::MouseMove) {
        // The panel lets the pointer through; whether it is over the panel is told from here.
        const auto *move = static_cast<QMouseEvent *>(event);
        // The event's position is relative to the viewport while the panel's geometry is relative
        // to the pane, so it is mapped before the two are compared.
        const QPoint point = m_scroller->viewport()->mapTo(this, move->position().toPoint());
        m_portHelper->setMouseOver(m_portHelper->geometry().contains(point));
    }
    // The base implementation returns false, so the watched widgets still receive these events.
    return QWidget::eventFilter(watched, event);
}

} // namespace ulvo
