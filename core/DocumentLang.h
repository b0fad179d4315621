#pragma once

#include <QString>

#include <optional>

namespace ulvo {

// The languages of a text document; the raw value (case position) is what documents store.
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
QString mimeType(DocumentLang language);
// Every language can be highlighted except plain text, URLs and the menu separator.
bool hasHighlighterName(DocumentLang language);

} // namespace ulvo
