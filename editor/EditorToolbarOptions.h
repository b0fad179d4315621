#pragma once

#include "platform/encoding/StringEncoding.h"
#include "records/DocumentLang.h"
#include "records/DocumentLineEnding.h"
#include "records/OptionFlag.h"

#include <QList>
#include <QString>

namespace ulvo {

// A control of the editor toolbar; the toolbar shows those whose value is in its options (5 is
// the line-ending popup, not the language and expand controls together).
enum class EditorToolbarOption : int { language = 1, encoding = 2, expand = 4, lineEnding = 5 };

// What an editor toolbar offers. The defaults are the document editor's; hosts adjust them.
struct EditorToolbarOptions
{
    QString label = QStringLiteral("EDITOR");
    QList<EditorToolbarOption> options{EditorToolbarOption::encoding, EditorToolbarOption::language,
                                       EditorToolbarOption::lineEnding};
    // Offered in the language popup, in order.
    QList<DocumentLang> languages = basicFormats();
    // Offered in the encoding popup, in order: every encoding with an IANA name.
    QList<StringEncoding> encodings = encodingsWithIanaNames();
    QList<DocumentLineEnding> lineEndings{allDocumentLineEndings.begin(),
                                          allDocumentLineEndings.end()};
    // The flags on, and those the flags popover offers.
    QList<OptionFlag> setFlags{OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair};
    QList<OptionFlag> enabledFlags{OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair};
    bool shouldDrawTopSeparator = false;
    // Appends the separator and the programming languages to `languages` in the popup.
    bool allowAdditionalLanguages = false;

    bool has(EditorToolbarOption option) const { return options.contains(option); }
    // `languages`, then the additional ones when allowed; a language in both is listed twice.
    QList<DocumentLang> activeLanguages() const;

    static QList<StringEncoding> encodingsWithIanaNames();
    // An editor of one language kept in UTF-8 (code, a pattern, a note): no controls, the three
    // line endings, no flags on or offered. Hosts add the controls and flags they show.
    static EditorToolbarOptions forLanguage(const QString &label, DocumentLang language);
};

} // namespace ulvo
