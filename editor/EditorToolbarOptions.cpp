#include "editor/EditorToolbarOptions.h"

namespace ulvo {

QList<DocumentLang> EditorToolbarOptions::activeLanguages() const
{
    QList<DocumentLang> active = languages;
    if (allowAdditionalLanguages)
        active += additionalFormats();
    return active;
}

QList<StringEncoding> EditorToolbarOptions::encodingsWithIanaNames()
{
    QList<StringEncoding> encodings;
    for (const StringEncoding &encoding : StringEncoding::knownEncodings()) {
        if (encoding.ianaName())
            encodings.append(encoding);
    }
    return encodings;
}

} // namespace ulvo
