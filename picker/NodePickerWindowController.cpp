#include "picker/NodePickerWindowController.h"

#include "picker/NodePickerCollectionController.h"

#include <QSettings>
#include <QVBoxLayout>

namespace ulvo {

const QString NodePickerWindowController::frameSettingsKey = QStringLiteral("QvuiNodePickerWindow");

NodePickerWindowController::NodePickerWindowController(const QString &targetDocument,
                                                       QWidget *documentWindow)
    : QWidget(documentWindow, Qt::Tool),
      m_picker(new NodePickerCollectionController(targetDocument, this))
{
    setObjectName(QStringLiteral("nodeSelectorWindow"));
    setWindowTitle(tr("Add Node"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_picker);
    // Typing starts filtering as soon as the panel opens.
    setFocusProxy(m_picker);
    resize(720, 520);
    const QByteArray frame = QSettings().value(frameSettingsKey).toByteArray();
    if (!frame.isEmpty())
        restoreGeometry(frame);
}

NodePickerWindowController::~NodePickerWindowController() = default;

void NodePickerWindowController::hideEvent(QHideEvent *event)
{
    QSettings().setValue(frameSettingsKey, saveGeometry());
    QWidget::hideEvent(event);
}

} // namespace ulvo
