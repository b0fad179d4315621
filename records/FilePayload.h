#pragma once

#include "records/File.h"
#include "records/Payload.h"

namespace ulvo {

// A reference to a file on disk over a link: a File node's file, or a response body that is
// not text. Shows the file's facts with its path as a link that opens it; as a request body the
// file is uploaded unchanged.
class FilePayload : public Payload<File>, public HeaderPayload
{
public:
    using Payload::Payload;

    // The file's facts, their values in one column at every text size; the path carries an
    // "Open file" action.
    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;
    ContentType contentType() const override { return ContentType::Binary; }
    QString bodyText() const override { return {}; }
    // --upload-file and the file's path.
    QStringList curlArguments() const override;
    // Content-Type: the file's MIME type.
    QList<Header> headers() const override;
};

} // namespace ulvo
