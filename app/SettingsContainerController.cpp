/*
 * Swaps the single panel held in a layout without margins and signals the swap. showCanvasSettings
 * goes through show only when the hosted panel is of another kind, and passes on the selection
 * either way.
 */
#include "app/SettingsContainerController.h"

#include "canvas/CanvasSettingsController.h"

#include <QVBoxLayout>

namespace ulvo {

SettingsContainerController::SettingsContainerController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsContainerController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SettingsContainerController::show(QWidget *panel)
{
    if (panel == m_currentController)
        return;
    if (m_currentController) {
        layout()->removeWidget(m_currentController);
        // Deletion waits for the event loop, as the call may come from the panel's own code;
        // hiding it covers the time until then.
        m_currentController->deleteLater();
        m_currentController->hide();
    }
    m_currentController = panel;
    if (panel) {
        panel->setParent(this);
        layout()->addWidget(panel);
        panel->show();
    }
    emit currentControllerChanged();
}

void SettingsContainerController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit appeared();
}

void SettingsContainerController::showCanvasSettings(CanvasHost &host,
                                                     const QList<Selectable *> &selection)
{
    // The cast gives null both for another kind of panel and for none.
    auto *panel = qobject_cast<CanvasSettingsController *>(m_currentController.data());
    if (!panel) {
        panel = new CanvasSettingsController(host);
        show(panel);
    }
    panel->updateSelectionButtons(selection);
}

} // namespace ulvo
