#include "nodes/live/BrowserRequestComposer.h"

#include "records/ClientOptions.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/Form.h"
#include "records/FormPayload.h"
#include "records/GlobalSettings.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <optional>

namespace ulvo {

QByteArray MultipartFormData::randomBoundary()
{
    QRandomGenerator *random = QRandomGenerator::system();
    const quint32 high = random->generate();
    const quint32 low = random->generate();
    return QString::asprintf("%08X%08X", high, low).toLatin1();
}

MultipartFormData::MultipartFormData(BoundarySource boundarySource)
    : m_boundarySource(std::move(boundarySource))
{}

void MultipartFormData::addField(const QString &name, const QString &value)
{
    m_parts.append({"Content-Disposition: " + formDataDisposition(name).toUtf8() + "\r\n\r\n",
                    value.toUtf8()});
}

void MultipartFormData::addFile(const QString &name, const QString &fileName,
                                const QString &contentType, const QByteArray &data)
{
    m_parts.append({"Content-Disposition: " + formDataDisposition(name, fileName).toUtf8() +
                        "\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n",
                    data});
}

MultipartFormData::Body MultipartFormData::finish() const
{
    // A boundary that occurs inside a part would end that part early at the server.
    const auto occursInAPart = [this](const QByteArray &boundary) {
        return std::any_of(m_parts.cbegin(), m_parts.cend(), [&](const Part &part) {
            return part.head.contains(boundary) || part.data.contains(boundary);
        });
    };
    QByteArray boundary = m_boundarySource();
    while (boundary.isEmpty() || occursInAPart(boundary))
        boundary = m_boundarySource();

    Body body;
    const QByteArray delimiter = "--" + boundary + "\r\n";
    for (const Part &part : m_parts)
        body.bytes += delimiter + part.head + part.data + "\r\n";
    body.bytes += "--" + boundary + "--\r\n";
    body.contentType =
        QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    return body;
}

namespace BrowserRequestComposer {

namespace {

std::optional<QByteArray> readWholeFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

int timeoutSeconds(const UlvoRequest &request, const OptionHolder &settings)
{
    const std::shared_ptr<OptionHolder> options = request.properties();
    const qint64 own = options && !options->isEmptyValue(ClientOptions::timeout)
                           ? options->intValue(ClientOptions::timeout)
                           : 0;
    // The session's timer counts milliseconds in an int: a time-out past a few weeks would wrap
    // around and leave none at all.
    if (own > 0)
        return int(std::min<qint64>(own, BrowserURLRequest::maxTimeoutSeconds));
    return int(GlobalSettings::networkTimeout(settings));
}

// URL, method and the request's own headers; nothing else is added.
void composeBase(const UlvoRequest &request, BrowserURLRequest &composed)
{
    composed.url = request.url();
    composed.method = methodText(request).toUtf8();
    for (const Header &header : request.headers()) {
        if (holdsLineBreak(header.key) || holdsLineBreak(header.value)) {
            QString name = header.key;
            name.replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            composed.leftOut.append(
                QStringLiteral("The header \"%1\" was left out: its name or value holds a line "
                               "break.")
                    .arg(name));
            continue;
        }
        if (header.secure)
            composed.sendsSecureHeaders = true;
        const auto same =
            std::find_if(composed.headers.begin(), composed.headers.end(), [&](const auto &field) {
                return field.first.compare(header.key, Qt::CaseInsensitive) == 0;
            });
        if (same == composed.headers.end())
            composed.headers.append({header.key, header.value});
        else
            same->second += QStringLiteral(", ") + header.value;
    }
}

void setContentType(BrowserHeaders &headers, const QString &value)
{
    const auto isContentType = [](const auto &field) {
        return field.first.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0;
    };
    const auto first = std::find_if(headers.begin(), headers.end(), isContentType);
    if (first == headers.end()) {
        headers.append({QStringLiteral("Content-Type"), value});
        return;
    }
    first->second = value;
    headers.erase(std::remove_if(first + 1, headers.end(), isContentType), headers.end());
}

QByteArray multipartBody(const Form &form, BrowserHeaders &headers)
{
    MultipartFormData data;
    for (const File &file : form.files) {
        const QString path = file.path();
        const std::optional<QByteArray> bytes = readWholeFile(path);
        if (!bytes)
            continue;
        data.addFile(file.key, file.filename.value_or(QFileInfo(path).fileName()), file.mimeType(),
                     *bytes);
    }
    for (const FormElement &value : form.formValues)
        data.addField(value.key, value.value);
    MultipartFormData::Body body = data.finish();
    setContentType(headers, body.contentType);
    return std::move(body.bytes);
}

} // namespace

BrowserURLRequest makeURLRequest(const UlvoRequest &request, const OptionHolder &settings)
{
    BrowserURLRequest composed;
    composed.timeoutSeconds = timeoutSeconds(request, settings);
    composeBase(request, composed);

    const std::shared_ptr<const PayloadType> payload = request.body();
    if (const auto form = std::dynamic_pointer_cast<const FormPayload>(payload)) {
        composed.body = form->data().type == FormType::Multipart
                            ? multipartBody(form->data(), composed.headers)
                            : form->bodyText().toUtf8();
    } else if (const auto document = std::dynamic_pointer_cast<const DocumentPayload>(payload)) {
        // The text as it is sent (its line ending applied), in UTF-8 whatever the document's
        // own encoding.
        composed.body = document->data().bodyWithLineEnding().toUtf8();
    } else if (const auto file = std::dynamic_pointer_cast<const FilePayload>(payload)) {
        composed.body = readWholeFile(file->data().path()).value_or(QByteArray());
    } else if (const auto collection =
                   std::dynamic_pointer_cast<const CollectionPayload>(payload)) {
        composed.body = collection->bodyText().toUtf8();
    }
    return composed;
}

BrowserURLRequest makeURLRequest(const UlvoRequest &request)
{
    return makeURLRequest(request, *GlobalSettings::shared().options());
}

} // namespace BrowserRequestComposer

} // namespace ulvo
