/*
 * Presents a stored document as a payload: text to show, bytes to write, a preview file, curl
 * arguments and headers. documentText is the common source, passing the body through the
 * document's line ending and encoding; prettified JSON is the exception and is built from the raw
 * body. The language chooses the content type, which in turn steers formatting, file extension,
 * preview and header. A text that cannot be encoded makes writing throw, which preview turns into
 * no result.
 */
#include "records/DocumentPayload.h"

#include "base/AppSupport.h"
#include "base/FileError.h"
#include "base/PayloadFile.h"
#include "json-formatter/UlvoJSONFormatter.h"
#include "platform/markdown/MarkdownPresets.h"
#include "records/CollectionPayload.h"
#include "records/GlobalSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QUuid>

#include <algorithm>
#include <mutex>

namespace ulvo {

namespace {

// A payload may be made while other statics are still being initialised: the lookup is made on
// first use.
struct ProjectLookup
{
    // Guards lookup, which may be set on one thread while another asks for the project.
    std::mutex mutex;
    DocumentPayload::CurrentProjectLookup lookup;
};

ProjectLookup &projectLookup()
{
    static ProjectLookup shared;
    return shared;
}

} // namespace

// Languages without a content type of their own, such as Javascript or GraphQL, count as Text.
// XHTML counts as XML, so unlike HTML it gets no preview.
ContentType contentType(DocumentLang language)
{
    switch (language) {
    case DocumentLang::JSON:
        return ContentType::JSON;
    case DocumentLang::HTML:
        return ContentType::HTML;
    case DocumentLang::XHTML:
    case DocumentLang::XML:
        return ContentType::XML;
    case DocumentLang::SVG:
        return ContentType::SVG;
    case DocumentLang::MarkDown:
        return ContentType::Markdown;
    default:
        return ContentType::Text;
    }
}

namespace {

// Reads the settings on each call, so a changed indentation applies to the next formatting.
UlvoJSONFormatter editorFormatter()
{
    const Indentation indentation = GlobalSettings::shared().indentation();
    JSONFormatterOptions options;
    options.useTabs = !indentation.usesSpaces;
    // Clamped before the cast to int: a size of 200 gives 64 and -1 gives 0.
    options.spaceWidth = int(std::clamp<qint64>(indentation.size, 0, 64));
    return UlvoJSONFormatter(options);
}

// Has three outcomes: formatted text, a notice saying why there is none, or neither when the error
// has no reason to report. Callers must therefore test the text and not infer success from a
// missing notice.
PrettyJson prettyJsonOf(Result<QString, JSONFormatterError> formatted)
{
    if (formatted)
        return {std::move(formatted).value(), std::nullopt};
    const std::optional<QString> reason = formatted.error().reasonLeftUnformatted();
    if (!reason)
        return {};
    return {std::nullopt,
            QCoreApplication::translate("DocumentPayload",
                                        "This JSON is shown as received, not formatted: %1.")
                .arg(*reason)};
}

} // namespace

PrettyJson prettyPrintedJson(const QString &text)
{
    return prettyJsonOf(editorFormatter().format(text));
}

PrettyJson prettyPrintedJson(QByteArrayView utf8)
{
    return prettyJsonOf(editorFormatter().formatToString(utf8));
}

void DocumentPayload::setCurrentProjectLookup(CurrentProjectLookup lookup)
{
    ProjectLookup &shared = projectLookup();
    std::lock_guard lock(shared.mutex);
    shared.lookup = std::move(lookup);
}

std::optional<QString> DocumentPayload::currentProjectId()
{
    ProjectLookup &shared = projectLookup();
    std::lock_guard lock(shared.mutex);
    // The lookup runs while the mutex is held, and the mutex is not recursive, so a lookup must
    // not call currentProjectId or setCurrentProjectLookup. With no lookup set the result is
    // empty.
    return shared.lookup ? shared.lookup() : std::nullopt;
}

// Encodes and decodes the text so that it shows what the encoding carries. With CRLF, the body
// "a\nb" gives "a\r\nb"; if either step fails, the body comes back as stored, without the
// line-ending rewrite.
QString DocumentPayload::documentText() const
{
    const Document &document = data();
    const QString text = document.bodyWithLineEnding();
    const auto bytes = document.encoding.encode(text, true);
    if (!bytes)
        return document.body;
    return document.encoding.decode(*bytes).value_or(document.body);
}

ContentType DocumentPayload::contentType() const
{
    return ulvo::contentType(data().language);
}

AttributedText DocumentPayload::render(const TextAttributes &attributes,
                                       const PayloadFormattingOptions &options) const
{
    return renderWithNotice(attributes, options).text;
}

PayloadType::Rendering
DocumentPayload::renderWithNotice(const TextAttributes &attributes,
                                  const PayloadFormattingOptions &options) const
{
    // A body of many megabytes is re-indented straight from the body, without the document's
    // text or a UTF-8 copy beside the result.
    std::optional<QString> notice;
    if (contentType() == ContentType::JSON && options.prettify && !data().body.isEmpty()) {
        PrettyJson pretty = prettyPrintedJson(data().body);
        if (pretty.text)
            return {AttributedText(*pretty.text, attributes.character, attributes.paragraph),
                    std::nullopt};
        // JSON that could not be formatted goes on as plain text below, and the notice goes with
        // it.
        notice = std::move(pretty.notice);
    }
    const QString text = documentText();
    if (text.isEmpty())
        return {emptyPayloadPlaceholder(attributes), std::nullopt};
    // No notice can be pending in this branch, since only JSON sets one.
    if (data().language == DocumentLang::MarkDown && options.renderMarkdown)
        return {markdownAttributedString(text, attributes.appearance), std::nullopt};
    return {AttributedText(text, attributes.character, attributes.paragraph), std::move(notice)};
}

QByteArray DocumentPayload::fileBytes() const
{
    // documentText falls back to the stored body when encoding fails, so the result must be tested
    // again here: shown text may fall back, written bytes may not.
    const auto bytes = data().encoding.encode(documentText(), true);
    if (!bytes)
        throw FileError(FileError::Kind::BadData,
                        QStringLiteral("The text cannot be written in its encoding (%1)")
                            .arg(data().encoding.displayName()));
    return *bytes;
}

void DocumentPayload::write(const QString &filePath, bool overwrite) const
{
    // The bytes are made before the file is touched, so a text that cannot be encoded leaves an
    // existing file as it was.
    const QByteArray bytes = fileBytes();
    writePayloadFile(filePath, overwrite,
                     [&](QFileDevice &file) { return file.write(bytes) == bytes.size(); });
}

bool DocumentPayload::writeInto(int folder, const QString &fileName, bool overwrite) const
{
    // As in write, an encoding failure throws before the file is touched; it is never reported as
    // false.
    const QByteArray bytes = fileBytes();
    writePayloadFileAt(folder, fileName, overwrite,
                       [&](QFileDevice &file) { return file.write(bytes) == bytes.size(); });
    return true;
}

QString DocumentPayload::suggestedFileName() const
{
    // Each call makes a new name, so a caller that needs it twice must keep it.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
           fileExtension(contentType());
}

std::optional<Previewable> DocumentPayload::preview() const
{
    const ContentType kind = contentType();
    if (kind != ContentType::HTML && kind != ContentType::PDF && kind != ContentType::Image &&
        kind != ContentType::SVG)
        return std::nullopt;
    if (!m_previewProjectId)
        return std::nullopt;
    const auto folder = AppSupport::projectTemporaryDirectory(*m_previewProjectId);
    if (!folder)
        return std::nullopt;
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(*folder));
    // The fixed .dat ending says nothing of the content, so the MIME type and encoding travel in
    // the Previewable. The fresh UUID gives each call its own file.
    const QString path = QDir(*folder).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".dat"));
    try {
        write(path, true);
    } catch (const Error &) {
        return std::nullopt;
    }
    return Previewable{QUrl::fromLocalFile(path), mimeType(kind), data().encoding,
                       data().createdBy};
}

QStringList DocumentPayload::curlArguments() const
{
    // Two separate arguments, with no shell quoting applied. --data-raw sends a leading "@" as
    // text, where --data would read a file.
    return {QStringLiteral("--data-raw"), documentText()};
}

QList<Header> DocumentPayload::headers() const
{
    const Document &document = data();
    // An encoding without an IANA name gets the charset that charsetDetection assumes when it
    // finds no evidence: ISO Latin 1 for HTML, UTF-8 otherwise.
    QString charset = document.encoding.ianaName().value_or(QString());
    if (charset.isEmpty())
        charset = document.language == DocumentLang::HTML
                      ? StringEncoding::isoLatin1.ianaName().value_or(QStringLiteral("utf-8"))
                      : QStringLiteral("utf-8");
    return {Header{QStringLiteral("Content-Type"),
                   mimeType(contentType()) + QStringLiteral("; charset=") + charset}};
}

} // namespace ulvo
