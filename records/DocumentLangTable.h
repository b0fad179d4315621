#pragma once

#include "records/DocumentLang.h"

#include <array>
#include <cstddef>

namespace ulvo {

// The comments a language's text may hold (what commentPattern finds).
enum class CommentStyle { None, Markup, CStyle };

// What the application knows of one document language: the title menus show, the name the
// highlighter knows it by (none for languages it does not colour), the MIME type of its text and
// its comments.
struct DocumentLangRow
{
    DocumentLang language;
    const char *title;
    const char *highlighterName;
    const char *mimeType;
    CommentStyle comments;
};

// One row per language, in raw-value order. The build bundles a grammar for every highlighter name
// here (highlighter-service/shared/CMakeLists.txt reads this file), so each row stays on one line.
// clang-format off
inline constexpr auto documentLangRows = std::to_array<DocumentLangRow>({
    {DocumentLang::Text,       "Text",        nullptr,      "text/plain",      CommentStyle::None},
    {DocumentLang::Javascript, "JavaScript",  "javascript", "text/plain",      CommentStyle::CStyle},
    {DocumentLang::JSON,       "JSON",        "json",       "application/json", CommentStyle::None},
    {DocumentLang::HTML,       "HTML",        "markup",     "text/html",       CommentStyle::Markup},
    {DocumentLang::XHTML,      "XHTML",       "markup",     "text/xml",        CommentStyle::Markup},
    {DocumentLang::XML,        "XML",         "xml",        "text/xml",        CommentStyle::Markup},
    {DocumentLang::RegEx,      "RegEx",       "regex",      "text/plain",      CommentStyle::None},
    {DocumentLang::URL,        "URL",         nullptr,      "text/plain",      CommentStyle::None},
    {DocumentLang::SVG,        "SVG",         "xml",        "image/svg+xml",   CommentStyle::None},
    {DocumentLang::HTTP,       "HTTP",        "http",       "text/plain",      CommentStyle::None},
    {DocumentLang::GraphQL,    "GraphQL",     "graphql",    "text/plain",      CommentStyle::CStyle},
    {DocumentLang::MarkDown,   "Markdown",    "markdown",   "text/markdown",   CommentStyle::None},
    {DocumentLang::Separator,  "---",         nullptr,      "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Bash,       "Shell",       "bash",       "text/plain",      CommentStyle::CStyle},
    {DocumentLang::C,          "C",           "c",          "text/plain",      CommentStyle::CStyle},
    {DocumentLang::CPP,        "C++",         "cpp",        "text/plain",      CommentStyle::CStyle},
    {DocumentLang::CSharp,     "C#",          "csharp",     "text/plain",      CommentStyle::CStyle},
    {DocumentLang::CSS,        "CSS",         "css",        "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Elixir,     "Elixir",      "elixir",     "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Go,         "Go",          "go",         "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Groovy,     "Groovy",      "groovy",     "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Java,       "Java",        "java",       "text/plain",      CommentStyle::CStyle},
    {DocumentLang::ObjectiveC, "Objective-C", "objectivec", "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Perl,       "Perl",        "perl",       "text/plain",      CommentStyle::CStyle},
    {DocumentLang::PHP,        "PHP",         "php",        "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Python,     "Python",      "python",     "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Racket,     "Racket",      "racket",     "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Ruby,       "Ruby",        "ruby",       "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Rust,       "Rust",        "rust",       "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Scala,      "Scala",       "scala",      "text/plain",      CommentStyle::CStyle},
    {DocumentLang::SQL,        "SQL",         "sql",        "text/plain",      CommentStyle::CStyle},
    {DocumentLang::Swift,      "Swift",       "swift",      "text/plain",      CommentStyle::CStyle},
    {DocumentLang::TypeScript, "TypeScript",  "typescript", "text/plain",      CommentStyle::CStyle},
});
// clang-format on

// Names the highlighter takes besides the languages' own: what editors send for a language it
// does not colour, and the grammar range highlighting falls back to. The build reads these too.
inline constexpr const char *plainTextHighlighterName = "text";
inline constexpr const char *fallbackHighlighterName = "html";

constexpr const DocumentLangRow &documentLangRow(DocumentLang language)
{
    return documentLangRows[static_cast<std::size_t>(language)];
}

static_assert(
    [] {
        for (std::size_t raw = 0; raw < documentLangRows.size(); ++raw) {
            if (static_cast<std::size_t>(documentLangRows[raw].language) != raw)
                return false;
        }
        return documentLangRows.size() == static_cast<std::size_t>(DocumentLang::TypeScript) + 1;
    }(),
    "one row per document language, in raw-value order");

} // namespace ulvo
