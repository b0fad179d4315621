#pragma once

#include "records/DocumentLang.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// Body kinds. Kinds are compared through their MIME texts; "Unsupported" marks an unsupported one.
enum class ContentType {
    Text,
    HTML,
    XHTML,
    XML,
    SVG,
    JSON,
    Image,
    Binary,
    UrlEncodedForm,
    MultiPartForm,
    Collection,
    PDF,
    Markdown,
    GraphQLQuery,
    Unsupported,
    AnyType,
};

// The kind's MIME text, which is also its stored form ("text/plain", ..., "ulvo/collection",
// "graphql", "Unsupported", "AnyType").
QString mimeType(ContentType type);
// The kind whose MIME text is exactly `text` (case-sensitive); nothing for any other text.
std::optional<ContentType> contentTypeFromMimeText(const QString &text);

// The kinds whose bodies are text: Text, HTML, XHTML, XML, SVG, JSON, Markdown, GraphQLQuery.
const QList<ContentType> &textualTypes();

// The kind of a Content-Type header value: its main type (lower-cased, trimmed, parameters
// dropped) looked up in the application's MIME table; Unsupported when it is not listed.
ContentType contentTypeFromHeaderValue(const QString &headerValue);
// The kind a word of the MIME table names ("json", "svg" gives Text); Unsupported for others.
ContentType contentTypeFromKindName(const QString &kindName);
// The MIME table as read from its "<mime>;<kind>" lines (lines that do not split into two
// parts, or name an unknown kind, are skipped; a later line wins). Empty for unreadable text.
QHash<QString, ContentType> parseHeaderValueTable(const QString &text);
// The application's MIME table, read once from its resource.
const QHash<QString, ContentType> &headerValueTable();

// The file extension (without the dot) for a kind: txt, html, json, xml, svg, pdf, md; "dat"
// for every other kind.
QString fileExtension(ContentType type);
// The first document language whose MIME type equals the kind's (XML bodies are edited as
// XHTML); nothing for kinds no language has (XHTML, images, forms, ...).
std::optional<DocumentLang> documentLang(ContentType type);

} // namespace ulvo
