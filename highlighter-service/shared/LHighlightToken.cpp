/*
 * Rests on clippedRange: clipTokens applies it to a list and tokensInside compares against it, so
 * a clipped list passes the test.
 */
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
    // Subtracting here avoids the overflow that location + length could reach; {8, 5} in a text of
    // 10 becomes {8, 2}.
    range.length = std::min(range.length, textLength - range.location);
    return range;
}

HighlightTokens clipTokens(HighlightTokens tokens, qint64 textLength)
{
    // One pass: a reply of a large text holds millions of tokens.
    auto kept = tokens.begin();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        const std::optional<HighlightRange> range = clippedRange(it->range, textLength);
        if (!range)
            continue;
        // Both are equal until the first drop; the test spares a token moving onto itself.
        if (kept != it)
            *kept = std::move(*it);
        kept->range = *range;
        ++kept;
    }
    tokens.erase(kept, tokens.end());
    return tokens;
}

bool tokensInside(const HighlightTokens &tokens, qint64 textLength)
{
    return std::all_of(tokens.begin(), tokens.end(), [textLength](const LHighlightToken &token) {
        // A dropped range is nullopt, which equals no range.
        return clippedRange(token.range, textLength) == token.range;
    });
}

} // namespace ulvo
