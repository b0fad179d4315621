// GLib before Qt: its headers use Qt's keyword macros as identifiers (QT_NO_KEYWORDS is set too).
#include <webkit2/webkit2.h>

#include "platform/webview/WebEngineModule.h"
#include "platform/webview/webkit/GObjectHandles.h"
#include "platform/webview/webkit/WebKitAuthChallenge.h"
#include "platform/webview/webkit/WebKitEngine.h"
#include "platform/webview/webkit/X11WindowId.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace ulvo::webview {

namespace {

// The isolated world of the page-text script and its message handler: a page's own scripts run
// in the main world, where no handler of that name exists.
#define ULVO_PAGE_TEXT_HANDLER "ulvoPageText"
constexpr char kPageTextWorld[] = "ulvo-page-text";
constexpr char kPageTextHandler[] = ULVO_PAGE_TEXT_HANDLER;
constexpr char kPageTextSignal[] = "script-message-received::" ULVO_PAGE_TEXT_HANDLER;
// A page of a hundred megabytes must not cross whole, once per load: only its beginning does,
// with the length of the whole. The cut never splits a surrogate pair.
constexpr char kPageTextScript[] =
    "(function () {"
    "var html = document.documentElement ? document.documentElement.outerHTML : '';"
    "var length = html.length, limit = %1;"
    "if (length > limit) {"
    "var code = html.charCodeAt(limit - 1);"
    "html = html.substring(0, code >= 0xD800 && code <= 0xDBFF ? limit - 1 : limit);"
    "}"
    "window.webkit.messageHandlers." ULVO_PAGE_TEXT_HANDLER ".postMessage({"
    "url: location.href, html: html, length: length});"
    "})();";
#undef ULVO_PAGE_TEXT_HANDLER

// The scheme of the documents the caller hands over whole (loadDocument). It names no web site,
// so the page's relative references reach nothing, and its answer carries the caller's content
// policy as a header, which the engine applies before it parses a byte.
constexpr char kDocumentScheme[] = "ulvo-document";

// What loadDocument serves. Shared with the scheme handler, which WebKit may call until the
// web context goes, after the engine itself.
struct ServedDocument
{
    // The one path served; a request for any other (an earlier document, a guess) fails.
    QByteArray path;
    QByteArray bytes;
    QByteArray contentType;
    QByteArray contentSecurityPolicy;
    quint64 generation = 0;
};

// Switches that let a page reach the network outside its loads: connections and name lookups
// opened ahead of time, and link prefetches.
constexpr const char *kSpeculativeFeatures[] = {"LinkPreconnect", "LinkDNSPrefetch", "LinkPrefetch",
                                                "LinkPreconnectEarlyHints"};

// GTK starts once per process; the outcome holds for the process's life. The loader has already
// checked what Qt must give it: the xcb platform (GTK must see the same X11 display) and GLib's
// event loop, which GTK shares.
QString startGtk()
{
    static const QString error = [] {
        gdk_set_allowed_backends("x11");
        return gtk_init_check(nullptr, nullptr)
                   ? QString()
                   : QStringLiteral("Web pages need an X11 display: GTK could not start");
    }();
    return error;
}

// The sandbox of the engine's helper processes reaches the session bus through a proxy, for which
// it mounts the folder of the bus's socket. When the address names a folder that is gone (a
// terminal that outlived its desktop session, whose /run/user/<uid> went at logout), the engine
// aborts the whole process instead of failing: such an address is refused here, with the reason.
// Only the first unix entry counts, as the one the engine connects through.
QString sessionBusProblem()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const QByteArray &entry : address.split(';')) {
        if (!entry.startsWith("unix:"))
            continue;
        for (const QByteArray &pair : entry.mid(5).split(',')) {
            if (!pair.startsWith("path="))
                continue;
            const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(pair.mid(5)));
            if (QFileInfo(path).absoluteDir().exists())
                return {};
            return QStringLiteral("Web pages cannot be shown: the session bus address "
                                  "(DBUS_SESSION_BUS_ADDRESS) names %1, in a folder that does "
                                  "not exist, and the web engine's sandbox needs that bus. Start "
                                  "Ulvo from a running desktop session.")
                .arg(path);
        }
        return {};
    }
    return {};
}

bool isDocumentUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String(kDocumentScheme), Qt::CaseInsensitive) == 0;
}

bool isAllowedScheme(const QUrl &url, bool mainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    return !mainFrame && (scheme == QLatin1String("data") || scheme == QLatin1String("blob"));
}

QString refusalReason(const QUrl &url)
{
    return QStringLiteral("Pages may not open %1 addresses")
        .arg(url.scheme().isEmpty() ? QStringLiteral("scheme-less") : url.scheme());
}

QUrl toUrl(const char *uri)
{
    return uri ? QUrl(QString::fromUtf8(uri)) : QUrl();
}

SoupCookie *toSoupCookie(const WebCookie &cookie)
{
    if (cookie.name.isEmpty() || cookie.domain.isEmpty())
        return nullptr;
    SoupCookie *soup =
        soup_cookie_new(cookie.name.toUtf8().constData(), cookie.value.toUtf8().constData(),
                        cookie.domain.toUtf8().constData(),
                        cookie.path.isEmpty() ? "/" : cookie.path.toUtf8().constData(), -1);
    if (!soup)
        return nullptr;
    if (cookie.expires.isValid()) {
        GDateTime *expires = g_date_time_new_from_unix_utc(cookie.expires.toSecsSinceEpoch());
        if (expires) {
            soup_cookie_set_expires(soup, expires);
            g_date_time_unref(expires);
        }
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    return soup;
}

WebCookie toWebCookie(SoupCookie *soup)
{
    WebCookie cookie;
    cookie.name = QString::fromUtf8(soup_cookie_get_name(soup));
    cookie.value = QString::fromUtf8(soup_cookie_get_value(soup));
    cookie.domain = QString::fromUtf8(soup_cookie_get_domain(soup));
    cookie.path = QString::fromUtf8(soup_cookie_get_path(soup));
    if (GDateTime *expires = soup_cookie_get_expires(soup))
        cookie.expires = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(expires), Qt::UTC);
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.httpOnly = soup_cookie_get_http_only(soup);
    return cookie;
}

// What the cookie store's asynchronous answers reach: the engine only while it lives.
struct CookieBatch
{
    QPointer<WebKitEngine> engine;
    int remaining = 0;
    std::function<void()> done;
};

} // namespace

struct WebKitEngine::Native
{
    WebKitEngine *engine = nullptr;
    WebEngineOptions options;

    GObjectPtr<WebKitWebsiteDataManager> dataManager;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> contentManager;
    GObjectPtr<WebKitSettings> settings;
    GObjectPtr<GCancellable> cancellable;
    GtkWindowPtr window;
    // Owned by `window`.
    WebKitWebView *view = nullptr;
    bool pageTextRegistered = false;

    std::vector<std::unique_ptr<WebKitAuthChallenge>> challenges;
    std::shared_ptr<ServedDocument> document = std::make_shared<ServedDocument>();

    // Navigation state of the main frame. A load the caller asked for is let through whatever
    // followLinks says; so are its server redirects.
    bool callerNavigationPending = false;
    // The pending load is of bytes, which WebKit may start without asking for a decision. A
    // load of an address always asks, so its pending mark waits for that decision, whatever a
    // load it replaced still reports.
    bool callerLoadIsBytes = false;
    // The addresses of the caller's documents (loadDocument) not decided yet.
    QList<QUrl> pendingDocuments;
    bool callerLoadProvisional = false;
    bool mainProvisional = false;
    bool mainDocumentLoading = false;
    bool provisionalLoadFailed = false;
    QUrl lastRefused;

    // Declared last, so the handlers go before anything they reach.
    GSignalConnections connections;

    void build();
    void applyProxy();
    void turnOffSpeculativeLoading();
    void refuse(const QUrl &url, const QString &reason)
    {
        lastRefused = url;
        Q_EMIT engine->navigationRefused(url, reason);
    }

    // WebKitGTK's 4.1 API does not say which frame a navigation action targets. A main-frame
    // navigation is the caller's load, a redirect of a main-frame load still in progress, one the
    // user or a page event started (link, form, history, reload, a script run by a user gesture),
    // or one started once the main document has loaded. What remains, a navigation with no
    // gesture while the main document is still loading, is a sub-frame's own load.
    bool isMainFrame(WebKitNavigationAction *action, bool callerLoad) const
    {
        if (callerLoad)
            return true;
        if (webkit_navigation_action_is_redirect(action))
            return mainProvisional;
        if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_OTHER ||
            webkit_navigation_action_is_user_gesture(action))
            return true;
        return !mainDocumentLoading && !mainProvisional;
    }

    void decideNavigation(WebKitNavigationPolicyDecision *decision)
    {
        WebKitNavigationAction *action =
            webkit_navigation_policy_decision_get_navigation_action(decision);
        WebKitURIRequest *request = webkit_navigation_action_get_request(action);
        const QUrl url = toUrl(webkit_uri_request_get_uri(request));
        // The engine's own documents open only as the caller's load, never from a page. Each
        // is known by its address, so two given in a row (the second before the first's
        // decision) are both the caller's.
        const bool ownDocument = isDocumentUrl(url) && pendingDocuments.removeOne(url);
        const bool callerLoad = ownDocument || std::exchange(callerNavigationPending, false);
        const bool redirect = webkit_navigation_action_is_redirect(action);
        const bool mainFrame = isMainFrame(action, callerLoad);

        if (!ownDocument && !isAllowedScheme(url, mainFrame)) {
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            refuse(url, refusalReason(url));
            return;
        }
        if (mainFrame && !options.followLinks && !callerLoad &&
            !(redirect && callerLoadProvisional)) {
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            // Only a click of the user's: a page's script clicking its own link is refused.
            if (webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                webkit_navigation_action_is_user_gesture(action)) {
                lastRefused = url;
                Q_EMIT engine->linkActivated(url);
            } else {
                refuse(url, QStringLiteral("This view stays on its document"));
            }
            return;
        }
        if (callerLoad)
            callerLoadProvisional = true;
        else if (mainFrame && !redirect)
            callerLoadProvisional = false;
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        WebNavigationAction navigation;
        navigation.url = url;
        navigation.method = QString::fromUtf8(webkit_uri_request_get_http_method(request));
        navigation.mainFrame = mainFrame;
        Q_EMIT engine->navigationRequested(navigation);
    }

    void decideResponse(WebKitResponsePolicyDecision *decision)
    {
        WebKitURIResponse *response = webkit_response_policy_decision_get_response(decision);
        WebNavigationResponse navigation;
        navigation.url = toUrl(webkit_uri_response_get_uri(response));
        navigation.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
        navigation.mimeType = QString::fromUtf8(webkit_uri_response_get_mime_type(response));
        navigation.mainFrame =
            webkit_response_policy_decision_is_main_frame_main_resource(decision);
        if (SoupMessageHeaders *headers = webkit_uri_response_get_http_headers(response)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, headers);
            const char *name = nullptr;
            const char *value = nullptr;
            while (soup_message_headers_iter_next(&iter, &name, &value))
                navigation.headers.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        }
        // Shown when WebKit can show it; anything else fails the load rather than becoming a
        // download.
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        Q_EMIT engine->responseReceived(navigation);
    }

    static gboolean onDecidePolicy(WebKitWebView *, WebKitPolicyDecision *decision,
                                   WebKitPolicyDecisionType type, gpointer data)
    {
        auto *self = static_cast<Native *>(data);
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            self->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction *action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const QUrl url =
                toUrl(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            webkit_policy_decision_ignore(decision);
            self->refuse(url, QStringLiteral("Pages may not open new windows"));
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            self->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            return TRUE;
        default:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }

    static GtkWidget *onCreate(WebKitWebView *, WebKitNavigationAction *, gpointer)
    {
        return nullptr;
    }

    static void onLoadChanged(WebKitWebView *view, WebKitLoadEvent event, gpointer data)
    {
        auto *self = static_cast<Native *>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // A load of bytes that never asked for a decision started here.
            if (std::exchange(self->callerLoadIsBytes, false))
                self->callerNavigationPending = false;
            self->mainProvisional = true;
            self->mainDocumentLoading = false;
            self->provisionalLoadFailed = false;
            Q_EMIT self->engine->loadStarted();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            Q_EMIT self->engine->serverRedirected(toUrl(webkit_web_view_get_uri(view)));
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->mainProvisional = false;
            self->callerLoadProvisional = false;
            self->mainDocumentLoading = true;
            break;
        case WEBKIT_LOAD_FINISHED:
            self->mainProvisional = false;
            self->callerLoadProvisional = false;
            self->mainDocumentLoading = false;
            // A provisional failure was reported as such; it does not also finish.
            if (!std::exchange(self->provisionalLoadFailed, false))
                Q_EMIT self->engine->loadFinished();
            break;
        }
    }

    static gboolean onLoadFailed(WebKitWebView *, WebKitLoadEvent event, gchar *failingUri,
                                 GError *error, gpointer data)
    {
        auto *self = static_cast<Native *>(data);
        const QUrl url = toUrl(failingUri);
        // After the document was committed the page stays as far as it got.
        if (event == WEBKIT_LOAD_COMMITTED)
            return TRUE;
        self->provisionalLoadFailed = true;
        // A navigation this engine refused was already reported as refused.
        if (error &&
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
            url == self->lastRefused)
            return TRUE;
        Q_EMIT self->engine->loadFailed(url, error ? QString::fromUtf8(error->message)
                                                   : QStringLiteral("The page did not load"));
        // Handled: no error page of WebKit's own replaces what the user sees.
        return TRUE;
    }

    static gboolean onAuthenticate(WebKitWebView *, WebKitAuthenticationRequest *request,
                                   gpointer data)
    {
        auto *self = static_cast<Native *>(data);
        std::erase_if(self->challenges,
                      [](const auto &challenge) { return challenge->isSettled(); });
        auto challenge = std::make_unique<WebKitAuthChallenge>(request);
        WebKitAuthChallenge *asked = challenge.get();
        self->challenges.push_back(std::move(challenge));
        // Nobody to answer: WebKit goes on as if no credential were stored.
        if (!self->engine->isSignalConnected(
                QMetaMethod::fromSignal(&WebEngine::authenticationRequested))) {
            asked->performDefault();
            return TRUE;
        }
        Q_EMIT self->engine->authenticationRequested(asked);
        return TRUE;
    }

    static void onPageText(WebKitUserContentManager *, WebKitJavascriptResult *result,
                           gpointer data)
    {
        auto *self = static_cast<Native *>(data);
        JSCValue *value = webkit_javascript_result_get_js_value(result);
        if (!value || !jsc_value_is_object(value))
            return;
        GObjectPtr<JSCValue> url(jsc_value_object_get_property(value, "url"));
        GObjectPtr<JSCValue> html(jsc_value_object_get_property(value, "html"));
        GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
        if (!url || !html || !length || !jsc_value_is_string(url.get()) ||
            !jsc_value_is_string(html.get()) || !jsc_value_is_number(length.get()))
            return;
        GCharPtr urlText(jsc_value_to_string(url.get()));
        GCharPtr htmlText(jsc_value_to_string(html.get()));
        const QString markup = QString::fromUtf8(htmlText.get());
        htmlText.reset();
        const auto fullLength = static_cast<qint64>(jsc_value_to_double(length.get()));
        Q_EMIT self->engine->pageTextPosted(toUrl(urlText.get()), markup,
                                            fullLength > markup.size() ? fullLength : -1);
    }

    // Every download is cancelled as it starts, before WebKit picks a file for it: a page may
    // neither write into the user's folders nor, by naming a file already there, have WebKit
    // remove that file when the download ends.
    static void onDownloadStarted(WebKitWebContext *, WebKitDownload *download, gpointer data)
    {
        auto *self = static_cast<Native *>(data);
        g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
        webkit_download_cancel(download);
        WebKitURIRequest *request = webkit_download_get_request(download);
        Q_EMIT self->engine->downloadCancelled(
            toUrl(request ? webkit_uri_request_get_uri(request) : nullptr));
    }

    // Handled, with no destination: should WebKit still ask, the download waits for one that
    // never comes, and the cancel ends it.
    static gboolean onDecideDestination(WebKitDownload *download, gchar *, gpointer)
    {
        webkit_download_cancel(download);
        return TRUE;
    }

    static void onDocumentRequested(WebKitURISchemeRequest *request, gpointer data)
    {
        const ServedDocument &document = **static_cast<std::shared_ptr<ServedDocument> *>(data);
        if (document.generation == 0 ||
            document.path != webkit_uri_scheme_request_get_path(request)) {
            GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                                "This document is no longer shown");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        GBytesPtr bytes(g_bytes_new(document.bytes.constData(), gsize(document.bytes.size())));
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
        GObjectPtr<WebKitURISchemeResponse> response(
            webkit_uri_scheme_response_new(stream.get(), document.bytes.size()));
        webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(),
                                                    document.contentType.constData());
        SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", document.contentType.constData());
        if (!document.contentSecurityPolicy.isEmpty())
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        document.contentSecurityPolicy.constData());
        // The response owns the headers from here on.
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    // The embedding side sizes the X window. GTK would answer a size it did not ask for with a
    // request of its own, which moves and resizes the window inside its embedder; laying the
    // window out at the size it has avoids that.
    static gboolean onConfigure(GtkWidget *window, GdkEventConfigure *event, gpointer)
    {
        GtkAllocation allocation;
        gtk_widget_get_allocation(window, &allocation);
        if (allocation.width != event->width || allocation.height != event->height) {
            allocation = {0, 0, event->width, event->height};
            gtk_widget_size_allocate(window, &allocation);
        }
        return FALSE;
    }

    static void onHistoryChanged(WebKitBackForwardList *, WebKitBackForwardListItem *, gpointer,
                                 gpointer data)
    {
        Q_EMIT static_cast<Native *>(data)->engine->historyChanged();
    }

    static void onCookieAdded(GObject *source, GAsyncResult *result, gpointer data)
    {
        std::unique_ptr<std::shared_ptr<CookieBatch>> batch(
            static_cast<std::shared_ptr<CookieBatch> *>(data));
        GError *rawError = nullptr;
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &rawError);
        GErrorPtr error(rawError);
        if (--(*batch)->remaining == 0 && (*batch)->engine && (*batch)->done)
            (*batch)->done();
    }

    static void onCookiesListed(GObject *source, GAsyncResult *result, gpointer data)
    {
        std::unique_ptr<QPointer<WebKitEngine>> engine(static_cast<QPointer<WebKitEngine> *>(data));
        GError *rawError = nullptr;
        GList *list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                   result, &rawError);
        GErrorPtr error(rawError);
        QList<WebCookie> cookies;
        for (GList *item = list; item; item = item->next)
            cookies.append(toWebCookie(static_cast<SoupCookie *>(item->data)));
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        if (*engine)
            Q_EMIT(*engine)->cookiesListed(cookies);
    }
};

void WebKitEngine::Native::build()
{
    dataManager.reset(webkit_website_data_manager_new_ephemeral());
    webkit_website_data_manager_set_tls_errors_policy(
        dataManager.get(), options.validateCertificates ? WEBKIT_TLS_ERRORS_POLICY_FAIL
                                                        : WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    applyProxy();
    context.reset(webkit_web_context_new_with_website_data_manager(dataManager.get()));
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    connections.connect(context.get(), "download-started", G_CALLBACK(onDownloadStarted), this);
    webkit_web_context_register_uri_scheme(
        context.get(), kDocumentScheme, &Native::onDocumentRequested,
        new std::shared_ptr<ServedDocument>(document),
        [](gpointer data) { delete static_cast<std::shared_ptr<ServedDocument> *>(data); });
    cancellable.reset(g_cancellable_new());

    settings.reset(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), options.javaScript);
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    if (!options.userAgent.isEmpty())
        webkit_settings_set_user_agent(settings.get(), options.userAgent.toUtf8().constData());
    if (!options.speculativeLoading)
        turnOffSpeculativeLoading();

    contentManager.reset(webkit_user_content_manager_new());
    if (options.postPageText) {
        connections.connect(contentManager.get(), kPageTextSignal, G_CALLBACK(onPageText), this);
        pageTextRegistered = webkit_user_content_manager_register_script_message_handler_in_world(
            contentManager.get(), kPageTextHandler, kPageTextWorld);
        if (pageTextRegistered) {
            const QByteArray source = QString::fromLatin1(kPageTextScript)
                                          .arg(std::max<qsizetype>(options.pageTextLimit, 1))
                                          .toLatin1();
            WebKitUserScript *script = webkit_user_script_new_for_world(
                source.constData(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kPageTextWorld, nullptr, nullptr);
            webkit_user_content_manager_add_script(contentManager.get(), script);
            webkit_user_script_unref(script);
        }
    }

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                        "settings", settings.get(), "user-content-manager",
                                        contentManager.get(), nullptr));
    // A popup window is never managed by a window manager: it shows nowhere until it is
    // embedded, yet GTK draws it, so the page renders from the start.
    window.reset(gtk_window_new(GTK_WINDOW_POPUP));
    gtk_window_set_default_size(GTK_WINDOW(window.get()), 800, 600);
    gtk_window_move(GTK_WINDOW(window.get()), -10000, -10000);
    gtk_container_add(GTK_CONTAINER(window.get()), GTK_WIDGET(view));

    connections.connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    connections.connect(view, "create", G_CALLBACK(onCreate), this);
    connections.connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    connections.connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    connections.connect(view, "authenticate", G_CALLBACK(onAuthenticate), this);
    connections.connect(window.get(), "configure-event", G_CALLBACK(onConfigure), this);
    connections.connect(webkit_web_view_get_back_forward_list(view), "changed",
                        G_CALLBACK(onHistoryChanged), this);
    gtk_widget_show_all(window.get());
}

void WebKitEngine::Native::applyProxy()
{
    const auto uri = [](const QString &proxy) {
        // A proxy named without a scheme is an http one, as for the transfer engine.
        return proxy.contains(QLatin1String("://")) ? proxy.toUtf8()
                                                    : QByteArrayLiteral("http://") + proxy.toUtf8();
    };
    const WebProxy &proxy = options.proxy;
    if (proxy.http.isEmpty() && proxy.https.isEmpty()) {
        // Not the desktop's proxy or the environment's either: no proxy means none.
        webkit_website_data_manager_set_network_proxy_settings(
            dataManager.get(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
    }
    std::vector<QByteArray> hosts;
    for (const QString &host : proxy.exceptions) {
        if (!host.trimmed().isEmpty())
            hosts.push_back(host.trimmed().toUtf8());
    }
    std::vector<const char *> ignore;
    for (const QByteArray &host : hosts)
        ignore.push_back(host.constData());
    ignore.push_back(nullptr);
    // No default proxy: a scheme without one of its own connects directly.
    WebKitNetworkProxySettings *settings =
        webkit_network_proxy_settings_new(nullptr, ignore.data());
    if (!proxy.http.isEmpty())
        webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http",
                                                           uri(proxy.http).constData());
    if (!proxy.https.isEmpty())
        webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https",
                                                           uri(proxy.https).constData());
    webkit_website_data_manager_set_network_proxy_settings(
        dataManager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

void WebKitEngine::Native::turnOffSpeculativeLoading()
{
    WebKitFeatureList *features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature *feature = webkit_feature_list_get(features, i);
        const char *identifier = webkit_feature_get_identifier(feature);
        for (const char *speculative : kSpeculativeFeatures) {
            if (identifier && g_strcmp0(identifier, speculative) == 0)
                webkit_settings_set_feature_enabled(settings.get(), feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

std::unique_ptr<WebKitEngine> WebKitEngine::create(const WebEngineOptions &options, QString *error,
                                                   QObject *parent)
{
    for (const QString &failure : {startGtk(), sessionBusProblem()}) {
        if (failure.isEmpty())
            continue;
        if (error)
            *error = failure;
        return nullptr;
    }
    // The constructor is private: make_unique cannot reach it.
    return std::unique_ptr<WebKitEngine>(new WebKitEngine(options, parent));
}

WebKitEngine::WebKitEngine(const WebEngineOptions &options, QObject *parent)
    : WebEngine(parent), m_native(std::make_unique<Native>())
{
    m_native->engine = this;
    m_native->options = options;
    m_native->build();
}

WebKitEngine::~WebKitEngine()
{
    Native &native = *m_native;
    // Nothing WebKit does while it is taken down reaches this half-destroyed object.
    native.connections.disconnectAll();
    native.challenges.clear();
    g_cancellable_cancel(native.cancellable.get());
    if (native.pageTextRegistered)
        webkit_user_content_manager_unregister_script_message_handler_in_world(
            native.contentManager.get(), kPageTextHandler, kPageTextWorld);
    webkit_web_view_stop_loading(native.view);
    native.view = nullptr;
    native.window.reset();
}

void WebKitEngine::setUserAgent(const QString &userAgent)
{
    webkit_settings_set_user_agent(m_native->settings.get(),
                                   userAgent.isEmpty() ? nullptr : userAgent.toUtf8().constData());
}

void WebKitEngine::addCookies(const QList<WebCookie> &cookies, std::function<void()> done)
{
    std::vector<SoupCookie *> converted;
    for (const WebCookie &cookie : cookies) {
        if (SoupCookie *soup = toSoupCookie(cookie))
            converted.push_back(soup);
    }
    if (converted.empty()) {
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done)] {
                if (done)
                    done();
            },
            Qt::QueuedConnection);
        return;
    }
    auto batch = std::make_shared<CookieBatch>();
    batch->engine = this;
    batch->remaining = static_cast<int>(converted.size());
    batch->done = std::move(done);
    WebKitCookieManager *manager =
        webkit_website_data_manager_get_cookie_manager(m_native->dataManager.get());
    for (SoupCookie *soup : converted) {
        webkit_cookie_manager_add_cookie(manager, soup, m_native->cancellable.get(),
                                         &Native::onCookieAdded,
                                         new std::shared_ptr<CookieBatch>(batch));
        soup_cookie_free(soup);
    }
}

void WebKitEngine::listCookies()
{
    WebKitCookieManager *manager =
        webkit_website_data_manager_get_cookie_manager(m_native->dataManager.get());
    webkit_cookie_manager_get_all_cookies(manager, m_native->cancellable.get(),
                                          &Native::onCookiesListed,
                                          new QPointer<WebKitEngine>(this));
}

void WebKitEngine::load(const QUrl &url, const WebHeaders &headers)
{
    if (!isAllowedScheme(url, true)) {
        m_native->refuse(url, refusalReason(url));
        return;
    }
    GObjectPtr<WebKitURIRequest> request(webkit_uri_request_new(url.toEncoded().constData()));
    if (SoupMessageHeaders *fields = webkit_uri_request_get_http_headers(request.get())) {
        for (const auto &[name, value] : headers)
            soup_message_headers_append(fields, name.toUtf8().constData(),
                                        value.toUtf8().constData());
    }
    m_native->callerNavigationPending = true;
    m_native->callerLoadIsBytes = false;
    webkit_web_view_load_request(m_native->view, request.get());
}

void WebKitEngine::loadBytes(const QByteArray &bytes, const QString &mimeType,
                             const QString &charset, const QUrl &baseUrl)
{
    if (!baseUrl.isEmpty() && !isAllowedScheme(baseUrl, true)) {
        m_native->refuse(baseUrl, refusalReason(baseUrl));
        return;
    }
    GBytesPtr data(g_bytes_new(bytes.constData(), static_cast<gsize>(bytes.size())));
    const QByteArray mime = mimeType.toUtf8();
    const QByteArray encoding = charset.toUtf8();
    const QByteArray base = baseUrl.toEncoded();
    m_native->callerNavigationPending = true;
    m_native->callerLoadIsBytes = true;
    webkit_web_view_load_bytes(m_native->view, data.get(),
                               mime.isEmpty() ? nullptr : mime.constData(),
                               encoding.isEmpty() ? nullptr : encoding.constData(),
                               base.isEmpty() ? nullptr : base.constData());
}

void WebKitEngine::loadDocument(const QByteArray &bytes, const QString &mimeType,
                                const QString &charset, const QString &contentSecurityPolicy)
{
    ServedDocument &document = *m_native->document;
    ++document.generation;
    document.path = "/" + QByteArray::number(document.generation);
    document.bytes = bytes;
    QString type = mimeType.isEmpty() ? QStringLiteral("text/html") : mimeType;
    if (!charset.isEmpty())
        type += QStringLiteral("; charset=") + charset;
    // Header values must not break the line they are on.
    const auto oneLine = [](QString text) {
        return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .toUtf8();
    };
    document.contentType = oneLine(type);
    document.contentSecurityPolicy = oneLine(contentSecurityPolicy);
    const QByteArray uri = QByteArray(kDocumentScheme) + "://document" + document.path;
    m_native->pendingDocuments.append(toUrl(uri.constData()));
    webkit_web_view_load_uri(m_native->view, uri.constData());
}

void WebKitEngine::stop()
{
    // A load stopped before its decision must not lend its mark to the page's next navigation.
    m_native->callerNavigationPending = false;
    m_native->pendingDocuments.clear();
    webkit_web_view_stop_loading(m_native->view);
}

void WebKitEngine::goBack()
{
    if (!canGoBack())
        return;
    m_native->callerNavigationPending = true;
    m_native->callerLoadIsBytes = false;
    webkit_web_view_go_back(m_native->view);
}

void WebKitEngine::goForward()
{
    if (!canGoForward())
        return;
    m_native->callerNavigationPending = true;
    m_native->callerLoadIsBytes = false;
    webkit_web_view_go_forward(m_native->view);
}

bool WebKitEngine::canGoBack() const
{
    return webkit_web_view_can_go_back(m_native->view);
}

bool WebKitEngine::canGoForward() const
{
    return webkit_web_view_can_go_forward(m_native->view);
}

QUrl WebKitEngine::url() const
{
    return toUrl(webkit_web_view_get_uri(m_native->view));
}

quintptr WebKitEngine::nativeWindow() const
{
    return static_cast<quintptr>(x11WindowId(m_native->window.get()));
}

} // namespace ulvo::webview

extern "C" ulvo::webview::WebEngine *
ulvoCreateWebEngine(const ulvo::webview::WebEngineOptions &options, QString *error, QObject *parent)
{
    return ulvo::webview::WebKitEngine::create(options, error, parent).release();
}
