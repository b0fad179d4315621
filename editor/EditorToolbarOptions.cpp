/*
 * Builds the lists of languages and encodings that an editor toolbar offers.
 */
#include "editor/EditorToolbarOptions.h"

namespace ulvo {

QList<DocumentLang> EditorToolbarOptions::activeLanguages() const
{
    // Works on a copy, so repeated calls do not pile the additional formats onto the member.
    QList<DocumentLang> active = languages;
    if (allowAdditionalLanguages)
        active += additionalFormats();
    return active;
}

EditorToolbarOptions EditorToolbarOptions::forLanguage(const QString &label, DocumentLang language)
{
    // A new object starts with the document editor's defaults, so each list that should differ has
    // to be replaced here. The two switches for the separator and the additional languages keep
    // their default of false.
    EditorToolbarOptions options;
    options.label = label;
    options.options = {};
    options.languages = {language};
    options.encodings = {StringEncoding::utf8};
    options.lineEndings = {DocumentLineEnding::LF, DocumentLineEnding::CR,
                           DocumentLineEnding::CRLF};
    options.setFlags = {};
    options.enabledFlags = {};
    return options;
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
