#include "records/DocumentLang.h"

#include <array>

namespace ulvo {

std::optional<DocumentLang> documentLangFromRawValue(int raw)
{
    if (raw >= 0 && raw <= static_cast<int>(DocumentLang::TypeScript))
        return static_cast<DocumentLang>(raw);
    return std::nullopt;
}

QString title(DocumentLang language)
{
    static constexpr std::array<const char *, 33> titles{
        "Text", "JavaScript",  "JSON", "HTML",    "XHTML",      "XML",    "RegEx",
        "URL",  "SVG",         "HTTP", "GraphQL", "Markdown",   "---",    "Shell",
        "C",    "C++",         "C#",   "CSS",     "Elixir",     "Go",     "Groovy",
        "Java", "Objective-C", "Perl", "PHP",     "Python",     "Racket", "Ruby",
        "Rust", "Scala",       "SQL",  "Swift",   "TypeScript",
    };
    return QString::fromLatin1(titles[static_cast<int>(language)]);
}

std::optional<DocumentLang> documentLangFromTitle(const QString &text)
{
    const QString wanted = text.toLower();
    for (int raw = 0; raw <= static_cast<int>(DocumentLang::TypeScript); ++raw) {
        const auto language = static_cast<DocumentLang>(raw);
        if (title(language).toLower() == wanted)
            return language;
    }
    return std::nullopt;
}

const QList<DocumentLang> &basicFormats()
{
    static const QList<DocumentLang> list{DocumentLang::Text, DocumentLang::JSON,
                                          DocumentLang::HTML, DocumentLang::XML,
                                          DocumentLang::MarkDown};
    return list;
}

const QList<DocumentLang> &additionalFormats()
{
    using L = DocumentLang;
    static const QList<DocumentLang> list{
        L::Separator, L::C,    L::CPP,    L::CSharp, L::CSS,        L::Elixir,
        L::GraphQL,   L::Go,   L::Groovy, L::Java,   L::Javascript, L::ObjectiveC,
        L::Perl,      L::PHP,  L::Python, L::Racket, L::Ruby,       L::Rust,
        L::Scala,     L::Bash, L::SQL,    L::Swift,  L::TypeScript};
    return list;
}

std::optional<QRegularExpression> commentPattern(DocumentLang language)
{
    static const QRegularExpression markup(QStringLiteral("<!--([\\s\\S]*?)-->"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cStyle(QStringLiteral("/\\*([\\s\\S]*?)\\*/"),
                                           QRegularExpression::DotMatchesEverythingOption);
    if (language == DocumentLang::HTML || language == DocumentLang::XHTML ||
        language == DocumentLang::XML)
        return markup;
    if (language == DocumentLang::Javascript || additionalFormats().contains(language))
        return cStyle;
    return std::nullopt;
}

QString mimeType(DocumentLang language)
{
    switch (language) {
    case DocumentLang::JSON:
        return QStringLiteral("application/json");
    case DocumentLang::HTML:
        return QStringLiteral("text/html");
    case DocumentLang::XHTML:
    case DocumentLang::XML:
        return QStringLiteral("text/xml");
    case DocumentLang::SVG:
        return QStringLiteral("image/svg+xml");
    case DocumentLang::MarkDown:
        return QStringLiteral("text/markdown");
    default:
        return QStringLiteral("text/plain");
    }
}

bool hasHighlighterName(DocumentLang language)
{
    return language != DocumentLang::Text && language != DocumentLang::URL &&
           language != DocumentLang::Separator;
}

} // namespace ulvo
