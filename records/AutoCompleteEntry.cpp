/*
 * Lists and fuzzy-matches completion candidates by their display text. Listing keeps the entries
 * of the requested kinds, sorts them and wraps them as unscored results. Filtering wraps all
 * entries the same way, passes them through the shared matcher and only then drops the unwanted
 * kinds. Both work on copies, so the source's own list keeps its order.
 */
#include "records/AutoCompleteEntry.h"

#include "search/Fuse.h"

#include <algorithm>
#include <vector>

namespace ulvo {

namespace {

QList<AutoCompleteFilterResult> unscored(const QList<AutoCompleteEntry> &entries)
{
    QList<AutoCompleteFilterResult> results;
    results.reserve(entries.size());
    for (const AutoCompleteEntry &entry : entries)
        results.append({entry, QString(), 1.0, {}});
    return results;
}

} // namespace

QList<AutoCompleteFilterResult> fuzzyFilterResults(const QString &word,
                                                   const QList<AutoCompleteFilterResult> &results)
{
    // A fresh matcher per query: nothing is kept between keystrokes.
    const Fuse fuse(0, 200, 0.2, 32, false, false);
    const std::optional<Fuse::Pattern> pattern = fuse.makePattern(word);
    QList<AutoCompleteFilterResult> matched;
    if (!pattern)
        return matched;
    for (const AutoCompleteFilterResult &result : results) {
        std::optional<Fuse::Match> match = fuse.search(pattern, displayText(result.entry));
        if (!match)
            continue;
        // Word, score and ranges are replaced, so results of an earlier match can be passed in
        // again; only their entries count.
        matched.append({result.entry, word, match->score, std::move(match->ranges)});
    }
    // Entries A, B and C scoring 0.1, 0 and 0.1 come out as B, A, C.
    std::stable_sort(matched.begin(), matched.end(),
                     [](const auto &a, const auto &b) { return a.score < b.score; });
    return matched;
}

QList<AutoCompleteFilterResult>
ContextAutoCompleteDataSource::allEntries(const QList<AutoCompleteEntryType> &types,
                                          const std::optional<QString> &,
                                          const std::optional<CursorRange> &)
{
    // Ordered by Unicode scalar values, so upper case comes before lower case; equal texts keep
    // the builder's order.
    std::vector<std::pair<QList<uint>, qsizetype>> kept;
    // UTF-16 order would differ above U+FFFF: U+1F600 begins with the unit D83D and would sort
    // before U+FF01, but as a scalar value it comes after. Each key is paired with its entry's
    // index, so sorting moves no entries.
    for (qsizetype i = 0; i < entries().size(); ++i) {
        if (types.contains(entries()[i].type))
            kept.emplace_back(displayText(entries()[i]).toUcs4(), i);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<AutoCompleteEntry> sorted;
    sorted.reserve(qsizetype(kept.size()));
    for (const auto &[key, index] : kept)
        sorted.append(entries()[index]);
    return unscored(sorted);
}

QList<AutoCompleteFilterResult> ContextAutoCompleteDataSource::filter(
    const QString &word, const QList<AutoCompleteEntryType> &types, const std::optional<QString> &,
    const std::optional<CursorRange> &)
{
    QList<AutoCompleteFilterResult> results = fuzzyFilter(word);
    // Removing keeps the remaining results in order, so they are still best first; an empty list
    // of kinds leaves nothing.
    results.removeIf([&types](const auto &result) { return !types.contains(result.entry.type); });
    return results;
}

QList<AutoCompleteFilterResult>
ContextAutoCompleteDataSource::fuzzyFilter(const QString &word) const
{
    return fuzzyFilterResults(word, unscored(entries()));
}

} // namespace ulvo
