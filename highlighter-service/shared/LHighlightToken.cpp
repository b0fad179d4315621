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

HighlightTokens clipTokens(HighlightTokens tokens, qint64 textLength)
{
    std::erase_if(tokens, [textLength](const LHighlightToken &token) {
        return token.range.location < 0 || token.range.length <= 0 ||
               token.range.location >= textLength;
    });
    for (LHighlightToken &token : tokens)
        token.range.length = std::min(token.range.length, textLength - token.range.location);
    return tokens;
}

} // namespace ulvo
