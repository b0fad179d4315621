#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace ulvo {

// A closed range of character positions, both ends included. Characters are grapheme clusters,
// counted from 0.
struct FuseRange
{
    int first = 0;
    int last = 0;

    bool operator==(const FuseRange &) const = default;
};

// A range of UTF-16 units: where a FuseRange lies in the text that was searched.
struct Utf16Range
{
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const Utf16Range &) const = default;
};

// The pieces of the fuzzy matcher that need no settings.
class FuseUtilities
{
public:
    // Each character of the pattern mapped to the bits of its positions: position i of an
    // m-character pattern sets bit m-1-i. Positions that would need a bit beyond the 64th (in
    // patterns longer than 64 characters) set none.
    static QHash<QString, std::uint64_t> patternAlphabet(QStringView pattern);

    // errors / patternLength, plus how far `location` lies from `expectedLocation` as a share of
    // `distance`; with distance 0 any other location scores 1.
    static double matchScore(int patternLength, int errors, qint64 location,
                             qint64 expectedLocation, int distance);

    // Every run of 1s in `matchMask` as a closed range, in order.
    static QList<FuseRange> matchedRanges(const QList<int> &matchMask);

    // The grapheme clusters of `text`, as the UTF-16 offset where each starts; the text's length
    // closes the list.
    static QList<qsizetype> characterOffsets(QStringView text);

    // Character ranges of `text` as UTF-16 ranges, for views that colour matched characters.
    // Ranges reaching beyond the text are clipped.
    static QList<Utf16Range> utf16Ranges(QStringView text, const QList<FuseRange> &ranges);
};

} // namespace ulvo
