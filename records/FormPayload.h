#pragma once

#include "records/Form.h"
#include "records/Payload.h"

namespace ulvo {

// A web form from the Form node on its way to a request body: its values, its files and how to
// send them. Shows itself as tables; the transfer composes the real body from the same record.
class FormPayload : public Payload<Form>, public HeaderPayload
{
public:
    using Payload::Payload;

    // The "Form-type" row, then the values and the files under their headings.
    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;
    // Text for a plain-text form, a URL-encoded form for every other type.
    ContentType contentType() const override;
    // The values as key=value pairs joined by "&", percent-encoded only for URL-encoded forms;
    // the files are no part of it.
    QString bodyText() const override;
    // --data-raw and the body text; for multipart forms one --form per file (field=@"path")
    // and one --form-string per value, so that no value can make curl read a file.
    QStringList curlArguments() const override;
    // Content-Type of the form's type; none for an inferred form.
    QList<Header> headers() const override;
};

// The text a form type is shown as: "multipart/form-data", "x-www-form-urlencoded",
// "text/plain", "Auto".
QString displayText(FormType type);

} // namespace ulvo
