#pragma once

#include "base/Result.h"
#include "graph/QvCurlError.h"
#include "records/Header.h"
#include "transfer/BodySource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace ulvo {

class UlvoRequest;

// A request body as the transfer sends it.
struct ComposedBody
{
    enum class Kind {
        // No body: no body payload, a kind that is not a body, or a HEAD request.
        None,
        // Text posted as it stands: a url-encoded or plain form, a document, a collection.
        Text,
        // A multipart form with the boundary of `contentType`.
        Multipart,
        // A file sent as it is.
        Upload,
    };

    Kind kind = Kind::None;
    BodySource source;
    // A multipart body's Content-Type, its boundary included.
    std::optional<QString> contentType;
};

// The body `request` will send, exactly: signers hash it before the transfer and the transfer
// sends these bytes. A multipart boundary is derived from the request's id, so every call for one
// request gives the same bytes. Fails when a file of the body cannot be read.
Result<ComposedBody, QvCurlError> composedBody(const UlvoRequest &request);

// The header list with a multipart body's Content-Type (and its boundary) in place: the user's
// multipart Content-Type gets the boundary, and one is added when the list has none.
QList<Header> headersForBody(QList<Header> headers, const ComposedBody &body);

// Sets the method and the body of one transfer on its easy handle and keeps alive what libcurl
// reads during the transfer (the posted text, the open files of the body). Made once per
// transfer and released after the handle has been reset (the lease has ended).
//
// GET and POST are set natively, so a POST follows 301, 302 and 303 as HTTP says unless the
// client options keep the method; every other method is a custom request. A HEAD request sends
// no body (libcurl reads none back either).
class CurlRequestComposer
{
public:
    explicit CurlRequestComposer(ComposedBody body);
    CurlRequestComposer(const CurlRequestComposer &) = delete;
    CurlRequestComposer &operator=(const CurlRequestComposer &) = delete;

    // Fails, before anything is sent, when a file of the body cannot be opened or libcurl
    // refuses an option of the method or body (the error names it).
    [[nodiscard]] std::optional<QvCurlError> composeRequest(CURL *curl, const UlvoRequest &request);

    const ComposedBody &body() const { return m_body; }

private:
    static size_t readBody(char *buffer, size_t size, size_t count, void *reader);
    static int seekBody(void *reader, curl_off_t offset, int origin);

    ComposedBody m_body;
    QByteArray m_posted;
    std::unique_ptr<BodyReader> m_reader;
};

} // namespace ulvo
