#pragma once

#include "platform/webview/WebEngine.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ulvo::webview {

// Shows a WebEngine's page inside a Qt widget tree: the engine's native window is embedded as a
// child window that follows the widget's size. The engine is not owned; destroy the view before
// the engine where you can (the view copes with either order).
class WebEngineView : public QWidget
{
    Q_OBJECT

public:
    explicit WebEngineView(WebEngine *engine, QWidget *parent = nullptr);
    ~WebEngineView() override;

    WebEngine *engine() const { return m_engine; }
    // The embedded window, null when the engine has no native window.
    QWindow *embeddedWindow() const { return m_window; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void detachToRoot(quint32 window);
    void detach();
    void release();

    QPointer<WebEngine> m_engine;
    QPointer<QWindow> m_window;
    // The top-level window whose destruction would take the engine's window with it.
    QPointer<QWindow> m_topLevel;
};

} // namespace ulvo::webview
