#include "output/docs/HelpWindowController.h"

#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "platform/theme/NamedColors.h"

#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

namespace ulvo {

namespace {
// Where the help window reopens: the frame it last had.
const QString kFrameAutosaveName = QStringLiteral("ulvo-help");
// Below this the viewer's breadcrumbs and pages no longer fit.
constexpr QSize kMinimumSize(600, 500);

QPointer<HelpWindowController> &openWindow()
{
    static QPointer<HelpWindowController> window;
    return window;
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
    if (!frame.isEmpty())
        restoreGeometry(frame);
}

HelpWindowController::~HelpWindowController()
{
    // Still shown as the application ends: its frame is kept then too.
    if (isVisible())
        saveFrame();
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
    return openWindow().data();
}

HelpWindowController *HelpWindowController::showWindow(const QString &path)
{
    if (!openWindow())
        openWindow() = new HelpWindowController;
    HelpWindowController *window = openWindow();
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
