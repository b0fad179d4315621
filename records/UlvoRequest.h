#pragma once

#include "records/Header.h"
#include "records/OptionHolder.h"
#include "records/QvHttpMethod.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

class PayloadType;

// A composed request on its way from the node that builds it (Request, Auth, Sign, GraphQL) to
// the node that sends it (Client, Browser, WebSocket), carried in a request payload. Shared by
// reference (std::shared_ptr): the sending node adopts its client options into the very object
// the payload carries.
//
// Built and changed on the runner's thread, read on the main thread when the output viewer
// shows its payload, so the fields guard themselves and getters hand out copies.
class UlvoRequest
{
public:
    // Sets the four given fields; no custom method; `properties` a new store of the default
    // client options; no certificate; a new upper-case UUID as `requestID`; default headers on.
    UlvoRequest(const QUrl &url, QvHttpMethod method, std::shared_ptr<const PayloadType> body,
                const QList<Header> &headers);
    UlvoRequest(const UlvoRequest &) = delete;
    UlvoRequest &operator=(const UlvoRequest &) = delete;

    // A request of its own with the same fields, a new `requestID` and a copy of the options:
    // what changes the copy leaves the request that the upstream payload carries as it was.
    std::shared_ptr<UlvoRequest> copy() const;

    // Already resolved by the composing node: variables filled, scheme added.
    QUrl url() const;
    void setUrl(const QUrl &url);
    QvHttpMethod method() const;
    void setMethod(QvHttpMethod method);
    // The method text sent when `method` is Custom.
    std::optional<QString> customMethod() const;
    void setCustomMethod(const std::optional<QString> &customMethod);
    // A form, document, file or collection payload, or nothing.
    std::shared_ptr<const PayloadType> body() const;
    void setBody(std::shared_ptr<const PayloadType> body);
    // The headers the user set, in order.
    QList<Header> headers() const;
    void setHeaders(const QList<Header> &headers);
    // The options that govern the transfer ("runner.options.*", "client.options.timeout");
    // shared with the node whose options the request adopted.
    std::shared_ptr<OptionHolder> properties() const;
    void setProperties(std::shared_ptr<OptionHolder> properties);
    // The client certificate to present.
    std::optional<QUrl> certUrl() const;
    void setCertUrl(const std::optional<QUrl> &certUrl);
    const QString &requestID() const { return m_requestID; }
    // When false, the Host, User-Agent, Accept and Accept-Encoding headers that the transfer
    // would add by itself are left out.
    bool sendDefaultHeaders() const;
    void setSendDefaultHeaders(bool value);

private:
    mutable std::mutex m_mutex;
    QUrl m_url;
    QvHttpMethod m_method;
    std::optional<QString> m_customMethod;
    std::shared_ptr<const PayloadType> m_body;
    QList<Header> m_headers;
    std::shared_ptr<OptionHolder> m_properties;
    std::optional<QUrl> m_certUrl;
    const QString m_requestID;
    bool m_sendDefaultHeaders = true;
};

} // namespace ulvo
