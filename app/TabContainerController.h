#pragma once

#include "app/ShellViews.h"
#include "app/TabPane.h"
#include "app/TabSelectControl.h"

#include <QPointer>

#include <memory>

class QFrame;
class QStackedLayout;

namespace ulvo {

class ContainerController;
class DocumentableDocController;
class InspectableController;
class Node;
class Selectable;
class SettingsContainerController;
class TextViewOutputController;

// The right-hand pane of a document window: a row of tabs (Inspect, Output, Doc) over the one
// controller shown now. It owns the inspector host, the output and the documentation, which live
// as long as the pane and keep their state while other panes are shown. Main thread only.
class TabContainerController : public TabContainerBackgroundView, public TabSelectControlDelegate
{
    Q_OBJECT

public:
    explicit TabContainerController(QWidget *parent = nullptr);

    void setContainerController(ContainerController *container);

    // Shows a pane; `expand` also un-collapses the tab pane in the window's split view.
    void switchTo(TabPane pane, bool expand);
    void selectPane(TabPane pane) override;
    TabPane currentPane() const { return m_currentPane; }
    QWidget *currentController() const { return m_currentController; }

    TabSelectControl *tabControl() const { return m_tabControl; }
    TextViewOutputController *outputController() const { return m_outputController; }
    SettingsContainerController *settingsContainerController() const
    {
        return m_settingsContainerController;
    }
    QWidget *docController() const { return m_docController; }
    DocumentableDocController *documentationController() const { return m_documentation; }
    // Brings the Doc pane forward (un-collapsing the tab pane) on the catalogue's page at `path`;
    // a path of no page changes nothing.
    void showDocumentation(const QString &path);

    // Shows the inspector's panel for a canvas selection: the node's panel for one node view
    // whose node lives (unless a rubber band is still being drawn), else the canvas panel,
    // handed the selection.
    void inspect(const QList<Selectable *> &selection, bool isSelecting);
    // Shows `node`'s panel in the inspector (a new one from the panel registry, unless the node
    // is shown already) and brings the Inspector pane forward. Without a node the inspector
    // shows the canvas panel for an empty selection and the pane stays as it is.
    void inspect(const std::shared_ptr<Node> &node);
    // The node panel shown in the inspector, if any.
    InspectableController *currentPanel() const;
    // Writes what the shown panel keeps back into its node: before a run and before a save.
    void commitEdits();
    // Gives the shown node panel its completion sources anew: a link was added, another
    // configuration was picked, or the configurations' variables changed.
    void refreshCompletionSources();

signals:
    // The shown panel changed the document.
    void documentEdited();

private:
    void applyBackground();

    QPointer<ContainerController> m_containerController;
    QPointer<QWidget> m_currentController;
    QWidget *m_container;
    QStackedLayout *m_stack;
    QWidget *m_emptyPage;
    TabSelectControl *m_tabControl;
    QFrame *m_separator;
    TextViewOutputController *m_outputController;
    SettingsContainerController *m_settingsContainerController;
    TabContainerBackgroundView *m_docController;
    DocumentableDocController *m_documentation;
    TabPane m_currentPane = TabPane::Inspector;
    QString m_currentInspectable;
    std::weak_ptr<Node> m_inspectedNode;
};

} // namespace ulvo
