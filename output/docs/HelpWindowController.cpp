#include "output/docs/HelpWindowController.h"

#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/ScreenFit.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace ulvo {

namespace {
// Where a help window opens: the frame the last one had.
const QString kFrameAutosaveName = QStringLiteral("ulvo-help");
// Below this the viewer's breadcrumbs and pages no longer fit.
constexpr QSize kMinimumSize(600, 500);
// How far a window opening over another at the kept frame moves, so both can be told apart.
constexpr QPoint kCascadeOffset(24, 24);

QPointer<HelpWindowController> &lastOpened()
{
    static QPointer<HelpWindowController> window;
    return window;
}

QList<HelpWindowController *> openWindows(const HelpWindowController *except)
{
    QList<HelpWindowController *> open;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *help = qobject_cast<HelpWindowController *>(window);
        if (help && help != except && help->isVisible())
            open.append(help);
    }
    return open;
}
} // namespace

HelpWindowController::HelpWindowController(QWidget *parent)
    : QWidget(parent, Qt::Window), m_docController(new DocumentableDocController(this))
{
    setObjectName(QStringLiteral("helpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Ulvo Help"));
    QPalette background = palette();
    background.setColor(QPalette::Window, NamedColors::color(QStringLiteral("docBackgroundColor")));
    setPalette(background);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_docController);
    setMinimumSize(kMinimumSize);
    resize(860, 720);
    const QByteArray frame = QSettings().value(kFrameAutosaveName).toByteArray();
    m_frameRestored = !frame.isEmpty() && restoreGeometry(frame);
}

HelpWindowController::~HelpWindowController()
{
    // Still shown as the application ends: its frame is kept then too.
    if (isVisible())
        saveFrame();
}

void HelpWindowController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        placeOnScreen();
    }
}

void HelpWindowController::placeOnScreen()
{
    QWindow *window = windowHandle();
    if (!window)
        return;
    // The window system's frame counts: all of it must be on the screen. A kept frame is fitted
    // with the frame reported now, as it was kept; a new window makes room for the frame it will
    // get, which an X11 window manager adds only once the window is shown.
    const QMargins margins =
        m_frameRestored ? window->frameMargins() : ScreenFit::frameMargins(window);
    QRect frame = geometry().marginsAdded(margins);
    // The kept frame may lie on a screen that is gone, or be larger than this one.
    const QScreen *shownOn = m_frameRestored ? ScreenFit::screenFor(frame, screen()) : screen();
    if (!shownOn)
        return;
    const QRect available = shownOn->availableGeometry();
    frame = m_frameRestored ? ScreenFit::fittedFrame(frame, available)
                            : ScreenFit::centredOn(frame, shownOn);
    // Windows opened one after another at the same place would hide each other.
    const QList<HelpWindowController *> others = openWindows(this);
    const auto covered = [&others, &margins](const QRect &at) {
        return std::any_of(others.cbegin(), others.cend(), [&](HelpWindowController *other) {
            return other->geometry().marginsAdded(margins).topLeft() == at.topLeft();
        });
    };
    for (qsizetype step = 0; step < others.size() && covered(frame); ++step) {
        QRect next = ScreenFit::fittedFrame(frame.translated(kCascadeOffset), available);
        // Stopped by the screen's edge, the cascade starts again from its top left corner.
        if (next.topLeft() == frame.topLeft())
            next.moveTopLeft(available.topLeft());
        frame = next;
    }
    setGeometry(frame.marginsRemoved(margins));
    // The frame it gets may be taller than was thought, or kept with none: its title bar must
    // not end up past the top of the screen.
    ScreenFit::fitWhenFramed(window);
}

void HelpWindowController::hideEvent(QHideEvent *event)
{
    saveFrame();
    QWidget::hideEvent(event);
}

void HelpWindowController::saveFrame()
{
    QSettings().setValue(kFrameAutosaveName, saveGeometry());
}

HelpWindowController *HelpWindowController::current()
{
    return lastOpened().data();
}

HelpWindowController *HelpWindowController::showWindow(const QString &path)
{
    auto *window = new HelpWindowController;
    lastOpened() = window;
    if (!path.isEmpty()) {
        if (const auto page = DocSitemap::shared().page(path))
            window->m_docController->setDocumentable(*page, false);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace ulvo
