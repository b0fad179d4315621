/*
 * Converts line endings from stored numbers and to their text and titles, and rewrites a body's
 * mixed breaks to one kind.
 */
#include "records/DocumentLineEnding.h"

namespace ulvo {

std::optional<DocumentLineEnding> documentLineEndingFromRawValue(int raw)
{
    if (raw >= 0 && raw <= static_cast<int>(DocumentLineEnding::CRLF))
        return static_cast<DocumentLineEnding>(raw);
    return std::nullopt;
}

QString lineBreakText(DocumentLineEnding ending)
{
    switch (ending) {
    case DocumentLineEnding::CR:
        return QStringLiteral("\r");
    case DocumentLineEnding::CRLF:
        return QStringLiteral("\r\n");
    case DocumentLineEnding::LF:
        break;
    }
    return QStringLiteral("\n");
}

QString shortTitle(DocumentLineEnding ending)
{
    switch (ending) {
    case DocumentLineEnding::CR:
        return QStringLiteral("CR");
    case DocumentLineEnding::CRLF:
        return QStringLiteral("CRLF");
    case DocumentLineEnding::LF:
        break;
    }
    return QStringLiteral("LF");
}

QString normalizeLineBreaks(const QString &body, DocumentLineEnding ending)
{
    const QString lineBreak = lineBreakText(ending);
    QString result;
    // The extra sixteenth leaves room for growth: a body of 1600 units reserves 1700, enough for
    // 100 LF breaks to become CRLF without reallocating.
    result.reserve(body.size() + body.size() / 16);
    const qsizetype n = body.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = body.at(i).unicode();
        if (c != u'\n' && c != u'\r' && c != 0x0085 && c != 0x2028 && c != 0x2029)
            continue;
        result.append(QStringView(body).sliced(lineStart, i - lineStart));
        result.append(lineBreak);
        // Steps over the LF of a CR LF pair so that it counts once. In "a\r\nb" the break at 1
        // moves i to 2 and lineStart to 3, so LF gives "a\nb".
        if (c == u'\r' && i + 1 < n && body.at(i + 1) == u'\n')
            ++i;
        lineStart = i + 1;
    }
    // Appends what follows the last break; after a break at the very end, lineStart equals n and
    // the slice is empty.
    result.append(QStringView(body).sliced(lineStart));
    return result;
}

} // namespace ulvo
