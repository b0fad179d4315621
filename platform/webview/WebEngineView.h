#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ulvo::webview {

class WebEngine;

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

private:
    void release();

    QPointer<WebEngine> m_engine;
    QPointer<QWindow> m_window;
};

} // namespace ulvo::webview
