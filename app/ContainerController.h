#pragma once

#include "app/SessionWindows.h"
#include "canvas/CanvasHost.h"
#include "graph/NodeResult.h"

#include <QPointer>
#include <QSplitter>

#include <memory>

class QAction;
class QUndoStack;

namespace ulvo {

class EditorPaneCommand;
class MainController;
class Node;
class Project;
class ProjectRunner;
class RunSession;
class SnippetStore;
class TabContainerController;
class ToolbarStatusView;

// The content of a document window: the canvas on the left, the tab pane on the right, and the
// run of the project. It is the canvas's host: the canvas's selection reaches the inspector
// through it, and its edits reach the document. Each run gets a new ProjectRunner, made here on the
// main thread, and a new RunSession whose delegate the runner reports to; the output, the toolbar
// status view and this container follow the session's signals on the main thread. A run that
// pauses for a session window (a Browser or WebSocket node) resumes exactly once: when the session
// reports its result, when Stop ends the session, or when the window closes. Main thread only.
class ContainerController : public QSplitter, public CanvasHost
{
    Q_OBJECT

public:
    // `undoStack` is the document's; the canvas records its edits there.
    ContainerController(std::shared_ptr<Project> project, QUndoStack *undoStack,
                        QWidget *parent = nullptr);
    // Ends the run for good: the runner is cancelled and its thread joined. Nothing on the
    // runner's thread waits for this thread, so this cannot deadlock.
    ~ContainerController() override;

    const std::shared_ptr<Project> &project() const { return m_project; }
    TabContainerController *tabContainer() const { return m_tabContainer; }
    MainController *mainController() const { return m_mainController; }
    void setStatusView(ToolbarStatusView *statusView);

    // Run: the whole project; refused while a run (also a paused one) is in progress. A project
    // that cannot run (its links form a cycle) is reported as an error and nothing starts.
    void runProject();
    // Runs `selection` (the selected nodes with the links among them) with the document's
    // configurations; refused like runProject().
    void runSelection(const std::shared_ptr<Project> &selection) override;
    // Stop: cancels the run and its current node, and ends an open session.
    void cancelRun();

    // From the start of a run until its end has been reported here; also while it is paused.
    bool isRunning() const { return m_runActive; }
    bool isPaused() const { return m_awaitingSession; }
    bool hasSelection() const;
    // The document window's menu items and toolbar items, by their object names and tags.
    bool validateMenuItem(const QAction &item) const;
    bool validateToolbarItem(int tag) const;

    // Tag 0 flips the canvas, tag 1 the tab pane; hiding the only visible pane shows both. Tag 2
    // toggles the inspected panel's editor pane. Any other tag shows both.
    void togglePane(int tag);
    // The window's editor-pane command, for the inspector's panel.
    EditorPaneCommand *editorPane() const { return m_editorPane; }
    void expandTabPane();
    bool isPaneCollapsed(int index) const;

    // A Browser or WebSocket node of the current run waits for its window: the run's session
    // asks for it on the main thread.
    void openSessionWindow(const SessionStart &start);

    // The open session window, while a run waits for it.
    QWidget *sessionWindow() const;

    // CanvasHost
    bool offers(Feature feature) const override;
    void inspect(const QList<Selectable *> &selection, bool rubberBandInProgress) override;
    void inspectNode(const std::shared_ptr<Node> &node) override;
    void documentEdited() override;
    void showDocumentation(const QString &path) override;
    void linkAdded() override;
    // The document window's Project Settings and Configurations sheets.
    void openProjectSettings() override;
    void openConfigurationsEditor() override;
    // Opens the snippet editor as a sheet of this window for a new snippet of `group`.
    void createSnippet(const std::shared_ptr<Project> &group) override;
    QList<SnippetSelectItem> snippets() const override;
    // The snippets folder's store this window lists from: the canvas menu and the node picker.
    SnippetStore &snippetStore() const;

    // The first window of the very first launch: the divider in the middle and the welcome page.
    void showWelcome();

signals:
    // The run started, paused, resumed or finished: menus and toolbar validate again.
    void runStateChanged();
    // The touch bar's Run and Stop buttons follow this: set while the runner executes, clear
    // once it finished or paused for a session.
    void runningChanged(bool running);
    // The canvas changed the document outside the undo history (a node moved or added).
    void contentEdited();

private:
    void startRun(const std::shared_ptr<Project> &project);
    void runFinished();
    bool refuseUnrunnable(const Project &project);
    void sessionFinished(quint64 runId, NodeResult result);
    void closeSession();
    void setRunning(bool running);
    // Whether Stop is offered: while a run is in progress, unless its session's sheet holds the
    // document window.
    bool canStop() const;

    std::shared_ptr<Project> m_project;
    MainController *m_mainController;
    TabContainerController *m_tabContainer;
    EditorPaneCommand *m_editorPane;
    QPointer<ToolbarStatusView> m_statusView;

    std::shared_ptr<ProjectRunner> m_runner;
    // The current run's session; deleting it drops the reports still queued for it.
    QPointer<RunSession> m_run;
    quint64 m_runId = 0;
    bool m_runActive = false;

    // The session a paused run waits for, and what it waits with.
    bool m_awaitingSession = false;
    std::unique_ptr<DeferrableController> m_session;
    QPointer<QWidget> m_sessionWindow;
    std::shared_ptr<Node> m_currentNode;
    std::shared_ptr<Project> m_currentProject;
    QList<int> m_expandedSizes;
    // Remembers the files it listed, so the canvas menu reads only snippets that changed.
    mutable std::unique_ptr<SnippetStore> m_snippetStore;
};

} // namespace ulvo
