#include "records/DocumentEncoding.h"

#include <QFile>

namespace ulvo {

namespace {

constexpr auto kPatternOptions = QRegularExpression::CaseInsensitiveOption |
                                 QRegularExpression::DotMatchesEverythingOption |
                                 QRegularExpression::MultilineOption;

} // namespace

const QRegularExpression &headerCharsetPattern()
{
    static const QRegularExpression pattern(QStringLiteral("charset=(.[^;]*)"), kPatternOptions);
    return pattern;
}

const QRegularExpression &metaTagCharsetPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("<meta[^>]+charset=[\"']?(.*?)[\"']?[\\/\\s>]"), kPatternOptions);
    return pattern;
}

std::optional<StringEncoding> encoding(const QString &text, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A quoted parameter (charset="utf-8") names the charset inside the quotes.
    QString name = match.captured(1).trimmed();
    if (name.size() >= 2 &&
        (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\'')) &&
        name.back() == name.front())
        name = name.sliced(1, name.size() - 2).trimmed();
    return StringEncoding::fromIanaName(name);
}

std::optional<StringEncoding> detectedStringEncoding(const QByteArray &bytes, bool isPrefix)
{
    return StringEncoding::detect(bytes, isPrefix);
}

StringEncoding charsetDetection(const QString &bodyPath, ContentType contentType,
                                const QString &rawContentType)
{
    if (const auto named = encoding(rawContentType, headerCharsetPattern()))
        return *named;
    const StringEncoding fallback =
        contentType == ContentType::HTML ? StringEncoding::isoLatin1 : StringEncoding::utf8;
    QFile file(bodyPath);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArray bytes = file.read(kEncodingDetectionBytes);
    const bool isPrefix = !file.atEnd();
    const auto detected = detectedStringEncoding(bytes, isPrefix);
    if (!detected)
        return fallback;
    if (detected->isUnicode())
        return *detected;
    // The detected encoding only serves to read the head for a meta tag. A prefix is cut after
    // its last ">", which no multi-byte character of these encodings contains, so it ends on a
    // whole character.
    const auto text = detected->decode(isPrefix ? bytes.left(bytes.lastIndexOf('>') + 1) : bytes);
    if (!text)
        return fallback;
    return encoding(*text, metaTagCharsetPattern()).value_or(fallback);
}

} // namespace ulvo
