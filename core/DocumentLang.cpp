/*
 * Turns a stored raw number into a document language and gives the language's MIME text and
 * highlighting answer.
 */
#include "core/DocumentLang.h"

namespace ulvo {

std::optional<DocumentLang> documentLangFromRawValue(int raw)
{
    // TypeScript must stay the last case, as it is the upper bound: 32 is accepted, while 33 and
    // -1 give nullopt.
    if (raw >= 0 && raw <= static_cast<int>(DocumentLang::TypeScript))
        return static_cast<DocumentLang>(raw);
    return std::nullopt;
}

QString mimeType(DocumentLang language)
{
    switch (language) {
    case DocumentLang::JSON:
        return QStringLiteral("application/json");
    case DocumentLang::HTML:
        return QStringLiteral("text/html");
    case DocumentLang::XHTML:
    case DocumentLang::XML:
        return QStringLiteral("text/xml");
    case DocumentLang::SVG:
        return QStringLiteral("image/svg+xml");
    case DocumentLang::MarkDown:
        return QStringLiteral("text/markdown");
    // Languages without a case of their own, such as Bash or SQL, are served as plain text.
    default:
        return QStringLiteral("text/plain");
    }
}

bool hasHighlighterName(DocumentLang language)
{
    return language != DocumentLang::Text && language != DocumentLang::URL &&
           language != DocumentLang::Separator;
}

} // namespace ulvo
