#pragma once

#include "app/TouchBarModel.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QUndoStack;

namespace ulvo {

class ContainerController;
class NodePickerCollectionController;
class NodePickerWindowController;
class Project;
class ToolbarStatusView;
class UlvoDocument;

// A document window: the toolbar (Run, Stop, the configuration selector, the status view, add
// and pane toggles), the menus, and the split container with the canvas and the tab pane. Menu
// and toolbar items are enabled by the container's validation, again whenever a run changes
// state and whenever a menu opens. The document that owns the project creates the window and
// reacts to its signals (save, close); the window holds the project shared. Main thread only.
class MainWindowController : public QMainWindow
{
    Q_OBJECT

public:
    MainWindowController(std::shared_ptr<Project> project, QUndoStack *undoStack,
                         QWidget *parent = nullptr);
    ~MainWindowController() override;

    ContainerController *containerController() const { return m_container; }
    ToolbarStatusView *statusView() const { return m_statusView; }
    QComboBox *configSelector() const { return m_configSelector; }
    QToolBar *toolBar() const { return m_toolBar; }
    const TouchBarModel &touchBar() const { return m_touchBar; }
    QMenu *fileMenu() const { return m_fileMenu; }
    // An action of the window by its object name ("runButton", "projectRunMenuItem", ...).
    QAction *action(const QString &name) const;

    // Enables every menu and toolbar item by the container's rules.
    void validateActions();
    // Rebuilds the configuration selector from the project's configurations.
    void reloadConfigurationSelector();
    // A problem with keeping the document that the user should see without being stopped (a
    // failed autosave), shown in the window's status bar until cleared.
    void showDocumentProblem(const QString &text);
    void clearDocumentProblem();
    // The shown problem; empty when there is none.
    QString documentProblem() const;

    // The document the window shows: the project settings sheet switches its encryption.
    void setDocument(UlvoDocument *document);
    // The project settings and configurations sheets, window-modal over this window.
    void openProjectSettings();
    void openEnvironmentVariables();
    // Project ▸ Cookies…: the cookie editor in a window of its own ("Ulvo Cookies").
    void openCookieEditor();
    // The Help items: a new help window each time, on the contact page for the item whose data
    // is the contact tag (11), else on the viewer's first page.
    void showHelp(const QAction *sender);
    // Add Node: opens the node picker over this window, or closes it when it is open. The picker
    // also closes when any other window becomes the active one; while it is open,
    // Project ▸ Add Node… is disabled.
    void toggleNodePicker();
    NodePickerWindowController *nodePicker() const;
    // The document window `window` belongs to (itself, or through its parents), if any.
    static MainWindowController *documentWindowOf(QWidget *window);

    // Asked before the window closes; the window stays open when it answers false.
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

signals:
    // The user changed the document (the selected configuration).
    void documentEdited();
    // Edit ▸ Preferences…: the application shows its one preferences window.
    void preferencesRequested();

protected:
    // The window is made the active one when it is first shown with its project; then it is
    // placed wholly on its screen, frame included.
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolbar();
    void placeOnScreen();
    void buildMenus(QUndoStack *undoStack);
    QAction *addValidated(QMenu *menu, const QString &name, const QString &title,
                          const QKeySequence &shortcut = {});
    void configurationSelected(int index);
    // Lists this window's snippets in the picker and edits and deletes them there.
    void connectSnippets(NodePickerCollectionController *picker);
    void showAlert(const QString &text, const QString &detail);

    std::shared_ptr<Project> m_project;
    QPointer<UlvoDocument> m_document;
    QPointer<NodePickerWindowController> m_nodePicker;
    ContainerController *m_container;
    ToolbarStatusView *m_statusView;
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_configSelector = nullptr;
    QToolButton *m_editorSegment = nullptr;
    QMenu *m_fileMenu = nullptr;
    QLabel *m_documentProblem = nullptr;
    QList<QAction *> m_menuItems;
    QList<QAction *> m_toolbarItems;
    TouchBarModel m_touchBar;
    bool m_reloadingConfigurations = false;
    bool m_broughtForward = false;
    // Whether the window opened with the frame the last one closed had.
    bool m_frameRestored = false;
    bool m_placed = false;
    std::function<bool()> m_closeGuard;
};

} // namespace ulvo
