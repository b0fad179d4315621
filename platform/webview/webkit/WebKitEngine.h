#pragma once

#include "platform/webview/WebEngine.h"

#include <memory>

namespace ulvo::webview {

// The WebEngine of WebKitGTK, in this process: GTK runs on Qt's GLib main loop, and the page shows
// in a GTK window that WebEngineView embeds. It lives in the web engine module, made through the
// module's factory once createWebEngine has checked Qt's side (the xcb platform, GLib's event
// loop, the main thread). Main thread only.
class WebKitEngine final : public WebEngine
{
    Q_OBJECT

public:
    // Nothing, with the reason in `error`, when GTK cannot start.
    static std::unique_ptr<WebKitEngine> create(const WebEngineOptions &options, QString *error,
                                                QObject *parent = nullptr);
    ~WebKitEngine() override;

    void setUserAgent(const QString &userAgent) override;
    void addCookies(const QList<WebCookie> &cookies, std::function<void()> done) override;
    void listCookies() override;
    void load(const QUrl &url, const WebHeaders &headers) override;
    void loadBytes(const QByteArray &bytes, const QString &mimeType, const QString &charset,
                   const QUrl &baseUrl) override;
    void loadDocument(const QByteArray &bytes, const QString &mimeType, const QString &charset,
                      const QString &contentSecurityPolicy) override;
    void stop() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    QUrl url() const override;
    quintptr nativeWindow() const override;

    // The engine's GTK callbacks; they live in the .cpp, with the GTK types.
    struct Native;

private:
    WebKitEngine(const WebEngineOptions &options, QObject *parent);

    std::unique_ptr<Native> m_native;
};

} // namespace ulvo::webview
