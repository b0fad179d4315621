#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace ulvo {

class Inspectable;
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

protected:
    void hideEvent(QHideEvent *event) override
    {
        commitEdits();
        QWidget::hideEvent(event);
    }

signals:
    // The panel changed the document's content: the host marks the document edited.
    void documentEdited();
    // The panel asks for a documentation page ("/index/nodes/request").
    void documentationRequested(const QString &path);
};

} // namespace ulvo
