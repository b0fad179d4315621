#pragma once

#include "records/Document.h"
#include "records/Media.h"
#include "records/Payload.h"

#include <memory>
#include <optional>
#include <utility>

namespace ulvo {

// An HTTP response body (a Media) from the Client node to whatever is linked to its output: the
// output viewer shows it, the File node saves it, a Request node sends it on, the Document and
// Query nodes read it as a document. Every answer reads the body file anew (never more than
// once per answer); a body whose file is gone reads as empty.
class MediaPayload : public Payload<std::shared_ptr<Media>>
{
public:
    using Payload::Payload;

    // By kind: markdown rendered, JSON (re-indented when asked), an inline image, a short
    // listing for PDF and unsupported bodies, else the text. Bytes that are not valid in the
    // body's encoding show as U+FFFD rather than emptying the text.
    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;

    // The notice tells of bytes not valid in the body's encoding, and of JSON left unformatted
    // because of them or of its depth or size.
    Rendering renderWithNotice(const TextAttributes &attributes,
                               const PayloadFormattingOptions &options) const override;
    // Copies the body file (see writePayloadFile).
    void write(const QString &filePath, bool overwrite) const override;
    bool writeInto(int folder, const QString &fileName, bool overwrite) const override;
    // The server's file name, the URL's last component when it has an extension, else a name
    // from the URL's host (or last component) and the body's extension.
    QString suggestedFileName() const override;
    // The body read in its resolved encoding; empty when it cannot be read.
    QString text() const override;
    ContentType contentType() const override { return media().contentType(); }
    std::optional<DocumentLang> language() const override;
    // HTML, PDF, image and SVG bodies.
    std::optional<Previewable> preview() const override;
    // When the body's language has a highlighter.
    bool showsLineNumbers() const override;

    // The body as a document of its language; nothing for kinds without one.
    std::optional<Document> asDocument() const;
    // What stands for the body as a request body: a document payload for text, else a file
    // payload of the body file.
    std::shared_ptr<PayloadType> asDocumentOrFilePayload() const;

private:
    const Media &media() const { return *data(); }
    std::optional<QByteArray> readBody() const;
    QString readText() const;
    // The body in its encoding as it can be shown, with the notice when bytes were replaced.
    std::pair<QString, std::optional<QString>> readShownText() const;
};

} // namespace ulvo
