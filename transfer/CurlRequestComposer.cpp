/*
 * Turns a request into a body and into the libcurl options that send it. composedBody first picks
 * the kind of body from the payload and the method and collects its bytes and files;
 * headersForBody then makes the Content-Type header agree with a multipart boundary.
 * composeRequest sets the method and body options for that kind: text is posted from memory, while
 * multipart bodies and uploads are pulled through readBody and rewound through seekBody. libcurl
 * keeps bare pointers to the composer's text and reader, so the composer must outlive the
 * transfer.
 */
#include "transfer/CurlRequestComposer.h"

#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"
#include "transfer/CurlBindings.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ulvo {

namespace {

// The reason goes in parentheses after the path, as in "The file /tmp/a cannot be read (it is not
// a file)."
QvCurlError unreadableFile(const QString &path, const QString &reason)
{
    return QvCurlError(CURLE_READ_ERROR,
                       QStringLiteral("The file %1 cannot be read (%2).").arg(path, reason));
}

// A readable regular file's size, or why it cannot be sent.
Result<qint64, QvCurlError> fileSize(const QString &path)
{
    // Symbolic links are followed: a link whose target is gone counts as not existing. These are
    // checks only; the file is opened later, in composeRequest.
    const QFileInfo info(path);
    if (!info.exists())
        return unreadableFile(path, QStringLiteral("it does not exist"));
    if (!info.isFile())
        return unreadableFile(path, QStringLiteral("it is not a file"));
    if (!info.isReadable())
        return unreadableFile(path, QStringLiteral("permission denied"));
    return info.size();
}

// Derived from the request's ID, so composing the same request again gives the same boundary. An
// ID of "AB-12" ends up as "ab12" after the dashes.
QString boundaryOf(const UlvoRequest &request)
{
    QString id = request.requestID();
    id.remove(QLatin1Char('-'));
    return QStringLiteral("------------------------") + id.toLower();
}

// The boundary parameter of a Content-Type value, when it has one.
std::optional<QString> boundaryParameter(const QString &contentType)
{
    // A quoted value lands in the first group and may hold spaces or semicolons; a bare one lands
    // in the second and ends at either. `; boundary="a b"` gives `a b`, and `; boundary=xyz;
    // charset=utf-8` gives `xyz`.
    static const QRegularExpression pattern(
        QString::fromLatin1(R"re(;\s*boundary\s*=\s*(?:"([^"]+)"|([^;\s]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(contentType);
    if (!match.hasMatch())
        return std::nullopt;
    // Each group needs at least one character, so an empty first group means that the bare form
    // matched.
    return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
}

// The first Content-Type header decides, as it does in headersForBody. One with a blank value
// still counts as present.
std::optional<QString> userContentType(const UlvoRequest &request)
{
    for (const Header &header : request.headers()) {
        if (Header::normalizedKey(header.key) == QLatin1String("content-type"))
            return header.value.trimmed();
    }
    return std::nullopt;
}

// Files come first, then the plain values, each in the form's order. The first file that fails
// fileSize abandons the whole body.
Result<ComposedBody, QvCurlError> multipartBody(const Form &form, const UlvoRequest &request)
{
    ComposedBody body;
    body.kind = ComposedBody::Kind::Multipart;
    // The user's own boundary is kept, so the body matches the header they wrote.
    const std::optional<QString> userType = userContentType(request);
    const std::optional<QString> userBoundary =
        userType ? boundaryParameter(*userType) : std::nullopt;
    const QString boundary = userBoundary.value_or(boundaryOf(request));
    body.contentType = QStringLiteral("multipart/form-data; boundary=") + boundary;

    // In the body the boundary is preceded by two dashes that the header parameter does not have.
    // For the boundary `xyz`, parts open with `--xyz` and the body ends with `--xyz--`.
    const QByteArray delimiter = "--" + boundary.toUtf8();
    for (const File &file : form.files) {
        const QString path = file.path();
        const auto size = fileSize(path);
        if (!size)
            return size.error();
        body.source.appendBytes(delimiter + "\r\nContent-Disposition: " +
                                formDataDisposition(file.key, QFileInfo(path).fileName()).toUtf8() +
                                "\r\nContent-Type: " + file.mimeType().toUtf8() + "\r\n\r\n");
        // Only the path and the size just measured are handed over here. That size counts towards
        // the total announced to libcurl, so the file should not change before it is sent.
        body.source.appendFile(path, size.value());
        // This line break belongs to the next delimiter and not to the file's content.
        body.source.appendBytes("\r\n");
    }
    for (const FormElement &value : form.formValues)
        body.source.appendBytes(
            delimiter + "\r\nContent-Disposition: " + formDataDisposition(value.key).toUtf8() +
            "\r\n\r\n" + value.value.toUtf8() + "\r\n");
    // A form without files or values still gets this closing line, so its body is not empty.
    body.source.appendBytes(delimiter + "--\r\n");
    return body;
}

// contentType stays unset, so headersForBody leaves the request's headers as they are. The same
// goes for uploads.
ComposedBody textBody(const QString &text)
{
    ComposedBody body;
    body.kind = ComposedBody::Kind::Text;
    body.source.appendBytes(text.toUtf8());
    return body;
}

} // namespace

Result<ComposedBody, QvCurlError> composedBody(const UlvoRequest &request)
{
    const std::shared_ptr<const PayloadType> payload = request.body();
    if (!payload || request.method() == QvHttpMethod::Head)
        return ComposedBody{};
    if (const auto form = std::dynamic_pointer_cast<const FormPayload>(payload)) {
        if (form->data().type == FormType::Multipart)
            return multipartBody(form->data(), request);
        return textBody(form->bodyText());
    }
    if (const auto document = std::dynamic_pointer_cast<const DocumentPayload>(payload))
        return textBody(document->bodyText());
    if (const auto file = std::dynamic_pointer_cast<const FilePayload>(payload)) {
        const QString path = file->data().path();
        const auto size = fileSize(path);
        if (!size)
            return size.error();
        ComposedBody body;
        body.kind = ComposedBody::Kind::Upload;
        body.source.appendFile(path, size.value());
        return body;
    }
    if (const auto collection = std::dynamic_pointer_cast<const CollectionPayload>(payload))
        return textBody(collection->bodyText());
    // A payload of another type is treated like no payload at all.
    return ComposedBody{};
}

// Three cases for a multipart body with boundary X: `multipart/form-data` becomes
// `multipart/form-data; boundary=X`; a value that names its own boundary stays, since
// multipartBody already used that one; another type, such as `text/plain`, stays as the user wrote
// it.
QList<Header> headersForBody(QList<Header> headers, const ComposedBody &body)
{
    if (!body.contentType)
        return headers;
    for (Header &header : headers) {
        if (Header::normalizedKey(header.key) != QLatin1String("content-type"))
            continue;
        const QString value = header.value.trimmed();
        // Reading the boundary back from body.contentType cannot come up empty, because
        // multipartBody always writes that parameter.
        if (value.startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive) &&
            !boundaryParameter(value))
            header.value =
                value + QStringLiteral("; boundary=") + *boundaryParameter(*body.contentType);
        return headers;
    }
    headers.append(Header{QStringLiteral("Content-Type"), *body.contentType});
    return headers;
}

CurlRequestComposer::CurlRequestComposer(ComposedBody body) : m_body(std::move(body))
{}

// Setting goes on after a refusal, so the handle may be partly configured when an error comes
// back; it must not be performed then.
std::optional<QvCurlError> CurlRequestComposer::composeRequest(CURL *curl,
                                                               const UlvoRequest &request)
{
    const QvHttpMethod method = request.method();
    const QString custom = methodText(request);
    CurlOptionCheck options;
    switch (m_body.kind) {
    case ComposedBody::Kind::None:
        if (method == QvHttpMethod::Head) {
            options.require(curlSetOption(curl, CURLOPT_NOBODY, 1L));
        } else if (method == QvHttpMethod::Post) {
            // An empty POST; without POSTFIELDS libcurl would read the body from stdin.
            options.require(curlSetOffset(curl, CURLOPT_POSTFIELDSIZE_LARGE, 0));
            // libcurl keeps this pointer instead of copying the text, and a string literal lives
            // long enough for that.
            options.require(curlSetOption(curl, CURLOPT_POSTFIELDS, ""));
        } else if (method == QvHttpMethod::Put) {
            options.require(curlSetOption(curl, CURLOPT_INFILESIZE, 0L));
            options.require(curlSetOption(curl, CURLOPT_CUSTOMREQUEST, custom));
        } else if (method != QvHttpMethod::Get) {
            // Only the method's name changes; to libcurl this is still a request without a body.
            options.require(curlSetOption(curl, CURLOPT_CUSTOMREQUEST, custom));
        }
        // GET and HEAD are complete here. The shared step at the end would name them as custom
        // methods too.
        return options.failure();
    case ComposedBody::Kind::Text:
        // The bytes move into a member because libcurl reads them after this function has
        // returned. Their size is given explicitly, since libcurl would otherwise stop at the
        // first zero byte.
        m_posted = m_body.source.inMemoryBytes().value_or(QByteArray());
        // POSTFIELDS is read in place during the transfer; m_posted lives as long as the handle.
        options.require(curlSetOffset(curl, CURLOPT_POSTFIELDSIZE_LARGE, m_posted.size()));
        options.require(curlSetOption(curl, CURLOPT_POSTFIELDS, m_posted.constData()));
        break;
    case ComposedBody::Kind::Multipart:
    case ComposedBody::Kind::Upload: {
        // The reader is opened before any option is set, so an unreadable file fails the request
        // before anything is sent.
        m_reader = std::make_unique<BodyReader>(m_body.source);
        if (const auto failure = m_reader->open())
            return QvCurlError(
                CURLE_READ_ERROR,
                QStringLiteral("A file of the body cannot be read: %1").arg(*failure));
        if (m_body.kind == ComposedBody::Kind::Upload) {
            options.require(curlSetOption(curl, CURLOPT_UPLOAD, 1L));
            options.require(curlSetOffset(curl, CURLOPT_INFILESIZE_LARGE, m_body.source.size()));
        } else {
            // With POST set and no POSTFIELDS, libcurl asks the read callback for the body. The
            // size, known in advance, lets it announce a Content-Length.
            options.require(curlSetOption(curl, CURLOPT_POST, 1L));
            options.require(curlSetOffset(curl, CURLOPT_POSTFIELDSIZE_LARGE, m_body.source.size()));
        }
        // readBody and seekBody cast this pointer back to BodyReader, so it must be exactly that
        // type before it becomes void.
        options.require(curlSetOption(curl, CURLOPT_READDATA, static_cast<void *>(m_reader.get())));
        options.require(curlSetReadFunction(curl, &CurlRequestComposer::readBody));
        // libcurl has to rewind when it sends the body again, for instance after a redirect or an
        // authentication challenge.
        options.require(curlSetOption(curl, CURLOPT_SEEKDATA, static_cast<void *>(m_reader.get())));
        options.require(curlSetSeekFunction(curl, &CurlRequestComposer::seekBody));
        // An upload is a PUT to libcurl; any other method is named.
        if (m_body.kind == ComposedBody::Kind::Upload) {
            options.require(curlSetOption(curl, CURLOPT_CUSTOMREQUEST, custom));
            // Falling through would skip the name for a POST, and an upload left unnamed goes out
            // as a PUT.
            return options.failure();
        }
        break;
    }
    }
    // The body options above already make this a POST. Naming it would also force POST onto the
    // requests that follow a redirect, whatever CURLOPT_POSTREDIR says. Other methods need the
    // name: a GET with a text body would otherwise go out as a POST.
    if (method != QvHttpMethod::Post)
        options.require(curlSetOption(curl, CURLOPT_CUSTOMREQUEST, custom));
    return options.failure();
}

// Fills at most size * count bytes. libcurl takes 0 as the end of the body, so a negative result
// must become the abort code, which ends the transfer; cast to size_t it would be a huge count.
size_t CurlRequestComposer::readBody(char *buffer, size_t size, size_t count, void *reader)
{
    const qint64 n = static_cast<BodyReader *>(reader)->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int CurlRequestComposer::seekBody(void *reader, curl_off_t offset, int origin)
{
    // Offsets are handled only from the start of the body. CANTSEEK leaves libcurl free to try
    // another way, while FAIL below ends the transfer.
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return static_cast<BodyReader *>(reader)->seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

} // namespace ulvo
