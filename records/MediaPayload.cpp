/*
 * Presents a response body kept in a file as text, styled output, an exported file, a preview or a
 * document. The file is opened anew for each such reading, while the kind and the text encoding
 * come from the shared Media. Rendering picks a form by language and kind, and falls back to a
 * small table of facts for what it cannot draw. Problems with the bytes travel beside the text as
 * a notice, and export streams the file instead of loading it.
 */
#include "records/MediaPayload.h"

#include "base/FileError.h"
#include "base/PayloadFile.h"
#include "platform/markdown/MarkdownPresets.h"
#include "platform/text/InlineImage.h"
#include "records/ByteCount.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/MimeSniffer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QUuid>

namespace ulvo {

namespace {

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

AttributedText listing(const Media &media, NamedColors::Appearance appearance)
{
    // Stands in for a body that is not drawn: two rows, the content type as received and the size,
    // with the fraction of a byte cut off by the cast.
    QvCollection rows;
    rows.elements.append(std::make_shared<QvCollectionElement>(QStringLiteral("content-type"),
                                                               media.rawContentType(), QString()));
    rows.elements.append(std::make_shared<QvCollectionElement>(
        QStringLiteral("size"),
        formatByteCount(qint64(media.totalBytes()), ByteCountUnits::kilobytesAndMegabytes),
        QString()));
    return attributedTable(rows, appearance);
}

// The image at the size it is shown, decoded for a screen of `devicePixelRatio`.
std::optional<AttributedText> inlineImage(const QString &path, qreal devicePixelRatio)
{
    const QImage image = InlineImage::read(path, devicePixelRatio);
    if (image.isNull())
        return std::nullopt;
    AttributedText text;
    // The area is in device-independent units: an image of 800 by 600 pixels with a pixel ratio of
    // 2 takes up 400 by 300.
    text.appendAttachment(image, QRectF(QPointF(0, 0), image.deviceIndependentSize()));
    text.append(QStringLiteral("\n"));
    QTextBlockFormat paragraph;
    paragraph.setAlignment(Qt::AlignRight);
    paragraph.setTopMargin(20);
    paragraph.setBottomMargin(20);
    text.setParagraphFormat(0, text.size(), paragraph);
    return text;
}

} // namespace

std::optional<QByteArray> MediaPayload::readBody() const
{
    // A file that cannot be opened gives nothing, whereas an empty body gives an empty array;
    // callers depend on that difference.
    QFile file(media().path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString MediaPayload::readText() const
{
    const auto bytes = readBody();
    if (!bytes)
        return {};
    // Decoding is strict, so a body with invalid bytes yields an empty string, just as an
    // unreadable file does. readShownText() is the variant that tells these cases apart.
    return media().resolvedStringEncoding().decode(*bytes).value_or(QString());
}

QString MediaPayload::text() const
{
    return readText();
}

std::optional<DocumentLang> MediaPayload::language() const
{
    return documentLang(contentType());
}

bool MediaPayload::showsLineNumbers() const
{
    const auto lang = language();
    return lang && hasHighlighterName(*lang);
}

namespace {

QString replacedBytesNotice(const StringEncoding &encoding)
{
    // Both values go into one arg() call, so a "%2" inside the encoding's name would not be taken
    // for a placeholder.
    return QCoreApplication::translate(
               "MediaPayload",
               "This body holds bytes that are not valid in the encoding %1; they are shown as %2.")
        .arg(encoding.displayName(), QChar(QChar::ReplacementCharacter));
}

} // namespace

std::pair<QString, std::optional<QString>> MediaPayload::readShownText() const
{
    const auto bytes = readBody();
    if (!bytes)
        return {};
    // Strict decoding comes first because its success proves that no notice is needed. Lossy
    // decoding follows, with a notice about the replaced bytes, and if that fails too the text is
    // empty and the notice says why. An unreadable file has already returned an empty text without
    // a notice.
    const StringEncoding encoding = media().resolvedStringEncoding();
    if (auto text = encoding.decode(*bytes))
        return {std::move(*text), std::nullopt};
    if (auto text = encoding.decodeLossy(*bytes))
        return {std::move(*text), replacedBytesNotice(encoding)};
    return {QString(), QCoreApplication::translate("MediaPayload",
                                                   "This body is not shown: its encoding %1 is not "
                                                   "supported.")
                           .arg(encoding.displayName())};
}

AttributedText MediaPayload::render(const TextAttributes &attributes,
                                    const PayloadFormattingOptions &options) const
{
    return renderWithNotice(attributes, options).text;
}

MediaPayload::Rendering
MediaPayload::renderWithNotice(const TextAttributes &attributes,
                               const PayloadFormattingOptions &options) const
{
    const ContentType kind = contentType();
    const auto plain = [&](const QString &text) {
        return AttributedText(text, attributes.character, attributes.paragraph);
    };
    // Tested before the kinds below. With renderMarkdown off, a Markdown body goes on through them
    // and is shown as its source.
    if (language() == DocumentLang::MarkDown && options.renderMarkdown) {
        auto [text, notice] = readShownText();
        return {markdownAttributedString(text, attributes.appearance), std::move(notice)};
    }
    if (kind == ContentType::JSON) {
        // A JSON body is shown as UTF-8 whatever its declared charset, re-indented when it is
        // valid JSON in valid UTF-8; it is read once for both, and only decoded when it is not
        // re-indented, so a big body is never held as bytes, text and re-indented text at once.
        const auto bytes = readBody();
        if (!bytes)
            return {plain(QString()), std::nullopt};
        // Checked before formatting, because fromUtf8 replaces invalid bytes silently and the
        // notice has to say so. Its wording depends on whether the user asked for formatted output
        // and is not getting it.
        if (!bytes->isValidUtf8()) {
            const QString notice =
                options.prettify
                    ? QCoreApplication::translate("MediaPayload",
                                                  "This JSON is shown as received, not "
                                                  "formatted: its bytes are not valid UTF-8 "
                                                  "(the invalid ones are shown as %1).")
                          .arg(QChar(QChar::ReplacementCharacter))
                    : replacedBytesNotice(StringEncoding::utf8);
            return {plain(QString::fromUtf8(*bytes)), notice};
        }
        if (options.prettify) {
            PrettyJson pretty = prettyPrintedJson(QByteArrayView(*bytes));
            // When there is no formatted text, the body is shown as received, with whatever notice
            // the formatter gave.
            if (pretty.text)
                return {plain(*pretty.text), std::nullopt};
            return {plain(QString::fromUtf8(*bytes)), std::move(pretty.notice)};
        }
        return {plain(QString::fromUtf8(*bytes)), std::nullopt};
    }
    if (kind == ContentType::Image) {
        // An image that cannot be decoded falls back to the table, so the user still sees its type
        // and size.
        if (auto image = inlineImage(media().path(), attributes.devicePixelRatio))
            return {std::move(*image), std::nullopt};
        return {listing(media(), attributes.appearance), std::nullopt};
    }
    if (kind == ContentType::PDF || kind == ContentType::Unsupported)
        return {listing(media(), attributes.appearance), std::nullopt};
    auto [text, notice] = readShownText();
    return {plain(text), std::move(notice)};
}

namespace {

// Copies the body file into the file being written, a mebibyte at a time.
std::function<bool(QFileDevice &)> copyFrom(QFile &body)
{
    // Runs while the arguments of the write call are evaluated, so a body that cannot be opened
    // throws before the target file is touched.
    if (!body.open(QIODevice::ReadOnly))
        throw FileError(FileError::Kind::BadData,
                        body.fileName() + QStringLiteral(": ") + body.errorString());
    // The function keeps a reference to `body`, which therefore has to outlive the write; both
    // callers hold it as a local variable for that reason.
    return [&body](QFileDevice &target) {
        QByteArray chunk;
        // A body of 2.5 MiB takes three rounds, so memory use stays at about one chunk whatever
        // the size.
        while (!(chunk = body.read(qsizetype(1) << 20)).isEmpty()) {
            if (target.write(chunk) != chunk.size())
                return false;
        }
        // read() returns an empty array at the end of the file and on an error alike. Without this
        // check a copy cut short by a read error would count as complete.
        return body.error() == QFileDevice::NoError;
    };
}

} // namespace

void MediaPayload::write(const QString &filePath, bool overwrite) const
{
    QFile body(media().path());
    writePayloadFile(filePath, overwrite, copyFrom(body));
}

bool MediaPayload::writeInto(int folder, const QString &fileName, bool overwrite) const
{
    QFile body(media().path());
    writePayloadFileAt(folder, fileName, overwrite, copyFrom(body));
    return true;
}

QString MediaPayload::suggestedFileName() const
{
    const Media &body = media();
    // Names are tried from the most to the least specific: the server's proposal, the last part of
    // the URL, the host, then a random UUID. Each must pass safeFileName(), since they come from
    // outside and end up as a file on disk.
    if (const auto &name = body.filename(); name) {
        if (const auto safe = safeFileName(*name))
            return *safe;
    }
    const std::optional<QUrl> &origin = body.originalURL();
    const QString lastComponent = origin ? origin->fileName() : QString();
    // The last part counts only with a suffix: "report.csv" is used whole, while "export" is
    // passed over here because it does not tell the file type.
    if (origin && !QFileInfo(lastComponent).suffix().isEmpty()) {
        if (const auto safe = safeFileName(lastComponent))
            return *safe;
    }
    if (body.contentType() != ContentType::Unsupported) {
        const QString host = origin ? origin->host() : QString();
        // For a known kind the host becomes the stem and the kind supplies the extension. The UUID
        // steps in when there is no usable host.
        const QString stem = safeFileName(host).value_or(newUuidText());
        return stem + QLatin1Char('.') + fileExtension(body.contentType());
    }
    // With an unsupported kind the last part of the URL can still serve as the stem, and the
    // extension is sniffed from the file's content: "export" with nothing recognised becomes
    // "export.dat".
    const QString stem = safeFileName(lastComponent).value_or(newUuidText());
    const auto sniffed = sniffedMimeType(body.path());
    return stem + QLatin1Char('.') + (sniffed ? sniffed->ext : QStringLiteral("dat"));
}

std::optional<Previewable> MediaPayload::preview() const
{
    const ContentType kind = contentType();
    if (kind != ContentType::HTML && kind != ContentType::PDF && kind != ContentType::Image &&
        kind != ContentType::SVG)
        return std::nullopt;
    // Kinds outside textualTypes() skip charset detection and get UTF-8 merely to fill the field.
    const StringEncoding encoding =
        textualTypes().contains(kind) ? media().resolvedStringEncoding() : StringEncoding::utf8;
    std::optional<QString> description;
    if (media().originalURL())
        description = media().originalURL()->toString(QUrl::FullyEncoded);
    return Previewable{media().url(), media().rawContentType(), encoding, description};
}

std::optional<Document> MediaPayload::asDocument() const
{
    const ContentType kind = contentType();
    if (kind == ContentType::Unsupported)
        return std::nullopt;
    const auto lang = documentLang(kind);
    if (!lang)
        return std::nullopt;
    // A body that cannot be read or strictly decoded still gives a document, with empty text.
    // Nothing is returned only for kinds without a document language.
    return Document(*lang, readText(), media().resolvedStringEncoding());
}

std::shared_ptr<PayloadType> MediaPayload::asDocumentOrFilePayload() const
{
    if (textualTypes().contains(contentType())) {
        // A textual kind without a document language falls through and is passed on as a file.
        if (auto document = asDocument())
            return std::make_shared<DocumentPayload>(std::move(*document));
    }
    // The name is handed on only in its reduced form and left out if none is usable. The body
    // itself is passed by URL, without being read here.
    const std::optional<QString> name =
        media().filename() ? safeFileName(*media().filename()) : std::nullopt;
    return std::make_shared<FilePayload>(File{name, QString(), media().url()});
}

} // namespace ulvo
