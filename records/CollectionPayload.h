#pragma once

#include "records/Form.h"
#include "records/Payload.h"
#include "records/QvCollection.h"

namespace ulvo {

// A key/value collection over a link: the rows of a Collection node, a response's status or
// headers, query parameters, file facts. Shown as a two-column table; as a request body it is a
// URL-encoded form.
class CollectionPayload : public Payload<QvCollection>, public HeaderPayload
{
public:
    using Payload::Payload;

    // "No values" for no rows, else the table; the formatting options are not used.
    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;
    ContentType contentType() const override { return ContentType::Collection; }
    std::optional<DocumentLang> language() const override { return std::nullopt; }
    // Every row as key=value, percent-encoded, joined by "&".
    QString bodyText() const override;
    // --data-raw and the body text.
    QStringList curlArguments() const override;
    // Content-Type: application/x-www-form-urlencoded.
    QList<Header> headers() const override;
};

// Pieces the payload renderings share.

// Where a table's key column ends: at 160 points, or, for a table of a few known keys, far
// enough right for its widest key at the current text size (at the larger sizes a long key
// would otherwise push its value out of the value column).
enum class TableKeyColumn { standard, fitsKeys };

// Their named colours are resolved for the appearance they are shown in and keep their names.

// One line per row: a tab, the key and ":" in bold (right-aligned where the key column ends), a
// tab, the value 10 points further right (one "*" per character for secure rows, with the row's
// own attributes merged in), and the description in the secondary colour; no line break after
// the last row. The text size follows the application's font-size setting.
AttributedText attributedTable(const QvCollection &collection, NamedColors::Appearance appearance,
                               TableKeyColumn column = TableKeyColumn::standard);
// A heading above a table ("Request Headers", "Form Values").
AttributedText sectionHeading(const QString &title, NamedColors::Appearance appearance);
// "No values" in the font of `attributes`, in the tertiary label colour.
AttributedText emptyPayloadPlaceholder(const TextAttributes &attributes);

// A URL-encoded form of every row's key and value, in order (flags, alias and description are
// not looked at).
Form formPairs(const QvCollection &collection);
// key=value pairs joined by "&". With `percentEncode` every character but the ASCII letters and
// digits and ! $ ' ( ) * , - . : = _ ~ becomes %XX of its UTF-8 bytes ("+" too, which servers
// would read as a blank).
QString formURLEncoded(const QList<FormElement> &values, bool percentEncode);

} // namespace ulvo
