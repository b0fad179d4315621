#include "editor/PrismLanguageName.h"

namespace ulvo {

std::optional<QString> prismLanguageName(DocumentLang language)
{
    switch (language) {
    case DocumentLang::Text:
    case DocumentLang::URL:
    case DocumentLang::Separator:
        return std::nullopt;
    case DocumentLang::Javascript:
        return QStringLiteral("javascript");
    case DocumentLang::JSON:
        return QStringLiteral("json");
    case DocumentLang::HTML:
    case DocumentLang::XHTML:
        return QStringLiteral("markup");
    case DocumentLang::XML:
    case DocumentLang::SVG:
        return QStringLiteral("xml");
    case DocumentLang::RegEx:
        return QStringLiteral("regex");
    case DocumentLang::HTTP:
        return QStringLiteral("http");
    case DocumentLang::GraphQL:
        return QStringLiteral("graphql");
    case DocumentLang::MarkDown:
        return QStringLiteral("markdown");
    case DocumentLang::Bash:
        return QStringLiteral("bash");
    case DocumentLang::C:
        return QStringLiteral("c");
    case DocumentLang::CPP:
        return QStringLiteral("cpp");
    case DocumentLang::CSharp:
        return QStringLiteral("csharp");
    case DocumentLang::CSS:
        return QStringLiteral("css");
    case DocumentLang::Elixir:
        return QStringLiteral("elixir");
    case DocumentLang::Go:
        return QStringLiteral("go");
    case DocumentLang::Groovy:
        return QStringLiteral("groovy");
    case DocumentLang::Java:
        return QStringLiteral("java");
    case DocumentLang::ObjectiveC:
        return QStringLiteral("objectivec");
    case DocumentLang::Perl:
        return QStringLiteral("perl");
    case DocumentLang::PHP:
        return QStringLiteral("php");
    case DocumentLang::Python:
        return QStringLiteral("python");
    case DocumentLang::Racket:
        return QStringLiteral("racket");
    case DocumentLang::Ruby:
        return QStringLiteral("ruby");
    case DocumentLang::Rust:
        return QStringLiteral("rust");
    case DocumentLang::Scala:
        return QStringLiteral("scala");
    case DocumentLang::SQL:
        return QStringLiteral("sql");
    case DocumentLang::Swift:
        return QStringLiteral("swift");
    case DocumentLang::TypeScript:
        return QStringLiteral("typescript");
    }
    return std::nullopt;
}

} // namespace ulvo
