/*
 * Stores a request's fields behind one mutex, which each accessor takes for its own call only. Two
 * getters in a row may therefore straddle a change made on another thread; copy() holds the lock
 * throughout and gives a consistent set of fields. Values are handed out as copies, whereas body
 * and options are handed out as shared pointers.
 */
#include "records/UlvoRequest.h"

#include "records/ClientOptions.h"

#include <QUuid>

namespace ulvo {

UlvoRequest::UlvoRequest(const QUrl &url, QvHttpMethod method,
                         std::shared_ptr<const PayloadType> body, const QList<Header> &headers)
    : m_url(url), m_method(method), m_body(std::move(body)), m_headers(headers),
      m_properties(ClientOptions::makeDefaultOptions()),
      m_requestID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{}

std::shared_ptr<UlvoRequest> UlvoRequest::copy() const
{
    // std::mutex is not recursive, so the code below reads the members directly; calling this
    // object's getters here would lock it twice.
    std::lock_guard lock(m_mutex);
    // The constructor supplies the new requestID and a set of default options, which is replaced
    // below. The body is shared with the source, which works because it is const.
    auto copy = std::make_shared<UlvoRequest>(m_url, m_method, m_body, m_headers);
    copy->m_customMethod = m_customMethod;
    copy->m_certUrl = m_certUrl;
    copy->m_sendDefaultHeaders = m_sendDefaultHeaders;
    if (m_properties) {
        // Filled from an empty holder and not from the defaults, so an option the source lacks is
        // not brought back in the copy.
        auto options = std::make_shared<OptionHolder>();
        options->setStoreEncrypted(m_properties->storeEncrypted());
        const QMap<QString, QByteArray> values = m_properties->holder();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            options->setValue(it.value(), it.key());
        // Flags are kept in a map of their own, so copying the values alone would lose them.
        const QMap<QString, QList<OptionFlag>> flags = m_properties->flags();
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            options->setFlags(it.value(), it.key());
        copy->m_properties = std::move(options);
    } else {
        // Clears the defaults made by the constructor, so that a source without options gives a
        // copy without options.
        copy->m_properties = nullptr;
    }
    return copy;
}

QUrl UlvoRequest::url() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

void UlvoRequest::setUrl(const QUrl &value)
{
    std::lock_guard lock(m_mutex);
    m_url = value;
}

QvHttpMethod UlvoRequest::method() const
{
    std::lock_guard lock(m_mutex);
    return m_method;
}

void UlvoRequest::setMethod(QvHttpMethod value)
{
    std::lock_guard lock(m_mutex);
    m_method = value;
}

std::optional<QString> UlvoRequest::customMethod() const
{
    std::lock_guard lock(m_mutex);
    return m_customMethod;
}

void UlvoRequest::setCustomMethod(const std::optional<QString> &value)
{
    std::lock_guard lock(m_mutex);
    m_customMethod = value;
}

std::shared_ptr<const PayloadType> UlvoRequest::body() const
{
    std::lock_guard lock(m_mutex);
    return m_body;
}

void UlvoRequest::setBody(std::shared_ptr<const PayloadType> value)
{
    std::lock_guard lock(m_mutex);
    m_body = std::move(value);
}

// Editing the returned list does not alter the request; a change takes effect through
// setHeaders().
QList<Header> UlvoRequest::headers() const
{
    std::lock_guard lock(m_mutex);
    return m_headers;
}

void UlvoRequest::setHeaders(const QList<Header> &value)
{
    std::lock_guard lock(m_mutex);
    m_headers = value;
}

// Only the pointer is guarded by this lock. Changes made through it reach the request and every
// other holder of the same options; use copy() first when they must stay separate.
std::shared_ptr<OptionHolder> UlvoRequest::properties() const
{
    std::lock_guard lock(m_mutex);
    return m_properties;
}

// Adopts the caller's holder without cloning it, and null is accepted: copy() handles that case.
void UlvoRequest::setProperties(std::shared_ptr<OptionHolder> value)
{
    std::lock_guard lock(m_mutex);
    m_properties = std::move(value);
}

std::optional<QUrl> UlvoRequest::certUrl() const
{
    std::lock_guard lock(m_mutex);
    return m_certUrl;
}

void UlvoRequest::setCertUrl(const std::optional<QUrl> &value)
{
    std::lock_guard lock(m_mutex);
    m_certUrl = value;
}

bool UlvoRequest::sendDefaultHeaders() const
{
    std::lock_guard lock(m_mutex);
    return m_sendDefaultHeaders;
}

void UlvoRequest::setSendDefaultHeaders(bool value)
{
    std::lock_guard lock(m_mutex);
    m_sendDefaultHeaders = value;
}

} // namespace ulvo
