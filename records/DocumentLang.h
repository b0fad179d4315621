#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace ulvo {

// The languages of a text document; the raw value (case position) is what documents store. What
// is known of each (title, highlighter name, MIME type, comments) is its row in
// DocumentLangTable.h.
enum class DocumentLang : int {
    Text,
    Javascript,
    JSON,
    HTML,
    XHTML,
    XML,
    RegEx,
    URL,
    SVG,
    HTTP,
    GraphQL,
    MarkDown,
    Separator,
    Bash,
    C,
    CPP,
    CSharp,
    CSS,
    Elixir,
    Go,
    Groovy,
    Java,
    ObjectiveC,
    Perl,
    PHP,
    Python,
    Racket,
    Ruby,
    Rust,
    Scala,
    SQL,
    Swift,
    TypeScript,
};

std::optional<DocumentLang> documentLangFromRawValue(int raw);
// The text menus show ("JSON", "Shell" for Bash, "---" for the separator).
QString title(DocumentLang language);
// The first language whose title equals `title` when both are lower-cased ("markdown" finds
// MarkDown; "Bash" finds nothing, since that language's title is "Shell").
std::optional<DocumentLang> documentLangFromTitle(const QString &title);
// Text, JSON, HTML, XML, Markdown: what language menus always offer.
const QList<DocumentLang> &basicFormats();
// The separator, then 22 programming languages; added to menus when the editor's additional
// formats are switched on.
const QList<DocumentLang> &additionalFormats();
// A pattern matching one comment of the language (markup comments for HTML, XHTML and XML,
// C-style block comments for JavaScript and the additional formats); nothing for the others.
std::optional<QRegularExpression> commentPattern(DocumentLang language);
QString mimeType(DocumentLang language);
// Every language can be highlighted except plain text, URLs and the menu separator.
bool hasHighlighterName(DocumentLang language);

} // namespace ulvo
