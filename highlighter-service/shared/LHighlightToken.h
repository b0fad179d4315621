#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace ulvo {

// A span of text in UTF-16 code units, counted from the start of the highlighted text.
struct HighlightRange
{
    qint64 location = 0;
    qint64 length = 0;

    bool operator==(const HighlightRange &) const = default;
};

// One highlighted span and its token type (a grammar selector such as "keyword" or "string", or
// "mustache" for template variables). The highlighter service sends these back; editors look the
// type up in the current theme.
class LHighlightToken
{
public:
    LHighlightToken(qint64 location, qint64 length, QString type)
        : range{location, length}, type(std::move(type))
    {}
    static LHighlightToken tokenWithLocation(qint64 location, qint64 length, QString type)
    {
        return LHighlightToken(location, length, std::move(type));
    }

    // "token with type: <type>, range: {<location>, <length>}" and a line feed; for logs only.
    QString description() const;

    bool operator==(const LHighlightToken &) const = default;

    HighlightRange range;
    QString type;
};

using HighlightTokens = std::vector<LHighlightToken>;

// Scripts are not trusted to stay inside the text they were given: a range that starts outside
// [0, textLength) or has no length is dropped (nothing), and one that runs past the end shortened.
std::optional<HighlightRange> clippedRange(HighlightRange range, qint64 textLength);
// Every token's range clipped so, and the dropped ones removed.
HighlightTokens clipTokens(HighlightTokens tokens, qint64 textLength);
// Whether clipping would leave every token as it is.
bool tokensInside(const HighlightTokens &tokens, qint64 textLength);

} // namespace ulvo
