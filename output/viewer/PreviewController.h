#pragma once

#include "output/viewer/PreviewPage.h"
#include "records/Payload.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QStackedLayout;

namespace ulvo {

class EditorTheme;
class TruncatingLabel;

namespace webview {
class WebEngine;
}

// The overlay's root: an opaque sheet in its palette's window colour (the editor theme's
// background, see PreviewController::applyTheme) that takes every click and wheel turn, so
// nothing reaches the output beneath it.
class PreviewBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewBackgroundView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// A rendered preview of one payload, laid over the output: a title bar ("Previewing: …", "Load
// remote content", "Exit Preview") above a web view. The owner creates it over its view, calls
// load() once and removes it from the close handler:
//
//     auto *preview = new PreviewController(previewable, outputPane);
//     preview->setCloseHandler([=] { /* fade preview->view() out, then delete it */ });
//     preview->load();
//
// The page is held to a strict policy: no script runs (the engine's JavaScript is off), nothing
// is fetched but data: images and inline styles until the user asks for remote content (the
// policy comes with the page as its response header, and the engine opens no connection ahead
// of a load), the page has no web address, and a clicked link never navigates the view; it goes
// through the application's link policy instead. Where no web view can be shown (no display) or the
// content cannot be (too large, unreadable, a kind a page cannot show) the reason stands in its
// place.
//
// The controller belongs to its view and goes with it. Main thread only.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    PreviewController(Previewable previewable, QWidget *parent);
    ~PreviewController() override;

    PreviewBackgroundView *view() const { return m_view; }
    const Previewable &previewable() const { return m_previewable; }
    TruncatingLabel *infoLabel() const { return m_infoLabel; }
    QPushButton *exitButton() const { return m_exitButton; }
    QPushButton *remoteContentButton() const { return m_remoteContentButton; }
    // The engine behind the web view; none when web views cannot be shown here.
    webview::WebEngine *engine() const { return m_engine.get(); }
    // The web view; none without an engine.
    QWidget *browser() const { return m_browser; }
    // The line shown instead of the page, when it is not shown.
    QLabel *messageLabel() const { return m_message; }
    RemoteContent remoteContent() const { return m_remote; }

    // Run when the user exits the preview; without one "Exit Preview" does nothing.
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // Reads the content and shows it, with remote content blocked.
    void load();
    // Shows the same content again, now with remote images and style sheets fetched.
    void loadRemoteContent();
    // What "Exit Preview" does.
    void closePreview();

    // The overlay lies in the output, so its bar takes the colours of the output's theme's
    // appearance, not the desktop's; the output calls this again when its theme changes.
    void applyTheme(const EditorTheme &theme);

    // Fades the overlay in or out over `milliseconds` (0: at once); `done` runs at the end. The
    // web view is a native window that an opacity effect cannot reach, so it stays hidden while
    // the rest fades.
    void fade(bool in, int milliseconds, std::function<void()> done = {});

private:
    void show(RemoteContent remote);
    void showMessage(const QString &message);
    void followLink(const QUrl &url);

    Previewable m_previewable;
    PreviewBackgroundView *m_view;
    TruncatingLabel *m_infoLabel;
    QPushButton *m_remoteContentButton;
    QPushButton *m_exitButton;
    QWidget *m_separator;
    QStackedLayout *m_content;
    QLabel *m_message;
    std::unique_ptr<webview::WebEngine> m_engine;
    QPointer<QWidget> m_browser;
    QPointer<QPropertyAnimation> m_fade;
    RemoteContent m_remote = RemoteContent::blocked;
    bool m_pageShown = false;
    std::function<void()> m_closeHandler;
};

} // namespace ulvo
