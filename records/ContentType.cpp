/*
 * Translates body kinds to and from MIME texts, header values, file extensions and document
 * languages. A header value is reduced to its main type and looked up in headerValueTable(), which
 * is parsed from a resource on first use and kept from then on. The kind names in that table go
 * through contentTypeFromKindName(), while mimeType() and contentTypeFromMimeText() rely on one
 * array indexed by the enum.
 */
#include "records/ContentType.h"

#include <QFile>
#include <QRegularExpression>

#include <array>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initContentTypeTableResource()
{
    // Registers the resource explicitly, which Qt requires when resources are linked in from a
    // static library.
    Q_INIT_RESOURCE(ContentTypeTable);
}

namespace ulvo {

namespace {

// Indexed by the value of ContentType, so the order must follow the enum: JSON is 5 and finds
// "application/json". A kind added to the enum needs its text at the same position here.
constexpr std::array<const char *, 16> kMimeTexts{
    "text/plain",
    "text/html",
    "application/xhtml+xml",
    "text/xml",
    "image/svg+xml",
    "application/json",
    "image/jpeg",
    "application/octet-stream",
    "application/x-www-form-urlencoded",
    "multipart/form-data",
    "ulvo/collection",
    "application/pdf",
    "text/markdown",
    "graphql",
    "Unsupported",
    "AnyType",
};

} // namespace

QString mimeType(ContentType type)
{
    return QString::fromLatin1(kMimeTexts[static_cast<int>(type)]);
}

std::optional<ContentType> contentTypeFromMimeText(const QString &text)
{
    for (std::size_t i = 0; i < kMimeTexts.size(); ++i) {
        if (text == QLatin1String(kMimeTexts[i]))
            return static_cast<ContentType>(i);
    }
    return std::nullopt;
}

const QList<ContentType> &textualTypes()
{
    static const QList<ContentType> types{
        ContentType::Text, ContentType::HTML, ContentType::XHTML,    ContentType::XML,
        ContentType::SVG,  ContentType::JSON, ContentType::Markdown, ContentType::GraphQLQuery};
    return types;
}

ContentType contentTypeFromKindName(const QString &kindName)
{
    static const QHash<QString, ContentType> kinds{
        {QStringLiteral("text"), ContentType::Text},
        {QStringLiteral("image"), ContentType::Image},
        {QStringLiteral("json"), ContentType::JSON},
        {QStringLiteral("xml"), ContentType::XML},
        {QStringLiteral("markdown"), ContentType::Markdown},
        {QStringLiteral("html"), ContentType::HTML},
        {QStringLiteral("xhtml"), ContentType::XHTML},
        {QStringLiteral("svg"), ContentType::Text},
        {QStringLiteral("pdf"), ContentType::PDF},
    };
    return kinds.value(kindName, ContentType::Unsupported);
}

QHash<QString, ContentType> parseHeaderValueTable(const QString &text)
{
    // "\r\n" stands first so that the pair counts as one break.
    static const QRegularExpression lineBreaks(
        QStringLiteral("\r\n|[\n\r\x0B\x0C\u0085\u2028\u2029]"));
    QHash<QString, ContentType> table;
    for (const QString &line : text.split(lineBreaks)) {
        const QStringList parts = line.split(QLatin1Char(';'));
        // "text/html;html" passes; a blank line has one part and "a;b;c" three, so both are
        // skipped.
        if (parts.size() != 2)
            continue;
        const ContentType kind = contentTypeFromKindName(parts[1].toLower());
        // The MIME text is stored exactly as written, but lookups use lower-cased, trimmed text,
        // so the table must hold it in that form.
        if (kind != ContentType::Unsupported)
            table.insert(parts[0], kind);
    }
    return table;
}

const QHash<QString, ContentType> &headerValueTable()
{
    static const QHash<QString, ContentType> table = [] {
        // Must run before the file is opened. If opening fails, the empty table is kept for the
        // rest of the run and header lookups give Unsupported.
        initContentTypeTableResource();
        QFile file(QStringLiteral(":/tables/iana_ulvo_mapping.csv"));
        if (!file.open(QIODevice::ReadOnly))
            return QHash<QString, ContentType>();
        return parseHeaderValueTable(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

ContentType contentTypeFromHeaderValue(const QString &headerValue)
{
    QString value = headerValue.toLower().trimmed();
    const QStringList pieces = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "Text/HTML ; charset=utf-8" leaves "text/html " as its first piece, hence the second trim. A
    // value of only ";" has no pieces and is looked up whole.
    if (!pieces.isEmpty())
        value = pieces.first().toLower().trimmed();
    return headerValueTable().value(value, ContentType::Unsupported);
}

QString fileExtension(ContentType type)
{
    switch (type) {
    case ContentType::Text:
        return QStringLiteral("txt");
    case ContentType::HTML:
        return QStringLiteral("html");
    case ContentType::JSON:
        return QStringLiteral("json");
    case ContentType::XML:
        return QStringLiteral("xml");
    case ContentType::SVG:
        return QStringLiteral("svg");
    case ContentType::PDF:
        return QStringLiteral("pdf");
    case ContentType::Markdown:
        return QStringLiteral("md");
    default:
        return QStringLiteral("dat");
    }
}

std::optional<DocumentLang> documentLang(ContentType type)
{
    const QString mime = mimeType(type);
    // Walks the raw enum values up to TypeScript, so a language placed after it would not be
    // found. Where languages share a MIME text, the lowest value wins.
    for (int raw = 0; raw <= static_cast<int>(DocumentLang::TypeScript); ++raw) {
        const auto language = static_cast<DocumentLang>(raw);
        if (mimeType(language) == mime)
            return language;
    }
    return std::nullopt;
}

} // namespace ulvo
