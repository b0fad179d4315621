#pragma once

#include "records/Document.h"
#include "records/Payload.h"

#include <functional>
#include <optional>

namespace ulvo {

// A text document over a link: a Document node's content, the output of text nodes, a
// response body recognised as text. Its text is the body with the document's line ending, as far
// as the document's encoding can carry it. As a request body it is that text with a
// Content-Type naming its kind and character set.
class DocumentPayload : public Payload<Document>, public HeaderPayload
{
public:
    using Payload::Payload;

    // "No values" for an empty text; markdown rendered when asked; JSON re-indented with the
    // editor's indentation when `prettify` is on and the body is valid; else the text.
    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;
    // The notice tells of JSON shown as written because of its depth or size.
    Rendering renderWithNotice(const TextAttributes &attributes,
                               const PayloadFormattingOptions &options) const override;
    // Writes the text in the document's encoding (see writePayloadFile).
    void write(const QString &filePath, bool overwrite) const override;
    bool writeInto(int folder, const QString &fileName, bool overwrite) const override;
    // A new UUID and the kind's extension (txt, html, json, xml, svg, md).
    QString suggestedFileName() const override;
    QString text() const override { return documentText(); }
    ContentType contentType() const override;
    std::optional<DocumentLang> language() const override { return data().language; }
    // HTML and SVG documents, written into the temporary folder of the project the payload
    // belongs to (see setPreviewProjectId); none for a payload of no project.
    std::optional<Previewable> preview() const override;
    // The project whose temporary folder receives this document's preview. A payload made
    // during a run belongs to that run's project from the start (see setCurrentProjectLookup);
    // a node whose document is made off the run's thread (a session window's result) names the
    // project before the payload is posted.
    void setPreviewProjectId(QString projectId) { m_previewProjectId = std::move(projectId); }
    QString bodyText() const override { return documentText(); }
    // --data-raw and the text.
    QStringList curlArguments() const override;
    bool showsLineNumbers() const override { return true; }
    // Content-Type: the kind's MIME type and "; charset=" the encoding's IANA name.
    QList<Header> headers() const override;

    // The body with the document's line ending, converted to the document's encoding (characters
    // it cannot hold replaced) and read back; the body unchanged when the encoding converts
    // nothing.
    QString documentText() const;
    // The text as the bytes a written file holds; FileError when the encoding cannot hold it.
    QByteArray fileBytes() const;

    // The id of the project whose run executes on the calling thread, if any. A payload asks it
    // once, as it is made, so its preview goes to the project of the run that made it however
    // late the output shows it and whichever window is in front by then: two windows running at
    // once each preview in their own project. The application installs it at start-up; until
    // then documents offer no preview. Callable from any thread.
    using CurrentProjectLookup = std::function<std::optional<QString>()>;
    static void setCurrentProjectLookup(CurrentProjectLookup lookup);

private:
    static std::optional<QString> currentProjectId();

    std::optional<QString> m_previewProjectId = currentProjectId();
};

// The kind of a document's text, by its language: JSON, HTML, XML (for XML and XHTML), SVG,
// Markdown, and Text for every other language.
ContentType contentType(DocumentLang language);

// The JSON formatter with the editor's indentation settings, over text or UTF-8 bytes (whose
// strings must be valid UTF-8): the formatted text, or nothing; then, when the text is valid JSON
// that is too deep or would grow too much to format, the notice to show beside it as received.
struct PrettyJson
{
    std::optional<QString> text;
    std::optional<QString> notice;
};
PrettyJson prettyPrintedJson(const QString &text);
PrettyJson prettyPrintedJson(QByteArrayView utf8);

} // namespace ulvo
