#include "highlighter-service/shared/LHighlightToken.h"

#include <algorithm>

namespace ulvo {

QString LHighlightToken::description() const
{
    return QStringLiteral("token with type: %1, range: {%2, %3}\n")
        .arg(type)
        .arg(range.location)
        .arg(range.length);
}

std::optional<HighlightRange> clippedRange(HighlightRange range, qint64 textLength)
{
    if (range.location < 0 || range.length <= 0 || range.location >= textLength)
        return std::nullopt;
    range.length = std::min(range.length, textLength - range.location);
    return range;
}

HighlightTokens clipTokens(HighlightTokens tokens, qint64 textLength)
{
    std::erase_if(tokens, [textLength](const LHighlightToken &token) {
        return !clippedRange(token.range, textLength);
    });
    for (LHighlightToken &token : tokens)
        token.range = *clippedRange(token.range, textLength);
    return tokens;
}

} // namespace ulvo
