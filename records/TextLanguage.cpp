/*
 * Guesses a text's language from its first significant character. A brace or bracket leads to a
 * full JSON parse, while "<" leads to a scan that steps over declarations, comments and document
 * types until the first element decides. Text that fits neither path, or breaks off within it,
 * gets no language.
 */
#include "records/TextLanguage.h"

#include "base/JsonText.h"

#include <QSet>

namespace ulvo {

namespace {

// Markup is recognised by its start; a prologue longer than this is not looked through.
constexpr qsizetype maxPrologueLength = 4096;

// QChar::isSpace() does not cover U+FEFF, the byte order mark, so it is tested separately.
bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// Elements an HTML fragment typically opens with; any other element reads as XML.
bool isHtmlElement(const QString &name)
{
    static const QSet<QString> names{
        "a",      "abbr",   "article", "aside",   "b",        "blockquote", "body",   "br",
        "button", "code",   "dd",      "div",     "dl",       "dt",         "em",     "fieldset",
        "figure", "footer", "form",    "h1",      "h2",       "h3",         "h4",     "h5",
        "h6",     "head",   "header",  "hr",      "html",     "i",          "iframe", "img",
        "input",  "label",  "li",      "link",    "main",     "meta",       "nav",    "ol",
        "p",      "pre",    "script",  "section", "select",   "small",      "span",   "strong",
        "style",  "table",  "tbody",   "td",      "textarea", "th",         "thead",  "title",
        "tr",     "u",      "ul"};
    return names.contains(name);
}

std::optional<DocumentLang> markupLanguage(QStringView text)
{
    bool declared = false;
    qsizetype at = 0;
    // Limits where a construct may start, not where it ends: a comment opened before this offset
    // may close beyond it.
    const qsizetype end = std::min(text.size(), maxPrologueLength);
    while (at < end) {
        while (at < end && isBlank(text[at]))
            ++at;
        const QStringView rest = text.mid(at);
        if (!rest.startsWith(u'<'))
            return std::nullopt;
        if (rest.startsWith(u"<?")) {
            // Remembered across rounds, because a declaration changes how the root element is read
            // further down.
            declared = declared || rest.startsWith(u"<?xml", Qt::CaseInsensitive);
            const qsizetype close = rest.indexOf(u"?>");
            if (close < 0)
                return std::nullopt;
            // For "<?xml?><note>" close is 5, so the scan goes on at 7, the "<" of the element.
            at += close + 2;
        } else if (rest.startsWith(u"<!--")) {
            const qsizetype close = rest.indexOf(u"-->");
            if (close < 0)
                return std::nullopt;
            at += close + 3;
        } else if (rest.startsWith(u"<!doctype", Qt::CaseInsensitive)) {
            // 9 is the length of "<!doctype". The character after "html" must end the word:
            // "html>" passes, "htmlx" does not. A match wins even after an XML declaration.
            const QStringView type = rest.mid(9).trimmed();
            if (type.startsWith(u"html", Qt::CaseInsensitive) &&
                (type.size() == 4 || !type[4].isLetterOrNumber()))
                return DocumentLang::HTML;
            const qsizetype close = rest.indexOf(u'>');
            if (close < 0)
                return std::nullopt;
            at += close + 1;
        } else {
            qsizetype nameEnd = 1;
            while (nameEnd < rest.size() &&
                   (rest[nameEnd].isLetterOrNumber() || rest[nameEnd] == u'-' ||
                    rest[nameEnd] == u'_' || rest[nameEnd] == u':' || rest[nameEnd] == u'.'))
                ++nameEnd;
            // Rejects "</p>", where no name character follows "<", and "<3", where the name does
            // not begin with a letter. Testing nameEnd first keeps rest[1] in range for a lone
            // "<".
            if (nameEnd == 1 || !rest[1].isLetter())
                return std::nullopt;
            const QString name = rest.mid(1, nameEnd - 1).toString().toLower();
            // Tested before the declaration matters, so an svg root is SVG with or without one.
            if (name == u"svg")
                return DocumentLang::SVG;
            // "<p>" alone is HTML, but after "<?xml ...?>" the same element counts as XML.
            if (!declared && isHtmlElement(name))
                return DocumentLang::HTML;
            return DocumentLang::XML;
        }
    }
    // Reached when the text, or its scanned part, ends without an element, as with a lone comment.
    return std::nullopt;
}

} // namespace

std::optional<DocumentLang> detectedTextLanguage(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    // Also catches empty text, and has to come before text[start] is read.
    if (start == text.size())
        return std::nullopt;
    const QChar first = text[start];
    if (first == u'{' || first == u'[') {
        // Parsed from start because the skipped blanks may include a byte order mark. Text that
        // does not parse gets no language.
        const auto json = parseJson(text.mid(start).toUtf8());
        if (json && (json->is_object() || json->is_array()))
            return DocumentLang::JSON;
        return std::nullopt;
    }
    if (first == u'<')
        return markupLanguage(QStringView(text).mid(start));
    return std::nullopt;
}

} // namespace ulvo
