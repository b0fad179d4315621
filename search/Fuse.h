#pragma once

#include "search/FuseUtilities.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ulvo {

// One searchable text of an item and how much it counts.
struct FuseProperty
{
    QString name;
    double weight = 1.0;
};

// An item with several searchable texts.
class Fuseable
{
public:
    virtual ~Fuseable() = default;
    virtual QList<FuseProperty> searchProperties() const = 0;
};

// The fuzzy matcher: scores how well a short typed pattern matches a text, allowing typing
// errors and preferring matches near `location`, and reports which characters matched. 0 is an
// exact match, 1 no match; lower is better. Positions and ranges count grapheme clusters, so a
// character with combining marks or outside the basic plane is one position (convert with
// FuseUtilities::utf16Ranges to colour them).
//
// The matching is bitap (shift-and with errors) over 64-bit masks, with a binary search that
// bounds how far from `location` a match may lie for each error count. Callers make one matcher
// per query; a matcher is a small value that any thread may use.
class Fuse
{
public:
    struct Pattern
    {
        QString text;
        int len = 0;
        std::uint64_t mask = 0;
        QHash<QString, std::uint64_t> alphabet;
        // The alphabet's entries for ASCII characters, looked up per scanned character.
        std::array<std::uint64_t, 128> asciiMasks{};
    };

    struct SearchResult
    {
        int index = 0;
        double score = 1.0;
        QList<FuseRange> ranges;
    };

    struct Match
    {
        double score = 1.0;
        QList<FuseRange> ranges;
    };

    struct PropertyResult
    {
        QString key;
        double score = 1.0;
        QList<FuseRange> ranges;
    };

    struct FuseableResult
    {
        int index = 0;
        double score = 1.0;
        QList<PropertyResult> results;
    };

    Fuse(int location, int distance, double threshold, int maxPatternLength, bool isCaseSensitive,
         bool tokenize);

    int location;
    int distance;
    double threshold;
    // Kept with the settings; matching does not consult it.
    int maxPatternLength;
    bool isCaseSensitive;
    bool tokenize;

    // Nothing for an empty text.
    std::optional<Pattern> makePattern(const QString &text) const;
    // Nothing without a pattern or without a match.
    std::optional<Match> search(const std::optional<Pattern> &pattern, const QString &text) const;
    std::optional<Match> search(const QString &patternText, const QString &text) const;
    // Always answers; a score of 1 means no match. The score may exceed the threshold.
    Match bitapScore(const Pattern &pattern, const QString &text) const;

    // One result per text that matched, by ascending score; equal scores keep list order.
    QList<SearchResult> searchList(const QString &patternText, const QList<QString> &texts) const;
    // Items scored by the weighted mean of their properties' scores, ascending.
    QList<FuseableResult> searchItems(const QString &patternText,
                                      const QList<std::shared_ptr<const Fuseable>> &items) const;

    // The same searches in chunks of `chunkSize` on a shared thread pool; `completion` gets the
    // sorted list on `context`'s thread, unless `context` is gone by then. Equal scores from
    // different chunks come in the order their chunks finished. The search keeps its own copy of
    // the settings and the list, so the matcher may be dropped at once. A chunk size below 1 is
    // refused: nothing runs and the answer is false.
    [[nodiscard]] bool searchListAsync(const QString &patternText, const QList<QString> &texts,
                                       int chunkSize, QObject *context,
                                       std::function<void(QList<SearchResult>)> completion) const;
    [[nodiscard]] bool
    searchItemsAsync(const QString &patternText,
                     const QList<std::shared_ptr<const Fuseable>> &items, int chunkSize,
                     QObject *context, std::function<void(QList<FuseableResult>)> completion) const;

private:
    std::optional<FuseableResult> searchItem(const std::optional<Pattern> &pattern,
                                             const Fuseable &item, int index) const;
};

} // namespace ulvo
