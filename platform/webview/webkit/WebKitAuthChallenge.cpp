// GLib before Qt: its headers use Qt's keyword macros as identifiers (QT_NO_KEYWORDS is set too).
#include <webkit2/webkit2.h>

#include "platform/webview/webkit/GObjectHandles.h"
#include "platform/webview/webkit/WebKitAuthChallenge.h"

namespace ulvo::webview {

struct WebKitAuthChallenge::Native
{
    GObjectPtr<WebKitAuthenticationRequest> request;
    // Declared after the request so it is destroyed first: disconnecting needs the instance still
    // alive.
    GSignalConnections connections;
};

namespace {

// The data pointer is the challenge's m_settled, so a request WebKit has dropped counts as
// answered and later calls leave it alone.
void onCancelled(WebKitAuthenticationRequest *, gpointer settled)
{
    *static_cast<bool *>(settled) = true;
}

} // namespace

WebKitAuthChallenge::WebKitAuthChallenge(WebKitAuthenticationRequest *request)
    : m_native(std::make_unique<Native>())
{
    // The caller's pointer is borrowed, so a reference is added to keep the request usable for an
    // answer given later.
    m_native->request.reset(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)));
    // The handler holds the address of m_settled, so this object must stay in place while
    // connected.
    m_native->connections.connect(request, "cancelled", G_CALLBACK(onCancelled), &m_settled);
}

WebKitAuthChallenge::~WebKitAuthChallenge()
{
    // Disconnected before the cancel below, so no handler writes to m_settled while this object is
    // being destroyed.
    m_native->connections.disconnectAll();
    if (!m_settled)
        webkit_authentication_request_cancel(m_native->request.get());
}

WebAuthChallenge::Kind WebKitAuthChallenge::kind() const
{
    // The default scheme and the HTML form count as HTTP authentication; a scheme not named here
    // becomes Other.
    switch (webkit_authentication_request_get_scheme(m_native->request.get())) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
        return Kind::ClientCertificate;
    case WEBKIT_AUTHENTICATION_SCHEME_DEFAULT:
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
    case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM:
    case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
    case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
        return Kind::HttpAuthentication;
    default:
        return Kind::Other;
    }
}

QString WebKitAuthChallenge::host() const
{
    return QString::fromUtf8(webkit_authentication_request_get_host(m_native->request.get()));
}

int WebKitAuthChallenge::port() const
{
    return static_cast<int>(webkit_authentication_request_get_port(m_native->request.get()));
}

// Opens the PKCS#12 data and answers with its certificate. When it does not open, false is
// returned with the challenge still unsettled, so the caller may try another passphrase, call
// performDefault or cancel.
bool WebKitAuthChallenge::useClientCertificate(const QByteArray &pkcs12,
                                               const QByteArray &passphrase, QString *error)
{
    if (m_settled) {
        if (error)
            *error = QStringLiteral("The challenge was already answered");
        return false;
    }
    // GLib wants the passphrase NUL-terminated; QByteArray::constData always is.
    GError *rawError = nullptr;
    GObjectPtr<GTlsCertificate> certificate(g_tls_certificate_new_from_pkcs12(
        reinterpret_cast<const guint8 *>(pkcs12.constData()), static_cast<gsize>(pkcs12.size()),
        passphrase.isEmpty() ? nullptr : passphrase.constData(), &rawError));
    // Takes over the GError so that each return below frees it; on success it holds null and frees
    // nothing.
    GErrorPtr failure(rawError);
    if (!certificate) {
        if (error)
            *error = QStringLiteral("The client certificate could not be opened: %1")
                         .arg(failure ? QString::fromUtf8(failure->message)
                                      : QStringLiteral("unknown error"));
        return false;
    }
    WebKitCredential *credential = webkit_credential_new_for_certificate(
        certificate.get(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(m_native->request.get(), credential);
    webkit_credential_free(credential);
    m_settled = true;
    return true;
}

void WebKitAuthChallenge::performDefault()
{
    if (m_settled)
        return;
    // No stored credential: WebKit goes on without one (an HTTP login then ends in its 401).
    webkit_authentication_request_authenticate(m_native->request.get(), nullptr);
    m_settled = true;
}

void WebKitAuthChallenge::cancel()
{
    // Once answered, or cancelled by WebKit, the request is not touched again.
    if (m_settled)
        return;
    webkit_authentication_request_cancel(m_native->request.get());
    m_settled = true;
}

} // namespace ulvo::webview
