/*
 * Answers questions about a document language from its row in documentLangRows. Lookups by
 * language index the table directly, which works because the table's static_assert ties each row's
 * position to its raw value. documentLangFromRawValue is the checked way in from a stored number;
 * an out-of-range number cast straight to the enum would index outside the array.
 */
#include "records/DocumentLang.h"

#include "records/DocumentLangTable.h"

namespace ulvo {

std::optional<DocumentLang> documentLangFromRawValue(int raw)
{
    if (raw >= 0 && raw < static_cast<int>(documentLangRows.size()))
        return documentLangRows[static_cast<std::size_t>(raw)].language;
    return std::nullopt;
}

QString title(DocumentLang language)
{
    return QString::fromLatin1(documentLangRow(language).title);
}

std::optional<DocumentLang> documentLangFromTitle(const QString &text)
{
    const QString wanted = text.toLower();
    for (const DocumentLangRow &row : documentLangRows) {
        if (QString::fromLatin1(row.title).toLower() == wanted)
            return row.language;
    }
    return std::nullopt;
}

const QList<DocumentLang> &basicFormats()
{
    // Built on the first call and kept for the program's life, so callers may hold the reference.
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
    // The style in the language's row decides; None leaves the switch and gives nothing.
    switch (documentLangRow(language).comments) {
    case CommentStyle::Markup:
        return markup;
    case CommentStyle::CStyle:
        return cStyle;
    case CommentStyle::None:
        break;
    }
    return std::nullopt;
}

QString mimeType(DocumentLang language)
{
    return QString::fromLatin1(documentLangRow(language).mimeType);
}

bool hasHighlighterName(DocumentLang language)
{
    return documentLangRow(language).highlighterName != nullptr;
}

} // namespace ulvo
