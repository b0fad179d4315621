#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace ulvo {

class CanvasHost;
class NodeView;
class Selectable;

// The panel the inspector shows when no single node is selected: the project's settings sheets
// ("Project Settings", "Environment Variables", opened by the host) and the "enable" and
// "disable" buttons that act on the selected nodes.
//
// The inspector makes it and hands it each new canvas selection; its sheet buttons are disabled
// while the host offers no such window. Main thread only.
class CanvasSettingsController : public QWidget
{
    Q_OBJECT

public:
    explicit CanvasSettingsController(CanvasHost &host, QWidget *parent = nullptr);

    // Keeps the selection's node views; the two selection buttons are enabled exactly when
    // there is one.
    void updateSelectionButtons(const QList<Selectable *> &selection);
    // Sets every kept node's "node.enabled" to the flag and, when one changed, tells the host
    // the document was edited. Unlike the canvas's Enable/Disable command, every node gets the
    // same value and no notification is posted.
    void setSelectionEnabled(bool enabled);

    QPushButton *enableButton() const { return m_enableButton; }
    QPushButton *disableButton() const { return m_disableButton; }
    QPushButton *projectSettingsButton() const { return m_projectSettingsButton; }
    QPushButton *environmentVariablesButton() const { return m_environmentVariablesButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The sheet buttons are enabled while the host offers their windows.
    void updateSheetButtons();
    // The sheet buttons' look in the desktop's current appearance; again whenever it changes.
    void styleSheetButtons();

    CanvasHost &m_host;
    // Node views can go while the panel shows; those are skipped.
    QList<QPointer<NodeView>> m_nodeViews;
    QPushButton *m_enableButton;
    QPushButton *m_disableButton;
    QPushButton *m_projectSettingsButton;
    QPushButton *m_environmentVariablesButton;
};

} // namespace ulvo
