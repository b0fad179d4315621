#pragma once

#include "platform/webview/WebEngine.h"

#include <memory>

typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;

namespace ulvo::webview {

// A WebKit authentication request behind the WebAuthChallenge interface. Holds a reference to the
// request; one left unanswered is cancelled when this object goes.
class WebKitAuthChallenge final : public WebAuthChallenge
{
public:
    explicit WebKitAuthChallenge(WebKitAuthenticationRequest *request);
    ~WebKitAuthChallenge() override;
    WebKitAuthChallenge(const WebKitAuthChallenge &) = delete;
    WebKitAuthChallenge &operator=(const WebKitAuthChallenge &) = delete;

    Kind kind() const override;
    QString host() const override;
    int port() const override;
    bool useClientCertificate(const QByteArray &pkcs12, const QByteArray &passphrase,
                              QString *error) override;
    void performDefault() override;
    void cancel() override;

    // Answered, or cancelled by WebKit itself (the load went away).
    bool isSettled() const { return m_settled; }

private:
    struct Native;
    std::unique_ptr<Native> m_native;
    bool m_settled = false;
};

} // namespace ulvo::webview
