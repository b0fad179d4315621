#include "app/SettingsContainerController.h"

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

} // namespace ulvo
