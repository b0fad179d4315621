/*
 * Builds themed styled text for one piece of code, running the JavaScript highlighter in the
 * calling thread. main() lays the theme's default formats over the whole string, asks for tokens,
 * then lets indentLines set paragraph formats and colourTokens merge character formats into the
 * same local text. The result member is assigned only once that text is complete, so it stays
 * empty until main() has run.
 */
#include "editor/HighlightRangeOperation.h"

#include "editor/PrismLanguageName.h"
#include "highlighter-service/shared/UlvoJSContext.h"

#include <QHash>

namespace ulvo {

namespace {

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x85;
}

} // namespace

HighlightRangeOperation::HighlightRangeOperation(QString stringToHighlight,
                                                 HighlightRange rangeInParent, DocumentLang lang,
                                                 EditorTheme theme, bool indentWrappedLines,
                                                 QString fontSize)
    : m_stringToHighlight(std::move(stringToHighlight)), m_rangeInParent(rangeInParent),
      m_lang(lang), m_theme(std::move(theme)), m_indentWrappedLines(indentWrappedLines),
      m_fontSize(std::move(fontSize))
{}

void HighlightRangeOperation::main()
{
    const DefaultTextAttributes defaults = m_theme.defaultTextAttributes(m_fontSize);
    AttributedText result(m_stringToHighlight, defaults.format, defaults.paragraph);
    if (m_lang == DocumentLang::Text) {
        // Plain text ends here, without the wrapped-line indent even when m_indentWrappedLines is
        // set.
        m_resultString = std::move(result);
        return;
    }
    const QString languageName =
        prismLanguageName(m_lang).value_or(QString::fromLatin1(fallbackHighlighterName));
    HighlightTokens tokens;
    // Without a grammar no virtual machine is made and the token list stays empty, so colourTokens
    // changes nothing.
    if (UlvoJSContext::hasGrammar(languageName)) {
        // A script stopped at its time limit gives no tokens, like any other failure.
        UlvoJSContext context(languageName);
        tokens = context.highlightTokens(m_stringToHighlight, languageName);
    }
    if (m_indentWrappedLines)
        indentLines(result);
    colourTokens(result, tokens, languageName);
    m_resultString = std::move(result);
}

// Wrapped lines continue under the line's own indent plus three characters. A line is its text
// and its terminator; a CR LF pair ends one line.
void HighlightRangeOperation::indentLines(AttributedText &result) const
{
    const QString &text = m_stringToHighlight;
    const qreal unit = codeCharacterWidth();
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineTerminator(text[end]))
            ++end;
        // A tab adds a flat 4 wherever it stands, not up to the next tab stop: a space and a tab
        // give 5.
        int indent = 0;
        for (qsizetype i = start; i < end; ++i) {
            if (text[i] == u' ')
                indent += 1;
            else if (text[i] == u'\t')
                indent += 4;
            else
                break;
        }
        // Moves past the terminator so the paragraph range covers it and the next line starts
        // after it: in "a\r\nb" `end` goes from 1 to 3. A last line without a terminator stays at
        // the text's end, which stops the loop.
        if (end < text.size())
            end += (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
        QTextBlockFormat paragraph;
        const qreal headIndent = unit * (indent + 3);
        paragraph.setLeftMargin(headIndent);
        // The negative indent cancels the margin for the first row only. With 4 leading spaces and
        // a unit of 8, the margin is 56: the first row starts at 0, wrapped rows at 56.
        paragraph.setTextIndent(-headIndent);
        result.setParagraphFormat(start, end - start, paragraph);
        start = end;
    }
}

void HighlightRangeOperation::colourTokens(AttributedText &result, const HighlightTokens &tokens,
                                           const QString &languageName) const
{
    const HighlightAttributeTag tag = m_lang == DocumentLang::RegEx
                                          ? HighlightAttributeTag::regex
                                          : HighlightAttributeTag::defaultTag;
    // Tag and language are fixed for the whole call, so the token type alone identifies a format.
    // Empty formats are kept too, which saves repeated theme lookups.
    QHash<QString, QTextCharFormat> cache;
    for (const LHighlightToken &token : tokens) {
        auto cached = cache.constFind(token.type);
        if (cached == cache.constEnd()) {
            // Entries and their properties in order: a later one wins where two set one key.
            QTextCharFormat format;
            for (const EditorThemeAttribute &attribute : m_theme.attributes(token.type, tag)) {
                for (const EditorThemeProperty &property : attribute.properties)
                    property.forLanguage(languageName).applyTo(format);
            }
            cached = cache.insert(token.type, format);
        }
        if (!cached->properties().isEmpty())
            result.mergeCharFormat(token.range.location, token.range.length, *cached);
    }
}

} // namespace ulvo
