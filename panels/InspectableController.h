#pragma once

#include "records/AutoCompleteEntry.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace ulvo {

class Inspectable;
class Node;
class Project;

// A panel of the Inspect pane: the widget that shows one inspected thing (a node, for node
// panels) of one project. The host makes a new panel for every selection, shows it, then calls
// inspect(); it replaces the panel rather than reusing it.
//
// Panels hold what they show weakly and write every edit straight into the model. They report
// to their host through two signals, so the host decides what an edit means (the document marks
// itself changed) and where documentation is shown; a panel never reaches for a window or a
// document itself.
class InspectableController : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~InspectableController() override;

    // Shows `object` of `project`. An object the panel does not show leaves it untouched.
    virtual void inspect(const std::shared_ptr<Inspectable> &object,
                         const std::shared_ptr<Project> &project) = 0;

    // Writes edits the panel keeps back (editors that are not written through on every change)
    // into the model. The host calls it before the document is saved and before it replaces
    // the panel; a panel also commits when it is hidden.
    virtual void commitEdits() {}

    // Whether the panel has an editor pane that can take the whole panel (its options pane folds
    // away). The window's editor-pane command is offered only for such panels.
    virtual bool hasEditorPane() const { return false; }
    // Gives the editor pane the whole panel, or shares it with the options again: the window's
    // command and the editor's own expand button.
    virtual void expandOrCollapseEditorPane() {}

    // What the editors and variable fields of a node's panel complete: the first selected
    // configuration's variables ("env."), then the template variables of the nodes linked to its
    // Aux input.
    static QList<std::shared_ptr<AutoCompleteDataSource>>
    nodeCompletionSources(const Node &node, const Project &project);
    // The host sets the sources after inspect(); every editor and variable field of the panel
    // gets them, also those the panel builds later (fields ask when editing begins).
    void setCompletionSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources);
    const QList<std::shared_ptr<AutoCompleteDataSource>> &completionSources() const
    {
        return m_completionSources;
    }

protected:
    // Hands the sources to the editors, fields and collection tables under the panel. A panel whose
    // editors complete from more than the node's variables adds its own sources after this.
    virtual void applyCompletionSources();

    void hideEvent(QHideEvent *event) override
    {
        commitEdits();
        QWidget::hideEvent(event);
    }
    void showEvent(QShowEvent *event) override;

signals:
    // The panel changed the document's content: the host marks the document edited.
    void documentEdited();
    // The panel asks for a documentation page ("/index/nodes/request").
    void documentationRequested(const QString &path);

private:
    QList<std::shared_ptr<AutoCompleteDataSource>> m_completionSources;
};

} // namespace ulvo
