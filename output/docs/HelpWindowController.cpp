#include "output/docs/HelpWindowController.h"

#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "platform/theme/NamedColors.h"

#include <QPointer>
#include <QVBoxLayout>

namespace ulvo {

namespace {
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
    resize(860, 720);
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
