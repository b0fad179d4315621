/*
 * Supplies the position arithmetic of the fuzzy matcher: splitting text into characters, building
 * pattern masks, scoring a match and turning marks into ranges. characterOffsets underlies it, as
 * it defines what one position means; patternAlphabet numbers characters by it and utf16Ranges
 * uses it to lead back to QString units. The functions keep no state.
 */
#include "search/FuseUtilities.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace ulvo {

QHash<QString, std::uint64_t> FuseUtilities::patternAlphabet(QStringView pattern)
{
    const QList<qsizetype> offsets = characterOffsets(pattern);
    const int m = int(offsets.size()) - 1;
    QHash<QString, std::uint64_t> alphabet;
    for (int i = 0; i < m; ++i) {
        const QString character = pattern.mid(offsets[i], offsets[i + 1] - offsets[i]).toString();
        const int bit = m - 1 - i;
        // Repeated characters gather their bits in one entry: "abca" gives a = 9, b = 4 and c = 2.
        // A character found only beyond the 64 bits still gets an entry, with mask 0.
        std::uint64_t &mask = alphabet[character];
        if (bit < 64)
            mask |= std::uint64_t(1) << bit;
    }
    return alphabet;
}

// One error in 4 characters, 5 positions off at distance 100, scores 0.25 + 0.05 = 0.30. The sum
// is not capped and can exceed 1. patternLength must not be 0.
double FuseUtilities::matchScore(int patternLength, int errors, qint64 location,
                                 qint64 expectedLocation, int distance)
{
    const double accuracy = double(errors) / double(patternLength);
    const qint64 proximity = std::abs(expectedLocation - location);
    if (distance == 0)
        return proximity == 0 ? accuracy : 1.0;
    return accuracy + double(proximity) / double(distance);
}

QList<FuseRange> FuseUtilities::matchedRanges(const QList<int> &matchMask)
{
    QList<FuseRange> ranges;
    int start = -1;
    for (int i = 0; i < matchMask.size(); ++i) {
        if (matchMask[i] == 1 && start < 0) {
            start = i;
        } else if (matchMask[i] != 1 && start >= 0) {
            ranges.append({start, i - 1});
            start = -1;
        }
    }
    // Closes a run that reaches the end of the mask: 0 1 1 0 1 gives {1, 2} and then {4, 4}.
    if (start >= 0)
        ranges.append({start, int(matchMask.size()) - 1});
    return ranges;
}

// Holds one entry more than there are characters: "a", CR LF, "b" gives 0, 1, 3, 4, and empty text
// gives just 0. The test for plain text has to agree with the one in the matcher's own text
// reader, since positions found there are converted back here.
QList<qsizetype> FuseUtilities::characterOffsets(QStringView text)
{
    QList<qsizetype> offsets;
    offsets.reserve(text.size() + 1);
    // Most texts are plain: every UTF-16 unit below the combining marks is a character of its
    // own unless a CR LF pair joins two.
    bool simple = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r') {
            simple = false;
            break;
        }
    }
    if (simple) {
        for (qsizetype i = 0; i <= text.size(); ++i)
            offsets.append(i);
        return offsets;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    // Offset 0 is added without asking the finder, which answers -1 when no boundary is left.
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary())
        offsets.append(at);
    offsets.append(text.size());
    return offsets;
}

QList<Utf16Range> FuseUtilities::utf16Ranges(QStringView text, const QList<FuseRange> &ranges)
{
    const QList<qsizetype> offsets = characterOffsets(text);
    const int count = int(offsets.size()) - 1;
    QList<Utf16Range> result;
    for (const FuseRange &range : ranges) {
        // Clips to existing characters and drops what is then empty, so the result may be shorter
        // than `ranges`. The closing offset makes last + 1 valid for the final character.
        const int first = std::max(0, range.first);
        const int last = std::min(count - 1, range.last);
        if (first > last)
            continue;
        result.append({offsets[first], offsets[last + 1] - offsets[first]});
    }
    return result;
}

} // namespace ulvo
