/*
 * Reads the language's table row and turns a null highlighterName into an empty optional.
 */
#include "editor/PrismLanguageName.h"

namespace ulvo {

std::optional<QString> prismLanguageName(DocumentLang language)
{
    if (const char *name = documentLangRow(language).highlighterName)
        return QString::fromLatin1(name);
    return std::nullopt;
}

} // namespace ulvo
