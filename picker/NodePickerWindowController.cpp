#include "picker/NodePickerWindowController.h"

#include "picker/NodePickerCollectionController.h"
#include "platform/theme/ScreenFit.h"

#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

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
    setFocusProxy(m_picker);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(720, 520);
    const QByteArray frame = QSettings().value(frameSettingsKey).toByteArray();
    m_frameRestored = !frame.isEmpty() && restoreGeometry(frame);
}

NodePickerWindowController::~NodePickerWindowController() = default;

void NodePickerWindowController::placeOnScreen()
{
    // The window system's frame around the panel counts: all of it must be on the screen. A kept
    // frame is fitted with the frame reported now, as it was kept; a first opening makes room for
    // the frame it will get, which an X11 window manager adds only once the panel is shown.
    QWindow *window = windowHandle();
    const QMargins margins = !window           ? QMargins()
                             : m_frameRestored ? window->frameMargins()
                                               : ScreenFit::frameMargins(window);
    QRect frame = geometry().marginsAdded(margins);
    // A first opening: over the middle of the document window.
    if (!m_frameRestored && parentWidget())
        frame.moveCenter(parentWidget()->window()->frameGeometry().center());
    // The saved frame may lie on a screen that is gone, or be larger than this one.
    const QScreen *fallback = parentWidget() ? parentWidget()->screen() : nullptr;
    setGeometry(ScreenFit::onScreen(frame, fallback).marginsRemoved(margins));
    ScreenFit::fitWhenFramed(window);
}

void NodePickerWindowController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        placeOnScreen();
    }
    // A tool window is not made active by being shown; typing must reach the filter at once.
    activateWindow();
    m_picker->filterTextField()->setFocus(Qt::ActiveWindowFocusReason);
}

void NodePickerWindowController::hideEvent(QHideEvent *event)
{
    QSettings().setValue(frameSettingsKey, saveGeometry());
    QWidget::hideEvent(event);
}

} // namespace ulvo
