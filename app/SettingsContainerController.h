#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace ulvo {

class CanvasHost;
class Selectable;

// The Inspector pane: hosts one panel at a time (the canvas settings when no single node is
// selected, else the selected node's panel) pinned to its edges. A replaced panel is deleted.
// Main thread only.
class SettingsContainerController : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsContainerController(QWidget *parent = nullptr);

    // Hosts `panel`; showing the hosted panel again changes nothing.
    void show(QWidget *panel);
    // The canvas panel for a selection that is not one node: the hosted canvas panel is handed
    // the selection, else a new one is hosted with it.
    void showCanvasSettings(CanvasHost &host, const QList<Selectable *> &selection);
    QWidget *currentController() const { return m_currentController; }

signals:
    // Another panel is hosted (also none): what the window offers for the panel may change.
    void currentControllerChanged();
    // The Inspector pane came forward (the window's pane selector follows it).
    void appeared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_currentController;
};

} // namespace ulvo
