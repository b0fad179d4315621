/*
 * Maps each character style to its enumerator's name as text, without allocating.
 */
#include "platform/markdown/MarkdownStyles.h"

namespace ulvo {

QString toString(CharacterStyle style)
{
    // There is no default case, so compilers that check enum switches can report an enumerator
    // left without a name.
    switch (style) {
    case CharacterStyle::none:
        return QStringLiteral("none");
    case CharacterStyle::bold:
        return QStringLiteral("bold");
    case CharacterStyle::italic:
        return QStringLiteral("italic");
    case CharacterStyle::code:
        return QStringLiteral("code");
    case CharacterStyle::link:
        return QStringLiteral("link");
    case CharacterStyle::image:
        return QStringLiteral("image");
    case CharacterStyle::referencedLink:
        return QStringLiteral("referencedLink");
    case CharacterStyle::referencedImage:
        return QStringLiteral("referencedImage");
    case CharacterStyle::strikethrough:
        return QStringLiteral("strikethrough");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

} // namespace ulvo
