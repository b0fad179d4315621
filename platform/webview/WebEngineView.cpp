#include "platform/webview/WebEngineView.h"

#include "platform/webview/WebEngine.h"

#include <QVBoxLayout>
#include <QWindow>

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
    // Detached before the container's own window goes: destroying a parent X window destroys its
    // children, and the engine's toolkit would then find its window destroyed under it.
    if (m_window && m_engine)
        m_window->setParent(nullptr);
    release();
}

void WebEngineView::release()
{
    delete m_window.data();
}

} // namespace ulvo::webview
