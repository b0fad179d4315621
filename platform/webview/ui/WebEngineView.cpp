#include "platform/webview/ui/WebEngineView.h"

#include "platform/webview/WebEngine.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace ulvo::webview {

WebEngineView::WebEngineView(WebEngine *engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const WId id = engine ? static_cast<WId>(engine->nativeWindow()) : 0;
    if (id == 0)
        return;
    m_window = QWindow::fromWinId(id);
    if (!m_window)
        return;
    QWidget *container = QWidget::createWindowContainer(m_window, this);
    container->setObjectName(QStringLiteral("webEngineContainer"));
    container->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(container);
    // The engine's window is gone with the engine; the container must not reach it afterwards.
    connect(engine, &QObject::destroyed, this, [this] { release(); });
}

WebEngineView::~WebEngineView()
{
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
    detach();
    release();
}

// The engine's window goes back to the root, hidden, before an X window above it goes:
// destroying a parent X window destroys its children, and the engine's toolkit would then find
// its window destroyed under it. A visible top-level widget destroys its X window before its
// children, so the view watches its top-level window for that.
void WebEngineView::detach()
{
    if (m_window && m_engine)
        detachToRoot(static_cast<quint32>(m_engine->nativeWindow()));
}

void WebEngineView::showEvent(QShowEvent *event)
{
    QWindow *topLevel = window()->windowHandle();
    if (topLevel != m_topLevel) {
        if (m_topLevel)
            m_topLevel->removeEventFilter(this);
        m_topLevel = topLevel;
        if (m_topLevel)
            m_topLevel->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

bool WebEngineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topLevel && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        detach();
    return QWidget::eventFilter(watched, event);
}

void WebEngineView::detachToRoot(quint32 window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || window == 0)
        return;
    xcb_generic_error_t *error = nullptr;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
    std::free(error);
    if (!tree)
        return;
    const xcb_window_t root = tree->root;
    std::free(tree);
    xcb_unmap_window(connection, window);
    xcb_reparent_window(connection, window, root, 0, 0);
    xcb_flush(connection);
}

void WebEngineView::release()
{
    delete m_window.data();
}

} // namespace ulvo::webview
