#include "nodes/request/RequestBody.h"

#include "core/CollectionPayload.h"
#include "core/DocumentPayload.h"
#include "core/FilePayload.h"
#include "core/FormPayload.h"
#include "core/UlvoRequest.h"

#include <QFile>

namespace ulvo {

namespace {

constexpr qint64 kSliceSize = 256 * 1024;

// The text a body is sent as: documents, forms and collections go out as the UTF-8 of their
// body text.
std::optional<QByteArray> bodyBytes(const PayloadType &payload)
{
    if (dynamic_cast<const DocumentPayload *>(&payload) ||
        dynamic_cast<const FormPayload *>(&payload) ||
        dynamic_cast<const CollectionPayload *>(&payload))
        return payload.bodyText().toUtf8();
    return std::nullopt;
}

} // namespace

Result<void, QString> readRequestBody(const UlvoRequest &request,
                                      const std::function<void(QByteArrayView)> &sink,
                                      const std::atomic<bool> *stop)
{
    const std::shared_ptr<const PayloadType> body = request.body();
    if (!body || !sendsBody(request))
        return {};
    if (const auto bytes = bodyBytes(*body)) {
        sink(*bytes);
        return {};
    }
    const auto *file = dynamic_cast<const FilePayload *>(body.get());
    if (!file)
        return {};
    QFile input(file->data().path());
    if (!input.open(QIODevice::ReadOnly))
        return QStringLiteral("The file %1 could not be read").arg(input.fileName());
    QByteArray slice(kSliceSize, Qt::Uninitialized);
    for (;;) {
        if (stop && stop->load())
            return QStringLiteral("Stopped by user");
        const qint64 count = input.read(slice.data(), slice.size());
        if (count < 0)
            return QStringLiteral("The file %1 could not be read").arg(input.fileName());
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
    return request.body() && request.method() != QvHttpMethod::Head;
}

std::optional<QString> sentContentType(const UlvoRequest &request)
{
    for (const Header &header : request.headers()) {
        if (Header::normalizedKey(header.key) == QLatin1String("content-type"))
            return header.value;
    }
    return std::nullopt;
}

} // namespace ulvo
