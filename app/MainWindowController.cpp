/*
 * Assembles a document window around the container that does the work: toolbar, menus, sheets,
 * node picker and the frame kept between runs. Commands go out from actions to the container, the
 * canvas or a sheet; edits come back as documentEdited, and run, panel and menu events lead to
 * validateActions(), which asks the container what is enabled. The configuration selector is a
 * copy of the project's list, rebuilt on project updates. The toolbar has to be built before the
 * first validation and the first fill of the selector, and the picker has to go before the window
 * does.
 */
#include "app/MainWindowController.h"

#include "app/ContainerController.h"
#include "app/EditorPaneCommand.h"
#include "app/FocusedUndo.h"
#include "app/HelpWebPage.h"
#include "app/SettingsContainerController.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "app/UlvoAboutController.h"
#include "app/UpdateCheckController.h"
#include "canvas/MainController.h"
#include "canvas/SnippetEditController.h"
#include "documents/SnippetStore.h"
#include "documents/UlvoDocument.h"
#include "documents/ui/ProjectConfigController.h"
#include "documents/ui/ProjectSettingsSplitController.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "output/docs/DocumentableDocController.h"
#include "output/docs/HelpWindowController.h"
#include "output/viewer/TextViewOutputController.h"
#include "picker/NodePickerCollectionController.h"
#include "picker/NodePickerWindowController.h"
#include "platform/theme/ScreenFit.h"
#include "transfer/TransferPlan.h"
#include "transfer/ui/CookieJarEditController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace ulvo {

namespace {
const QString kFrameAutosaveName = QStringLiteral("ulvo_main_window");
const QString kCookiesFrameAutosaveName = QStringLiteral("ulvo-cookies");
constexpr int kRunTag = 1;
constexpr int kStopTag = 2;
constexpr int kPaneToggleTag = 3;
// The Help item that opens the help on the contact page.
constexpr int kContactTag = 11;

// The toolbar's run and stop images, drawn rather than shipped so they follow the palette.
QIcon drawnIcon(bool run)
{
    // The triangle spans y 6 to 26 with its tip at 16, the middle of the 32-pixel pixmap; the stop
    // square leaves 8 pixels on each side, 8 + 16 + 8 = 32.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(run ? 0x2f9e44 : 0xc92a2a));
    if (run) {
        QPainterPath triangle;
        triangle.moveTo(9, 6);
        triangle.lineTo(26, 16);
        triangle.lineTo(9, 26);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else {
        painter.drawRoundedRect(QRectF(8, 8, 16, 16), 3, 3);
    }
    return QIcon(pixmap);
}
} // namespace

MainWindowController::MainWindowController(std::shared_ptr<Project> project, QUndoStack *undoStack,
                                           QWidget *parent)
    : QMainWindow(parent), m_project(std::move(project)),
      m_container(new ContainerController(m_project, undoStack, this)),
      m_statusView(new ToolbarStatusView)
{
    setObjectName(QStringLiteral("DocumentController"));
    setCentralWidget(m_container);
    // The status view starts without a parent: the container gets a pointer to it, and
    // buildToolbar() puts it in the toolbar, which takes it over.
    m_container->setStatusView(m_statusView);
    setMinimumSize(600, 400);
    resize(1100, 720);
    // Comes after resize(), so a kept frame replaces the default size. With nothing stored the
    // array is empty and the call returns false, which later makes placeOnScreen() centre the
    // window.
    m_frameRestored = restoreGeometry(QSettings().value(kFrameAutosaveName).toByteArray());

    // The order matters: reloadConfigurationSelector() fills the combo box that buildToolbar()
    // creates, and validateActions() at the end needs the menu items, the toolbar items and the
    // editor segment.
    buildToolbar();
    buildMenus(undoStack);
    reloadConfigurationSelector();

    connect(m_container, &ContainerController::runStateChanged, this,
            &MainWindowController::validateActions);
    connect(m_container->editorPane(), &EditorPaneCommand::panelChanged, this,
            &MainWindowController::validateActions);
    connect(m_container, &ContainerController::runningChanged, this,
            [this](bool running) { m_touchBar.setRunning(running); });
    connect(m_container->tabContainer(), &TabContainerController::documentEdited, this,
            &MainWindowController::documentEdited);
    connect(m_container, &ContainerController::contentEdited, this,
            &MainWindowController::documentEdited);
    connect(&Notifications::shared(), &Notifications::projectUpdated, this,
            [this] { reloadConfigurationSelector(); });
    connect(&Notifications::shared(), &Notifications::contextChanged, this,
            [this] { m_container->tabContainer()->refreshCompletionSources(); });
    // However the Doc pane or the Inspector comes forward, the pane selector shows it chosen.
    connect(m_container->tabContainer()->documentationController(),
            &DocumentableDocController::appeared, this,
            [this] { m_touchBar.setSelectedPaneSegment(2); });
    // The numbers are those of the View menu's loop: 0 Inspector, 1 Output, 2 Documentation.
    // Output has no such connection here; its menu item sets the segment.
    connect(m_container->tabContainer()->settingsContainerController(),
            &SettingsContainerController::appeared, this,
            [this] { m_touchBar.setSelectedPaneSegment(0); });
    validateActions();
}

// The connections are cut by hand because QWidget's destructor deletes the children after this
// class's members are gone, yet before QObject's destructor would drop the connections.
MainWindowController::~MainWindowController()
{
    // Destroying the children hides them, and a panel hidden commits its edits and reports them:
    // nothing may reach this window's slots or members once its own part is gone.
    disconnect(m_container->tabContainer(), nullptr, this, nullptr);
    disconnect(m_container, nullptr, this, nullptr);
    disconnect(m_container->editorPane(), nullptr, this, nullptr);
    disconnect(&Notifications::shared(), nullptr, this, nullptr);
    // The picker follows the application's focus on this window's behalf: it goes first.
    if (m_nodePicker) {
        // Cut first, so that the deletion does not queue a validateActions() call.
        disconnect(m_nodePicker, nullptr, this, nullptr);
        delete m_nodePicker;
    }
}

// Searches the whole tree of children by object name and gives null for an unknown one.
// validateActions() dereferences a result without a test, so an item renamed in buildMenus() has
// to be renamed there too.
QAction *MainWindowController::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

void MainWindowController::buildToolbar()
{
    m_toolBar = addToolBar(tr("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    auto *run = m_toolBar->addAction(drawnIcon(true), tr("Run"), m_container,
                                     &ContainerController::runProject);
    run->setObjectName(QStringLiteral("runButton"));
    run->setData(kRunTag);
    run->setToolTip(tr("Run the project"));
    auto *stop = m_toolBar->addAction(drawnIcon(false), tr("Stop"), m_container,
                                      &ContainerController::cancelRun);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setData(kStopTag);
    stop->setToolTip(tr("Stop the run"));
    m_toolbarItems = {run, stop};

    m_configSelector = new QComboBox;
    m_configSelector->setObjectName(QStringLiteral("configSelector"));
    m_configSelector->setFixedWidth(120);
    m_configSelector->setToolTip(tr("Configurations"));
    // activated comes from a choice of the user alone, so filling the combo box or setting its
    // index in code does not select a configuration.
    connect(m_configSelector, &QComboBox::activated, this,
            &MainWindowController::configurationSelected);
    m_toolBar->addWidget(m_configSelector);

    // An empty widget that takes spare width. One on each side of the status view shares the room
    // equally and keeps the view midway between the two groups.
    const auto addSpace = [this] {
        auto *space = new QWidget;
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_toolBar->addWidget(space);
    };
    addSpace();
    m_toolBar->addWidget(m_statusView);
    addSpace();

    auto *add = m_toolBar->addAction(tr("Add Node"), this, &MainWindowController::toggleNodePicker);
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(tr("Add a node"));

    auto *toggles = new QWidget;
    toggles->setObjectName(QStringLiteral("altPaneToggle"));
    toggles->setProperty("tag", kPaneToggleTag);
    auto *row = new QHBoxLayout(toggles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QStringList segments = {tr("Canvas"), tr("Panes"), tr("Editor")};
    for (int segment = 0; segment < segments.size(); ++segment) {
        auto *button = new QToolButton(toggles);
        // The segment's index is its place in the row and the argument of togglePane(): 0 canvas,
        // 1 tab pane, 2 editor. The name built from it is how the editor segment is found after
        // the loop, so a new order changes that lookup too.
        button->setObjectName(QStringLiteral("altPaneToggle%1").arg(segment));
        button->setText(segments[segment]);
        button->setToolTip(segment == 0   ? tr("Show or hide the canvas")
                           : segment == 1 ? tr("Show or hide the tab pane")
                                          : tr("Give the panel's editor the whole panel, or "
                                               "share it with the options again"));
        connect(button, &QToolButton::clicked, m_container,
                [this, segment] { m_container->togglePane(segment); });
        row->addWidget(button);
    }
    // Offered only while the inspector shows a panel with an editor pane.
    m_editorSegment = toggles->findChild<QToolButton *>(QStringLiteral("altPaneToggle2"));
    m_toolBar->addWidget(toggles);
}

// Adds an item whose enabled state the container decides: being in m_menuItems is what makes
// validateActions() ask about it. An item added with plain addAction() stays out of that, as
// Preferences and the web pages do.
QAction *MainWindowController::addValidated(QMenu *menu, const QString &name, const QString &title,
                                            const QKeySequence &shortcut)
{
    auto *item = menu->addAction(title);
    item->setObjectName(name);
    item->setShortcut(shortcut);
    m_menuItems.append(item);
    return item;
}

void MainWindowController::buildMenus(QUndoStack *undoStack)
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));

    using Command = MainController::Command;
    MainController *canvas = m_container->mainController();
    auto *edit = menuBar()->addMenu(tr("&Edit"));
    // Undo and Redo go to the focused editor's own history, to the document's in the panes that
    // edit nothing themselves.
    TabContainerController *tabs = m_container->tabContainer();
    const QList<QWidget *> documentPanes = {canvas, tabs->outputController(),
                                            tabs->docController()};
    auto *undo = new FocusedUndo(this, documentPanes, undoStack);
    edit->addActions({undo->undoAction(), undo->redoAction()});
    // The focused history can change without a signal, for example when a field becomes read-only,
    // so the state is read again as the menu opens.
    connect(edit, &QMenu::aboutToShow, undo, &FocusedUndo::update);
    // The canvas's own actions: it enables them by its selection and copy buffer.
    edit->addSeparator();
    // These are the canvas's own QAction objects, added to the menu and not copied, so shortcut
    // and enabled state exist once. They stay out of m_menuItems, which would let the container
    // set their state as well.
    for (Command command : {Command::Cut, Command::Copy, Command::Paste, Command::Delete})
        edit->addAction(canvas->action(command));
    edit->addSeparator();
    edit->addAction(canvas->action(Command::SelectAll));
    // The canvas enables these by its selection and ticks Sticky Selection while it is on.
    for (Command command :
         {Command::ToggleSelection, Command::InvertSelection, Command::ToggleStickySelection})
        edit->addAction(canvas->action(command));
    edit->addSeparator();
    auto *preferences = edit->addAction(tr("Preferences…"));
    preferences->setObjectName(QStringLiteral("preferencesMenuItem"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(preferences, &QAction::triggered, this, &MainWindowController::preferencesRequested);

    auto *view = menuBar()->addMenu(tr("&View"));
    const QStringList panes = {tr("Show Inspector"), tr("Show Output"), tr("Show Documentation")};
    for (int tag = 0; tag < panes.size(); ++tag) {
        // Qt's digit keys are consecutive, so Key_1 + tag gives Ctrl+Alt+1, 2 and 3; tag 1,
        // Output, gets Ctrl+Alt+2.
        auto *item = addValidated(view, QStringLiteral("togglePaneMenuItem%1").arg(tag), panes[tag],
                                  QKeySequence(Qt::ALT | Qt::CTRL | (Qt::Key_1 + tag)));
        connect(item, &QAction::triggered, this, [this, tag] {
            const TabPane pane = tag == 0   ? TabPane::Inspector
                                 : tag == 1 ? TabPane::Output
                                            : TabPane::Documentation;
            m_container->tabContainer()->switchTo(pane, false);
            m_touchBar.setSelectedPaneSegment(tag);
        });
    }
    view->addSeparator();
    auto *toggleCanvas =
        addValidated(view, QStringLiteral("toggleMainPaneMenuItem"), tr("Show or Hide Canvas"));
    connect(toggleCanvas, &QAction::triggered, this, [this] { m_container->togglePane(0); });
    auto *toggleTabs =
        addValidated(view, QStringLiteral("togglePaneMenuItemTabs"), tr("Show or Hide Tab Pane"));
    connect(toggleTabs, &QAction::triggered, this, [this] { m_container->togglePane(1); });
    auto *toggleEditor = addValidated(view, QStringLiteral("toggleEditorPaneMenuItem"),
                                      tr("Expand or Collapse Editor"));
    connect(toggleEditor, &QAction::triggered, this, [this] {
        // The item is validated when its menu opens; the tab pane may have switched since.
        if (m_container->editorPane()->isAvailableFromMenu())
            m_container->editorPane()->toggle();
    });

    auto *project = menuBar()->addMenu(tr("&Project"));
    auto *run = addValidated(project, QStringLiteral("projectRunMenuItem"), tr("Run"),
                             QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(run, &QAction::triggered, m_container, &ContainerController::runProject);
    auto *runSelection =
        addValidated(project, QStringLiteral("runSelectionMenuItem"), tr("Run Selection"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(runSelection, &QAction::triggered, canvas,
            [canvas] { canvas->action(MainController::Command::RunSelection)->trigger(); });
    auto *stop = addValidated(project, QStringLiteral("projectStopMenuItem"), tr("Stop"),
                              QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(stop, &QAction::triggered, m_container, &ContainerController::cancelRun);
    project->addSeparator();
    connect(addValidated(project, QStringLiteral("openNodePickerMenuItem"), tr("Add Node…")),
            &QAction::triggered, this, &MainWindowController::toggleNodePicker);
    project->addAction(canvas->action(MainController::Command::CreateSnippet));
    connect(
        addValidated(project, QStringLiteral("projectSettingsMenuItem"), tr("Project Settings…")),
        &QAction::triggered, this, &MainWindowController::openProjectSettings);
    connect(addValidated(project, QStringLiteral("configurationsMenuItem"), tr("Configurations…")),
            &QAction::triggered, this, &MainWindowController::openEnvironmentVariables);
    connect(addValidated(project, QStringLiteral("cookiesMenuItem"), tr("Cookies…")),
            &QAction::triggered, this, &MainWindowController::openCookieEditor);

    auto *help = menuBar()->addMenu(tr("&Help"));
    auto *helpItem = addValidated(help, QStringLiteral("helpMenuItem"), tr("Ulvo Help"));
    // helpItem carries no data, which reads as 0 and opens the help with an empty path; contact
    // carries the tag showHelp() looks for.
    connect(helpItem, &QAction::triggered, this, [this, helpItem] { showHelp(helpItem); });
    auto *contact = help->addAction(tr("Contact"));
    contact->setObjectName(QStringLiteral("contactMenuItem"));
    contact->setData(kContactTag);
    connect(contact, &QAction::triggered, this, [this, contact] { showHelp(contact); });
    help->addSeparator();
    for (const HelpWebPage &page : HelpWebPage::all()) {
        auto *item = help->addAction(page.title);
        item->setObjectName(page.menuItem);
        connect(item, &QAction::triggered, this, [this, page] { page.open(this); });
    }
    help->addSeparator();
    connect(addValidated(help, QStringLiteral("checkForUpdatesMenuItem"), tr("Check for Updates…")),
            &QAction::triggered, this,
            [this] { UpdateCheckController::shared().requestVersionInfo(this, false); });
    help->addSeparator();
    auto *about = help->addAction(tr("About Ulvo"));
    about->setObjectName(QStringLiteral("aboutMenuItem"));
    connect(about, &QAction::triggered, this, [] { UlvoAboutController::showWindow(); });

    // Both run as the Edit menu opens: the canvas updates its own actions, the window the items in
    // m_menuItems. Asking at that moment catches state that changed without one of the signals
    // connected in the constructor.
    connect(edit, &QMenu::aboutToShow, canvas, &MainController::validateActions);
    for (QMenu *menu : {edit, view, project, help})
        connect(menu, &QMenu::aboutToShow, this, &MainWindowController::validateActions);
}

NodePickerWindowController *MainWindowController::nodePicker() const
{
    return m_nodePicker;
}

// One panel at most per window: while m_nodePicker points to one, a call closes it and creates
// nothing. Otherwise the panel is connected to the snippets before it is shown, and the validation
// at the end disables Add Node… in the menu, while the toolbar button stays enabled for closing.
void MainWindowController::toggleNodePicker()
{
    if (m_nodePicker) {
        m_nodePicker->close();
        return;
    }
    // Picks from this panel go to this window's canvas, whichever document is active.
    m_nodePicker = new NodePickerWindowController(m_project->transientId(), this);
    connectSnippets(m_nodePicker->picker());
    // Add Node… is offered again once the panel is gone, however it closed: queued, since a
    // widget announces its destruction while its pointers still hold it.
    connect(m_nodePicker, &QObject::destroyed, this, &MainWindowController::validateActions,
            Qt::QueuedConnection);
    // The panel belongs to this window: it closes as soon as any other window (another
    // document, a help, cookies or preferences window) becomes the active one. This window, the
    // panel itself and the sheets of either keep it open. No active window at all (another
    // application in front, or focus on its way between two windows) changes nothing.
    NodePickerWindowController *panel = m_nodePicker;
    connect(qApp, &QGuiApplication::focusWindowChanged, panel, [this, panel] {
        QWidget *active = QApplication::activeWindow();
        if (active && documentWindowOf(active) != this)
            panel->close();
    });
    m_nodePicker->show();
    validateActions();
}

// Goes from a window to the window of its parent until a document window turns up. For a snippet
// editor over the picker the steps are editor, picker, document window; a window without a parent,
// such as the cookie editor, ends the loop with null.
MainWindowController *MainWindowController::documentWindowOf(QWidget *window)
{
    for (QWidget *shown = window; shown;
         shown = shown->parentWidget() ? shown->parentWidget()->window() : nullptr) {
        if (auto *document = qobject_cast<MainWindowController *>(shown))
            return document;
    }
    return nullptr;
}

namespace {

QList<PickerSnippet> pickerSnippets(SnippetStore &store)
{
    QList<PickerSnippet> snippets;
    for (const SnippetInfo &info : store.list())
        snippets.append({info.title, info.doc, info.keywords, info.path});
    return snippets;
}

} // namespace

void MainWindowController::connectSnippets(NodePickerCollectionController *picker)
{
    // The callbacks are kept by the picker and run later, so they hold guarded pointers and do
    // nothing, or give an empty list, once the container is gone.
    const QPointer<ContainerController> container = m_container;
    picker->setSnippetsFolder(m_container->snippetsFolder());
    picker->setSnippetProvider([container] {
        return container ? pickerSnippets(container->snippetStore()) : QList<PickerSnippet>();
    });
    const QPointer<NodePickerCollectionController> shown = picker;
    picker->setSnippetEditor([this, container, shown](const PickerSnippet &snippet) {
        if (!container)
            return;
        QString error;
        // A sheet of the picker, which stays above the document window.
        QWidget *sheetParent = shown ? shown->window() : static_cast<QWidget *>(this);
        auto *editor = SnippetEditController::forFile(snippet.path, container->snippetsFolder(),
                                                      sheetParent, &error);
        if (!editor) {
            showAlert(tr("The snippet could not be opened"), error);
            return;
        }
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->setWindowModality(Qt::WindowModal);
        connect(editor, &SnippetEditController::saved, this,
                [container, shown](const QString &path) {
                    if (!container || !shown)
                        return;
                    // saved reports just a path, while the picker's entry has title, doc and
                    // keywords, so it is looked up in a fresh list. A path the list lacks updates
                    // nothing.
                    for (const PickerSnippet &saved : pickerSnippets(container->snippetStore())) {
                        if (saved.path == path)
                            shown->updateSnippetItem(saved);
                    }
                });
        editor->open();
    });
}

// Shows text as both window title and message, with detail below. open() returns at once, so the
// alert is on the heap and deletes itself when closed.
void MainWindowController::showAlert(const QString &text, const QString &detail)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, text, text, QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(detail);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void MainWindowController::validateActions()
{
    // openNodePickerMenuItem is in m_menuItems too, so the container's answer is set first and
    // then replaced by the test on m_nodePicker below; the other order would lose that test.
    for (QAction *item : std::as_const(m_menuItems))
        item->setEnabled(m_container->validateMenuItem(*item));
    // Add Node… opens the picker; the toolbar's Add Node also closes it.
    // isNull(): the panel is never read as a picker, which it no longer is as it is destroyed.
    action(QStringLiteral("openNodePickerMenuItem"))->setEnabled(m_nodePicker.isNull());
    for (QAction *item : std::as_const(m_toolbarItems))
        item->setEnabled(m_container->validateToolbarItem(item->data().toInt()));
    // The toolbar asks panel() and not isAvailableFromMenu(), so the segment works also while
    // another tab is in front.
    m_editorSegment->setEnabled(m_container->editorPane()->panel() != nullptr);
}

// Rebuilds the whole list: the configurations in project order, a separator, then Manage. With two
// configurations, the second selected, the rows are 0 and 1, separator 2, Manage 3, and the
// current index is 1. With none selected the index stays -1 and the box shows no choice.
// configurationSelected() relies on this layout.
void MainWindowController::reloadConfigurationSelector()
{
    if (!m_project)
        return;
    m_reloadingConfigurations = true;
    m_configSelector->clear();
    int selected = -1;
    const auto configurations = m_project->configurations();
    for (int i = 0; i < configurations.size(); ++i) {
        const auto &configuration = configurations[i];
        const auto name = configuration->name();
        m_configSelector->addItem(name && !name->isEmpty() ? *name : configuration->id());
        if (configuration->selected())
            selected = i;
    }
    m_configSelector->insertSeparator(m_configSelector->count());
    m_configSelector->addItem(tr("Manage"));
    m_configSelector->setCurrentIndex(selected);
    m_reloadingConfigurations = false;
    m_container->tabContainer()->refreshCompletionSources();
}

void MainWindowController::configurationSelected(int index)
{
    if (m_reloadingConfigurations || !m_project)
        return;
    const auto configurations = m_project->configurations();
    // Manage is the last row. With two configurations it is row 3 of a count of 4; row 2, the
    // separator, is caught by the size test further down.
    if (index == m_configSelector->count() - 1) {
        // "Manage" chooses nothing: the selector keeps showing the selected configuration.
        reloadConfigurationSelector();
        openEnvironmentVariables();
        return;
    }
    if (index >= configurations.size())
        return;
    // Each configuration is set, not just the chosen one, which clears the former selection and
    // leaves exactly one selected.
    for (int i = 0; i < configurations.size(); ++i)
        configurations[i]->setSelected(i == index);
    m_container->tabContainer()->refreshCompletionSources();
    emit documentEdited();
}

// Project Settings does nothing until this has been called with a document that has content; the
// configurations sheet works from m_project alone.
void MainWindowController::setDocument(UlvoDocument *document)
{
    m_document = document;
}

void MainWindowController::openProjectSettings()
{
    if (!m_document || !m_document->content())
        return;
    auto *sheet = new ProjectSettingsSplitController(m_document, this);
    connect(sheet, &ProjectSettingsSplitController::documentEdited, this,
            &MainWindowController::documentEdited);
    sheet->open();
}

void MainWindowController::openEnvironmentVariables()
{
    if (!m_project)
        return;
    auto *sheet = new ProjectConfigController(m_project, this);
    connect(sheet, &ProjectConfigController::documentEdited, this,
            &MainWindowController::documentEdited);
    sheet->open();
}

void MainWindowController::openCookieEditor()
{
    // A window of its own, not of this document: the cookie file is the application's, and the
    // window stays until the user closes it. Each call opens another.
    auto *editor = new CookieJarEditController(cookieFilePath());
    editor->presentedInWindow = true;
    editor->setWindowTitle(tr("Ulvo Cookies"));
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->restoreGeometry(QSettings().value(kCookiesFrameAutosaveName).toByteArray());
    // finished comes however the dialog is closed, and the frame is read while the editor still
    // exists: WA_DeleteOnClose deletes it later, from the event loop.
    connect(editor, &QDialog::finished, editor,
            [editor] { QSettings().setValue(kCookiesFrameAutosaveName, editor->saveGeometry()); });
    editor->show();
}

// Creates the label at the first problem and reuses it, so a second message replaces the first.
// The stretch of 1 lets it take the free width of the bar.
void MainWindowController::showDocumentProblem(const QString &text)
{
    if (!m_documentProblem) {
        m_documentProblem = new QLabel;
        m_documentProblem->setObjectName(QStringLiteral("documentProblem"));
        m_documentProblem->setWordWrap(true);
        m_documentProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addWidget(m_documentProblem, 1);
    }
    m_documentProblem->setText(text);
    statusBar()->show();
}

// The label is kept, empty, for the next problem. Returning early without one avoids statusBar(),
// which would create a bar just to hide it.
void MainWindowController::clearDocumentProblem()
{
    if (!m_documentProblem)
        return;
    m_documentProblem->clear();
    statusBar()->hide();
}

QString MainWindowController::documentProblem() const
{
    // isHidden() and not isVisible(): the latter is false also while the window itself is not
    // shown, and a problem set before that would go unreported.
    return m_documentProblem && !statusBar()->isHidden() ? m_documentProblem->text() : QString();
}

void MainWindowController::showHelp(const QAction *sender)
{
    HelpWindowController::showWindow(sender && sender->data().toInt() == kContactTag
                                         ? QStringLiteral("/index/contact")
                                         : QString());
}

void MainWindowController::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events come more than once, after a hide or when a minimised window returns, and each
    // of the two flags lets its part run a single time. A spontaneous event comes from the window
    // system, so it does not pull the window forward.
    if (!m_placed) {
        m_placed = true;
        placeOnScreen();
    }
    // A project opened from the file manager, a link or a later start of the program comes to
    // the front, not behind the window that was active.
    if (!m_broughtForward && !event->spontaneous()) {
        m_broughtForward = true;
        raise();
        activateWindow();
    }
}

void MainWindowController::placeOnScreen()
{
    QWindow *window = windowHandle();
    if (!window)
        return;
    // A kept frame is restored as it was kept, title bar included. The first window opens in the
    // middle of its screen, no larger than the screen with the frame it will get, which an X11
    // window manager adds only once the window is shown.
    if (!m_frameRestored) {
        // The margins are added before centring and removed after, so that the framed window is
        // centred. With a title bar of 30 pixels and no other border, 1100 × 720 is centred as
        // 1100 × 750, and the content keeps the lower 720.
        const QMargins margins = ScreenFit::frameMargins(window);
        setGeometry(ScreenFit::centredOn(geometry().marginsAdded(margins), screen())
                        .marginsRemoved(margins));
    }
    ScreenFit::fitWhenFramed(window);
}

// The guard decides first: when it refuses, the event is ignored, the window stays and no frame is
// stored. Without a guard the window closes. All document windows share one key, so the frame of
// the last one closed is what the next window gets.
void MainWindowController::closeEvent(QCloseEvent *event)
{
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    QSettings().setValue(kFrameAutosaveName, saveGeometry());
    QMainWindow::closeEvent(event);
}

} // namespace ulvo
