/*
 * Composes a request's body with the transfer's own code and reads it back, so hashes match what
 * is sent. readRequestBody does the streaming and hashRequestBody feeds its slices to a hasher;
 * sendsBody and sentContentType compose again just to look at the result.
 */
#include "nodes/request/RequestBody.h"

#include "records/UlvoRequest.h"
#include "transfer/BodySource.h"
#include "transfer/CurlRequestComposer.h"

namespace ulvo {

namespace {

constexpr qint64 kSliceSize = 256 * 1024;

} // namespace

Result<void, QString> readRequestBody(const UlvoRequest &request,
                                      const std::function<void(QByteArrayView)> &sink,
                                      const std::atomic<bool> *stop)
{
    auto body = composedBody(request);
    if (!body)
        return body.error().localizedDescription();
    BodyReader reader(std::move(body.value().source));
    if (const auto failure = reader.open())
        return *failure;
    // One buffer serves every slice, so a sink must use or copy the bytes before it returns.
    QByteArray slice(kSliceSize, Qt::Uninitialized);
    for (;;) {
        // Checked between slices, so at most one more slice is handed over after a stop. A null
        // stop means the read cannot be interrupted.
        if (stop && stop->load())
            return QStringLiteral("Stopped by user");
        const qint64 count = reader.read(slice.data(), slice.size());
        if (count < 0)
            return QStringLiteral("The body could not be read");
        if (count == 0)
            return {};
        sink(QByteArrayView(slice.constData(), count));
    }
}

Result<QByteArray, QString> hashRequestBody(const UlvoRequest &request, HashAlgorithm algorithm,
                                            const std::atomic<bool> *stop, QByteArrayView prefix,
                                            QByteArrayView suffix)
{
    Hasher hasher(algorithm);
    hasher.update(prefix);
    const auto read = readRequestBody(
        request, [&hasher](QByteArrayView bytes) { hasher.update(bytes); }, stop);
    if (!read)
        return read.error();
    hasher.update(suffix);
    auto digest = hasher.finish();
    if (!digest)
        return QStringLiteral("The body could not be hashed");
    return std::move(digest.bytes);
}

bool sendsBody(const UlvoRequest &request)
{
    const auto body = composedBody(request);
    // A body that fails to compose counts as sent, so a caller goes on to hash it and gets the
    // error.
    return !body || body.value().kind != ComposedBody::Kind::None;
}

std::optional<QString> sentContentType(const UlvoRequest &request)
{
    const auto body = composedBody(request);
    QList<Header> headers = request.headers();
    // If composing failed, the request's own headers are searched unchanged.
    if (body)
        headers = headersForBody(std::move(headers), body.value());
    for (const Header &header : headers) {
        if (Header::normalizedKey(header.key) == QLatin1String("content-type"))
            return header.value;
    }
    return std::nullopt;
}

} // namespace ulvo
