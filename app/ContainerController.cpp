/*
 * Hosts the canvas and the tab pane in one splitter and carries a project run from start to end. A
 * run is checked for a valid order, then given a fresh session and runner; reports come back as
 * session signals. When a node needs a window, the run is held while a dialog shows the session,
 * and the session's result resumes the runner. Three values keep this consistent: m_runActive
 * spans the run including pauses, m_awaitingSession marks a pause, and m_runId tells a late result
 * from a current one. Menu and toolbar validation read the same state, so it is changed before
 * runStateChanged is emitted.
 */
#include "app/ContainerController.h"

#include "app/MainWindowController.h"

#include "app/EditorPaneCommand.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "base/WindowText.h"
#include "canvas/MainController.h"
#include "canvas/SnippetEditController.h"
#include "documents/SnippetStore.h"
#include "graph/Node.h"
#include "graph/NodeError.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "graph/RunSession.h"
#include "output/viewer/TextViewOutputController.h"
#include "records/GlobalSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QSettings>
#include <QVBoxLayout>

namespace ulvo {

namespace {
// These names are the settings keys themselves: changing one loses the layout a user has saved
// under it.
const QString kSplitAutosaveName = QStringLiteral("ulvo_main_split");
// Where a session shown in a window of its own reopens, one frame per kind of session.
const QString kBrowserFrameAutosaveName = QStringLiteral("browserNode_windowFrame");
const QString kSocketFrameAutosaveName = QStringLiteral("socketNode_windowFrame");

// The window or sheet of a session: closing it ends the session like its exit condition does.
class SessionDialog : public QDialog
{
public:
    // `closed` is called at most once, when the user closes or rejects the dialog. Adding
    // `content` to the layout makes the dialog its parent.
    SessionDialog(QWidget *content, std::function<void()> closed, QWidget *parent)
        : QDialog(parent), m_closed(std::move(closed))
    {
        setObjectName(QStringLiteral("sessionWindow"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    // The window goes with its document window, still shown: its frame is kept then too.
    ~SessionDialog() override
    {
        // QDialog's destructor hides a visible dialog too, but by then hideEvent() no longer
        // reaches this class, so the frame has to be saved here.
        if (isVisible())
            saveFrame();
    }

    // For a close that comes from the container itself: afterwards the dialog can close without
    // ending the session.
    void disarm() { m_closed = nullptr; }

    // Takes the frame last kept under `name` and keeps the window's frame there as it hides.
    void setFrameAutosaveName(const QString &name)
    {
        m_frameAutosaveName = name;
        const QByteArray frame = QSettings().value(name).toByteArray();
        if (!frame.isEmpty())
            restoreGeometry(frame);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // QDialog::closeEvent() calls reject() on a visible dialog, so endSession() runs twice on
        // this path; Escape reaches reject() alone. Both overrides are needed, and the second call
        // finds no callback.
        endSession();
        QDialog::closeEvent(event);
    }
    void reject() override
    {
        endSession();
        QDialog::reject();
    }
    void hideEvent(QHideEvent *event) override
    {
        saveFrame();
        QDialog::hideEvent(event);
    }

private:
    void endSession()
    {
        // The callback is taken out before it is called, because ending the session can lead back
        // into closing this same dialog.
        if (auto closed = std::exchange(m_closed, nullptr))
            closed();
    }
    void saveFrame()
    {
        // A sheet has no name set, so its position is not stored.
        if (!m_frameAutosaveName.isEmpty())
            QSettings().setValue(m_frameAutosaveName, saveGeometry());
    }

    std::function<void()> m_closed;
    QString m_frameAutosaveName;
};
} // namespace

// The splitter adopts its child widgets in the order they are created, which makes the canvas pane
// 0 and the tab pane pane 1. The sizes and indices used throughout depend on that order.
ContainerController::ContainerController(std::shared_ptr<Project> project, QUndoStack *undoStack,
                                         QWidget *parent)
    : QSplitter(Qt::Horizontal, parent), m_project(std::move(project)),
      m_mainController(new MainController(m_project, *this, undoStack, this)),
      m_tabContainer(new TabContainerController(this)),
      m_editorPane(new EditorPaneCommand(m_tabContainer, this))
{
    setObjectName(QStringLiteral("containerController"));
    m_mainController->setMinimumWidth(200);
    m_tabContainer->setMinimumWidth(260);
    m_tabContainer->setContainerController(this);
    // Lets setSizes() hide a pane with a size of 0 in spite of the minimum widths above; otherwise
    // the pane would be held at its minimum.
    setChildrenCollapsible(true);
    setStretchFactor(0, 3);
    setStretchFactor(1, 2);
    // Comes after both panes exist, since the saved state holds their sizes. With nothing saved
    // yet, restoreState() refuses the empty array and the layout stays as it is.
    restoreState(QSettings().value(kSplitAutosaveName).toByteArray());
    connect(this, &QSplitter::splitterMoved, this,
            [this] { QSettings().setValue(kSplitAutosaveName, saveState()); });
}

ContainerController::~ContainerController()
{
    // Reports still queued for this window find its session gone; the run ends for good.
    delete m_run;
    // Disarmed first so that the window's end cannot call back into a container that is being
    // destroyed.
    if (m_sessionWindow) {
        if (auto *dialog = dynamic_cast<SessionDialog *>(m_sessionWindow.data()))
            dialog->disarm();
        delete m_sessionWindow;
    }
    if (m_runner)
        m_runner->close();
    // The canvas calls its host until it is gone: it goes while this host is still whole.
    delete m_mainController;
}

void ContainerController::setStatusView(ToolbarStatusView *statusView)
{
    m_statusView = statusView;
}

bool ContainerController::hasSelection() const
{
    return !m_mainController->selectables().isEmpty();
}

// The first two work in whatever window holds this container; the sheets are offered only when
// that window is a MainWindowController.
bool ContainerController::offers(Feature feature) const
{
    switch (feature) {
    case Feature::RunSelection:
    case Feature::SnippetEditor:
        return true;
    case Feature::ProjectSettings:
    case Feature::ConfigurationsEditor:
        // The sheets belong to the document window, which holds the document they edit.
        return qobject_cast<MainWindowController *>(window()) != nullptr;
    }
    return false;
}

void ContainerController::openProjectSettings()
{
    if (auto *documentWindow = qobject_cast<MainWindowController *>(window()))
        documentWindow->openProjectSettings();
}

void ContainerController::openConfigurationsEditor()
{
    if (auto *documentWindow = qobject_cast<MainWindowController *>(window()))
        documentWindow->openEnvironmentVariables();
}

void ContainerController::createSnippet(const std::shared_ptr<Project> &group)
{
    auto *editor = new SnippetEditController(group, {}, nullptr, snippetsFolder(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    editor->open();
}

SnippetStore &ContainerController::snippetStore() const
{
    // Created on first use and then kept, so the returned reference is good for as long as this
    // container lives.
    if (!m_snippetStore)
        m_snippetStore = std::make_unique<SnippetStore>(snippetsFolder());
    return *m_snippetStore;
}

QList<SnippetSelectItem> ContainerController::snippets() const
{
    QList<SnippetSelectItem> items;
    for (const SnippetInfo &snippet : snippetStore().list())
        items.append({snippet.path, snippet.title});
    return items;
}

void ContainerController::inspect(const QList<Selectable *> &selection, bool rubberBandInProgress)
{
    m_tabContainer->inspect(selection, rubberBandInProgress);
    // No run has changed here, but Run Selection depends on hasSelection(), so the menus must
    // validate again.
    emit runStateChanged();
}

void ContainerController::inspectNode(const std::shared_ptr<Node> &node)
{
    if (node)
        m_tabContainer->inspect(node);
}

void ContainerController::linkAdded()
{
    m_tabContainer->refreshCompletionSources();
}

void ContainerController::documentEdited()
{
    emit contentEdited();
}

// True means refused, and the caller must not start. runnableNodes() fills `links`; the order
// itself is discarded, since only its failure matters here. The status goes back to Ready because
// no run follows that would set it.
bool ContainerController::refuseUnrunnable(const Project &project)
{
    QList<std::shared_ptr<Link>> links;
    const auto nodes = project.runnableNodes(links);
    const auto order = Project::topologicalOrder(links, nodes);
    if (order)
        return false;
    m_tabContainer->outputController()->printIssue(order.error().localizedDescription(),
                                                   ErrorLevel::Error, nullptr);
    if (m_statusView) {
        m_statusView->contentView()->setStatus(ToolbarStatus::Ready);
        m_statusView->contentView()->setStatusText(AttributedText(tr("Ready")));
    }
    return true;
}

void ContainerController::runProject()
{
    if (m_runActive || !m_project)
        return;
    // The run reads the nodes' stored values: what the shown panel still keeps goes in first.
    m_tabContainer->commitEdits();
    // Cleared and brought to the front before the check, so that a refusal is printed into an
    // empty, visible output.
    m_tabContainer->outputController()->clear();
    m_tabContainer->switchTo(TabPane::Output, true);
    if (refuseUnrunnable(*m_project))
        return;
    startRun(m_project);
}

void ContainerController::runSelection(const std::shared_ptr<Project> &selection)
{
    if (m_runActive || !selection)
        return;
    m_tabContainer->commitEdits();
    m_tabContainer->outputController()->clear();
    m_tabContainer->switchTo(TabPane::Output, true);
    selection->setConfigurations(m_project ? m_project->configurations()
                                           : QList<std::shared_ptr<Configuration>>{});
    // A link to a node outside the selection must not take part.
    for (const auto &link : selection->links()) {
        const auto from = link->from()->node();
        const auto to = link->to()->node();
        // An end without a node counts as outside. With A and B selected, a link from A to B
        // stays, while one from B to an unselected C goes because node() does not find C.
        if (!from || !to || !selection->node(from->id()) || !selection->node(to->id()))
            selection->remove(*link);
    }
    if (refuseUnrunnable(*selection))
        return;
    startRun(selection);
}

void ContainerController::startRun(const std::shared_ptr<Project> &project)
{
    // What the previous run still had on its way is dropped with its session.
    delete m_run;
    m_run = new RunSession(this);
    ++m_runId;
    m_tabContainer->outputController()->showRun(m_run);
    if (m_statusView)
        m_statusView->showRun(m_run);
    // Connected before the runner starts, so that no report of this run is missed.
    connect(m_run, &RunSession::runWillStart, this, &ContainerController::runStateChanged);
    connect(m_run, &RunSession::sessionWindowRequested, this,
            &ContainerController::openSessionWindow);
    connect(m_run, &RunSession::runDidFinish, this, &ContainerController::runFinished);
    m_runner = std::make_shared<ProjectRunner>(project, m_run->delegate());
    // Set before start(), so that an end reported early is not overwritten by this line.
    m_runActive = true;
    setRunning(true);
    m_runner->start();
    emit runStateChanged();
}

void ContainerController::cancelRun()
{
    if (m_runActive && m_statusView)
        m_statusView->noteStopped();
    // The runner is stopped before the session ends, because the session's result resumes it: it
    // must already be cancelled by then. m_runActive stays set until runFinished() hears of the
    // end.
    if (m_runner)
        m_runner->stop();
    if (m_session) {
        const auto node = m_currentNode;
        m_session->endSession();
        // Queued behind the run's own reports, like every report of the run.
        if (m_run)
            m_run->delegate()->printIssue(tr("Stopped by user"), ErrorLevel::Info, node,
                                          std::nullopt);
    }
}

bool ContainerController::canStop() const
{
    // A session shown as a sheet blocks the whole document window, toolbar and menus included:
    // there Stop could not be clicked, so it must not look as if it could.
    const bool sheetHoldsWindow =
        m_sessionWindow && m_sessionWindow->windowModality() == Qt::WindowModal;
    return m_runActive && !sheetHoldsWindow;
}

// Only announces whether the runner is executing. During a pause this is false while m_runActive
// is still true, which keeps a second run from starting.
void ContainerController::setRunning(bool running)
{
    emit runningChanged(running);
}

void ContainerController::showDocumentation(const QString &path)
{
    m_tabContainer->showDocumentation(path);
}

void ContainerController::showWelcome()
{
    // Before the first layout the sizes can add up to 0, and then the divider is left alone. An
    // odd total gives its spare pixel to the tab pane: 1001 becomes 500 and 501.
    const int total = sizes().value(0) + sizes().value(1);
    if (total > 0)
        setSizes({total / 2, total - total / 2});
    showDocumentation(QStringLiteral("/index/welcome"));
}

bool ContainerController::validateMenuItem(const QAction &item) const
{
    const QString id = item.objectName();
    if (id == QLatin1String("helpMenuItem") || id == QLatin1String("checkForUpdatesMenuItem"))
        return true;
    if (id == QLatin1String("projectRunMenuItem"))
        return !m_runActive;
    if (id == QLatin1String("projectStopMenuItem"))
        return canStop();
    if (id == QLatin1String("runSelectionMenuItem"))
        return hasSelection() && !m_runActive;
    if (id.startsWith(QLatin1String("togglePaneMenuItem")) ||
        id == QLatin1String("toggleMainPaneMenuItem"))
        return true;
    if (id == QLatin1String("toggleEditorPaneMenuItem"))
        return m_editorPane->isAvailableFromMenu();
    if (id == QLatin1String("projectSettingsMenuItem") ||
        id == QLatin1String("configurationsMenuItem") ||
        id == QLatin1String("openNodePickerMenuItem") || id == QLatin1String("cookiesMenuItem"))
        return true;
    // An item whose name is not listed above is disabled, so a new menu item needs an entry here.
    // Toolbar tags work the other way round and default to enabled.
    return false;
}

bool ContainerController::validateToolbarItem(int tag) const
{
    switch (tag) {
    case 1:
        return !m_runActive;
    case 2:
        return canStop();
    default:
        return true;
    }
}

// `index` must not be negative. One past the last pane counts as not collapsed.
bool ContainerController::isPaneCollapsed(int index) const
{
    const QList<int> current = sizes();
    return index < current.size() && current[index] == 0;
}

// With sizes 600 and 400, tag 1 remembers them and sets 1000 and 0; tag 1 again finds the tab pane
// collapsed and restores 600 and 400. Without remembered sizes, a total of 1000 is split 3 to 2,
// also into 600 and 400.
void ContainerController::togglePane(int tag)
{
    if (tag == 2) {
        m_editorPane->toggle();
        return;
    }
    QList<int> current = sizes();
    const int total = current.value(0) + current.value(1);
    const auto showBoth = [&] {
        if (m_expandedSizes.size() == 2 && m_expandedSizes[0] > 0 && m_expandedSizes[1] > 0)
            setSizes(m_expandedSizes);
        else
            setSizes({total * 3 / 5, total - total * 3 / 5});
    };
    // Remembered only while both panes show, so a collapsed layout cannot replace the sizes to
    // return to.
    if (!isPaneCollapsed(0) && !isPaneCollapsed(1))
        m_expandedSizes = current;
    if (tag == 1 && !isPaneCollapsed(0)) {
        if (isPaneCollapsed(1))
            showBoth();
        else
            setSizes({total, 0});
    } else if (tag == 0 && !isPaneCollapsed(1)) {
        if (isPaneCollapsed(0))
            showBoth();
        else
            setSizes({0, total});
    } else {
        showBoth();
    }
    // setSizes() does not emit splitterMoved, so the connection made in the constructor does not
    // save this change.
    QSettings().setValue(kSplitAutosaveName, saveState());
}

void ContainerController::expandTabPane()
{
    // -1 matches no pane's tag and so falls through to showing both.
    if (isPaneCollapsed(1))
        togglePane(-1);
}

void ContainerController::runFinished()
{
    // Cleared before the signals, whose receivers validate Run and Stop against it. The session
    // and runner are kept until the next run replaces them.
    m_runActive = false;
    setRunning(false);
    emit Notifications::shared().cookieJarUpdated();
    emit runStateChanged();
}

// `start.node` must be set: the window title reads its name. The flag and the run's number are in
// place before the session is made, as its result is checked against both.
void ContainerController::openSessionWindow(const SessionStart &start)
{
    m_currentNode = start.node;
    m_currentProject = start.project;
    m_awaitingSession = true;
    const quint64 runId = m_runId;
    auto finished = [self = QPointer(this), runId](NodeResult result) {
        if (self)
            self->sessionFinished(runId, std::move(result));
    };
    m_session = SessionWindows::make(start, finished);
    if (!m_session) {
        // No family offers this kind of session in this build: the node goes on without one.
        sessionFinished(runId, NodeResult{});
        return;
    }
    setRunning(false);

    const bool separate = GlobalSettings::shared().options()->boolValue(
        globaloptions::kOpenDeferredWindowsInSeparateWindow);
    if (m_statusView) {
        m_statusView->contentView()->setStatusText(
            AttributedText(start.isWebSocket ? tr("WebSocket: waiting for exit condition ...")
                                             : tr("Browser: waiting for exit condition ...")));
    }
    // Closing the dialog only ends the session. The run goes on when the session then reports its
    // result through `finished`.
    auto *dialog = new SessionDialog(
        m_session->widget(),
        [self = QPointer(this)] {
            if (self && self->m_session)
                self->m_session->endSession();
        },
        window());
    dialog->setWindowTitle(boundedWindowText(QStringLiteral("Ulvo ") + start.node->displayName()));
    dialog->setWindowModality(separate ? Qt::NonModal : Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet sits where the document window puts it; a window of its own goes back where the
    // user last left one of its kind.
    if (separate)
        dialog->setFrameAutosaveName(start.isWebSocket ? kSocketFrameAutosaveName
                                                       : kBrowserFrameAutosaveName);
    // Stored before runStateChanged is emitted, because canStop() looks at this window to see
    // whether a sheet blocks Stop.
    m_sessionWindow = dialog;
    emit runStateChanged();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QWidget *ContainerController::sessionWindow() const
{
    return m_sessionWindow;
}

void ContainerController::closeSession()
{
    if (auto *dialog = dynamic_cast<SessionDialog *>(m_sessionWindow.data())) {
        dialog->disarm();
        dialog->close();
    }
    // It deletes itself later; from now on it holds the document window no more.
    m_sessionWindow = nullptr;
    // The lambda is empty on purpose: its capture destroys the session once the queued call is
    // done or dropped. m_session is null from here on, so Stop finds no session to end.
    if (m_session) {
        // The controller may still be on the call stack that reported its result.
        QMetaObject::invokeMethod(
            this, [session = std::shared_ptr<DeferrableController>(std::move(m_session))] {},
            Qt::QueuedConnection);
    }
}

void ContainerController::sessionFinished(quint64 runId, NodeResult result)
{
    // Drops a result that belongs to an earlier run, such as one from run 3 arriving when m_runId
    // is 4, and a second result for the same pause.
    if (runId != m_runId || !m_runner || !m_awaitingSession)
        return;
    // Cleared before anything else happens, so that a report caused by closing the session cannot
    // resume the runner twice.
    m_awaitingSession = false;
    closeSession();
    // A session that could not take place says why, as the node's own fatal issue.
    if (m_run && result.status == TriggerStatus::Error) {
        for (const NodeIssue &issue : result.errors)
            m_run->delegate()->printIssue(issue.localizedDescription(), ErrorLevel::Fatal,
                                          m_currentNode, std::nullopt);
    }
    setRunning(true);
    // Last, because `result` is moved away here and its errors are read above; printing them first
    // also puts them ahead of what the resumed run reports.
    m_runner->resume(m_currentNode, std::move(result));
    emit runStateChanged();
}

} // namespace ulvo
