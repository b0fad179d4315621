#pragma once

#include "editor/EditorTheme.h"
#include "highlighter-service/shared/LHighlightToken.h"
#include "platform/text/AttributedText.h"
#include "records/DocumentLang.h"

#include <QString>

#include <optional>

namespace ulvo {

// Highlights one piece of code in this process, without the service, into themed styled text:
// documentation pages make one per code block, run it on their rendering thread and put the
// result in place of the block. Each run makes its own JavaScript virtual machine, so operations
// may run on several threads at once.
class HighlightRangeOperation
{
public:
    // `indentWrappedLines` is the "global.options.indentWrappedLines" setting as the caller reads
    // it; `fontSize` the "global.options.fontSize" setting.
    HighlightRangeOperation(QString stringToHighlight, HighlightRange rangeInParent,
                            DocumentLang lang, EditorTheme theme, bool indentWrappedLines = false,
                            QString fontSize = QStringLiteral("Medium"));

    // Computes resultString. Failures of the script leave the text themed but uncoloured.
    void main();

    const QString &stringToHighlight() const { return m_stringToHighlight; }
    // Where the code stands in the caller's text; kept for the caller.
    HighlightRange rangeInParent() const { return m_rangeInParent; }
    DocumentLang lang() const { return m_lang; }
    const std::optional<AttributedText> &resultString() const { return m_resultString; }

private:
    void indentLines(AttributedText &result) const;
    void colourTokens(AttributedText &result, const HighlightTokens &tokens,
                      const QString &languageName) const;

    QString m_stringToHighlight;
    HighlightRange m_rangeInParent;
    DocumentLang m_lang;
    EditorTheme m_theme;
    bool m_indentWrappedLines;
    QString m_fontSize;
    std::optional<AttributedText> m_resultString;
};

} // namespace ulvo
