#pragma once

#include <QString>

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

QString mimeType(ContentType type);

} // namespace ulvo
