/*
 * Builds the pane out of a tab row, a separator and a stack of pages, and decides which page
 * shows. A tab press arrives through selectPane, a node to inspect through inspect and a request
 * for a documentation page through showDocumentation; each ends in switchTo, which swaps the page
 * and has applyBackground colour the row for m_currentPane. m_currentInspectable and
 * m_inspectedNode record whose panel the inspector holds and are set and cleared together, so a
 * node already shown keeps its panel. Inspecting does nothing until setContainerController has
 * supplied a container that has a project.
 */
#include "app/TabContainerController.h"

#include "app/ContainerController.h"
#include "app/SettingsContainerController.h"
#include "canvas/NodeView.h"
#include "canvas/Selectable.h"
#include "editor/EditorTheme.h"
#include "graph/Node.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "output/viewer/TextViewOutputController.h"
#include "panels/InspectableController.h"
#include "panels/PanelRegistry.h"
#include "platform/theme/NamedColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ulvo {

TabContainerController::TabContainerController(QWidget *parent)
    : TabContainerBackgroundView(parent), m_container(new QWidget(this)),
      m_stack(new QStackedLayout(m_container)), m_emptyPage(new QWidget(m_container)),
      m_tabControl(new TabSelectControl(this)), m_separator(new QFrame(this)),
      m_outputController(new TextViewOutputController(m_container)),
      m_settingsContainerController(new SettingsContainerController(m_container)),
      m_docController(new TabContainerBackgroundView(m_container)),
      m_documentation(new DocumentableDocController(m_docController))
{
    setObjectName(QStringLiteral("tabContainerController"));
    m_container->setObjectName(QStringLiteral("tabContent"));
    m_docController->setObjectName(QStringLiteral("docController"));
    m_docController->setBackgroundColor(NamedColors::color(QStringLiteral("docBackgroundColor")));
    auto *docLayout = new QVBoxLayout(m_docController);
    docLayout->setContentsMargins(0, 0, 0, 0);
    docLayout->addWidget(m_documentation);
    // The first widget added to a QStackedLayout becomes its current one, so the empty page stands
    // there until switchTo picks another.
    m_stack->addWidget(m_emptyPage);
    m_stack->addWidget(m_settingsContainerController);
    m_stack->addWidget(m_outputController);
    m_stack->addWidget(m_docController);

    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFixedHeight(1);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(14, 4, 14, 4);
    tabs->addWidget(m_tabControl);
    tabs->addStretch();
    auto *separatorRow = new QHBoxLayout;
    separatorRow->setContentsMargins(20, 0, 20, 0);
    separatorRow->addWidget(m_separator);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(tabs);
    layout->addLayout(separatorRow);
    layout->addWidget(m_container, 1);

    // The control has no items yet, so the selectTag inside switchTo finds nothing to mark.
    // Filling the items clears the selection as well, which is why tag 1 is selected explicitly
    // afterwards.
    switchTo(TabPane::Inspector, false);
    // The tags must equal the TabPane values, since a press turns the tag back into a pane.
    // Browser (3) gets no tab.
    m_tabControl->setItems({{1, tr("Inspect"), {}}, {2, tr("Output"), {}}, {4, tr("Doc"), {}}});
    m_tabControl->selectTag(1);
    m_tabControl->setDelegate(this);

    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            [this] { applyBackground(); });
}

// Accepts null, which leaves the inspector as it is. The container is held by a QPointer, so the
// other methods test it before each use.
void TabContainerController::setContainerController(ContainerController *container)
{
    m_containerController = container;
    // The inspector is never blank: until a single node is selected it shows the canvas panel.
    if (container && !m_settingsContainerController->currentController())
        m_settingsContainerController->showCanvasSettings(*container, {});
}

// Colours the row from m_currentPane, so switchTo must store the new pane before it calls this. It
// also runs on each theme change, as the colours are looked up at the time of the call.
void TabContainerController::applyBackground()
{
    // The Output pane's tab row belongs to the output: the background of the theme the output
    // is shown in, drawn in that theme's appearance, so no strip of another colour sits above it.
    std::optional<NamedColors::Appearance> appearance;
    switch (m_currentPane) {
    case TabPane::Output: {
        const EditorTheme theme = TextViewOutputController::currentTheme();
        setBackgroundColor(theme.backgroundColor());
        appearance = theme.appearance();
        break;
    }
    case TabPane::Documentation:
        setBackgroundColor(NamedColors::color(QStringLiteral("docBackgroundColor")));
        break;
    case TabPane::Inspector:
    case TabPane::Browser:
        setBackgroundColor(NamedColors::color(QStringLiteral("settingsBackgroundColor")));
        break;
    }
    // Outside the Output pane this passes no appearance, and the tabs then follow the
    // application's own.
    m_tabControl->setAppearance(appearance);
    const QColor separator = appearance
                                 ? NamedColors::color(QStringLiteral("separatorColor"), *appearance)
                                 : NamedColors::color(QStringLiteral("separatorColor"));
    // HexArgb keeps the alpha in the style sheet: black at alpha 128 becomes #80000000, where the
    // default name format would give an opaque #000000.
    m_separator->setStyleSheet(
        QStringLiteral("background-color: %1; border: none;").arg(separator.name(QColor::HexArgb)));
}

// Maps the pane to its page, then updates stack, state, background and tab mark in that order. The
// expansion comes before the early returns, so asking for a pane that is already shown still opens
// a collapsed tab pane.
void TabContainerController::switchTo(TabPane pane, bool expand)
{
    if (expand && m_containerController)
        m_containerController->expandTabPane();

    QWidget *controller = nullptr;
    switch (pane) {
    case TabPane::Inspector:
        controller = m_settingsContainerController;
        break;
    case TabPane::Output:
        controller = m_outputController;
        break;
    case TabPane::Documentation:
        controller = m_docController;
        break;
    case TabPane::Browser:
        break;
    }
    // Browser has no controller. When nothing is shown either, the empty page is already in front
    // and only the colours are renewed.
    if (!controller && !m_currentController) {
        applyBackground();
        return;
    }
    // The page is already in front, so the stack and the tab mark stay untouched; the background
    // is still renewed, as the output theme may have changed since.
    if (controller && controller == m_currentController) {
        const TabPane shown = m_currentPane;
        m_currentPane = pane;
        applyBackground();
        m_currentPane = shown;
        return;
    }
    m_stack->setCurrentWidget(controller ? controller : m_emptyPage);
    m_currentController = controller;
    m_currentPane = pane;
    applyBackground();
    // Documentation selects tag 4, for example, while Browser clears the mark. selectTag does not
    // call the delegate, so this cannot loop back into switchTo.
    m_tabControl->selectTag(controller ? std::optional<int>(static_cast<int>(pane)) : std::nullopt);
}

void TabContainerController::selectPane(TabPane pane)
{
    switchTo(pane, false);
}

// A null node goes to the selection overload as an empty list. That overload calls back here only
// with a live node, so the two cannot recurse endlessly.
void TabContainerController::inspect(const std::shared_ptr<Node> &node)
{
    const auto project = m_containerController ? m_containerController->project() : nullptr;
    if (!project)
        return;
    if (!node) {
        inspect(QList<Selectable *>{}, false);
        return;
    }
    // A node whose panel is up already skips this block: the panel keeps its state and only the
    // pane comes forward.
    if (node->inspectableId() != m_currentInspectable) {
        // release() gives up the unique_ptr's ownership, and the bare pointer goes to the
        // inspector host. The signals are connected before show and inspect, so one emitted during
        // either call is already forwarded.
        InspectableController *panel = PanelRegistry::propertiesPanel(node->nodeType()).release();
        connect(panel, &InspectableController::documentEdited, this,
                &TabContainerController::documentEdited);
        connect(panel, &InspectableController::documentationRequested, this,
                &TabContainerController::showDocumentation);
        m_settingsContainerController->show(panel);
        panel->inspect(node, project);
        panel->setCompletionSources(InspectableController::nodeCompletionSources(*node, *project));
        m_currentInspectable = node->inspectableId();
        // Kept as a weak_ptr, so the inspector does not hold a node alive once it has been removed
        // elsewhere.
        m_inspectedNode = node;
    }
    switchTo(TabPane::Inspector, false);
}

// Reduces the selection to at most one node. Several items, a rubber band in progress, an item
// that is no node view or a view whose node is gone all lead to the canvas panel, and in those
// cases the visible pane does not change.
void TabContainerController::inspect(const QList<Selectable *> &selection, bool isSelecting)
{
    if (!m_containerController || !m_containerController->project())
        return;
    NodeView *view =
        selection.size() == 1 && !isSelecting ? selection.first()->asNodeView() : nullptr;
    if (const std::shared_ptr<Node> node = view ? view->node() : nullptr) {
        inspect(node);
        return;
    }
    // The next click on a node builds its panel anew.
    m_currentInspectable.clear();
    m_inspectedNode.reset();
    m_settingsContainerController->showCanvasSettings(*m_containerController, selection);
}

// The page is looked up before anything switches, so an unknown path neither expands the pane nor
// leaves the current one.
void TabContainerController::showDocumentation(const QString &path)
{
    const auto page = DocSitemap::shared().page(path);
    if (!page)
        return;
    switchTo(TabPane::Documentation, true);
    m_documentation->setDocumentable(*page, false);
}

// qobject_cast gives null both when the inspector is empty and when it shows a controller of
// another type, so callers must test the result.
InspectableController *TabContainerController::currentPanel() const
{
    return qobject_cast<InspectableController *>(
        m_settingsContainerController->currentController());
}

void TabContainerController::commitEdits()
{
    if (auto *panel = currentPanel())
        panel->commitEdits();
}

// Acts only while the recorded node lives and its id still matches the shown panel. After a switch
// to the canvas panel the weak pointer is empty, so one node's sources never reach another panel.
void TabContainerController::refreshCompletionSources()
{
    InspectableController *panel = currentPanel();
    const auto project = m_containerController ? m_containerController->project() : nullptr;
    const auto node = m_inspectedNode.lock();
    if (!panel || !project || !node || m_currentInspectable != node->inspectableId())
        return;
    panel->setCompletionSources(InspectableController::nodeCompletionSources(*node, *project));
}

} // namespace ulvo
