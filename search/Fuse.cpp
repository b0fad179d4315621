/*
 * Scores texts against a short typed pattern with a bit-parallel search that tolerates errors, for
 * single texts, lists and items with several weighted texts. A query is turned once into a Pattern
 * of bit masks; bitapScore then runs it over each text, reading characters through a small adapter
 * that hides whether positions are UTF-16 units or grapheme clusters. The search functions drop
 * texts scoring exactly 1.0, and the list forms sort the rest by score. The asynchronous forms
 * share that per-entry code, but run it in chunks on a private pool and post one sorted list back
 * to the application's thread.
 */
#include "search/Fuse.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ulvo {

namespace {

// The text being searched, character by character: grapheme clusters in general, UTF-16 units
// for the plain texts most lists hold (nothing that combines, no CR LF), which is the fast path.
class Characters
{
public:
    // Keeps only a reference to the pattern and a view of the text, so both must outlive this
    // object; bitapScore holds them as a parameter and a local.
    Characters(const Fuse::Pattern &pattern, QStringView text) : m_pattern(pattern), m_text(text)
    {
        for (const QChar c : text) {
            if (c.unicode() >= 0x300 || c == u'\r') {
                m_offsets = FuseUtilities::characterOffsets(text);
                break;
            }
        }
        // characterOffsets gives at least one entry even for empty text, so an empty list can only
        // mean the fast path. Otherwise the list has one closing entry more than there are
        // characters.
        m_count = m_offsets.isEmpty() ? text.size() : m_offsets.size() - 1;
    }

    qint64 count() const { return m_count; }

    // The bits of the pattern positions where character i occurs, or 0 if the pattern lacks it.
    // ASCII goes through the array, which spares building a QString and hashing it for each
    // scanned character.
    std::uint64_t maskAt(qint64 i) const
    {
        if (m_offsets.isEmpty()) {
            const char16_t c = m_text[i].unicode();
            if (c < m_pattern.asciiMasks.size())
                return m_pattern.asciiMasks[c];
            return m_pattern.alphabet.value(QString(QChar(c)), 0);
        }
        const QStringView character = at(i);
        if (character.size() == 1 && character[0].unicode() < m_pattern.asciiMasks.size())
            return m_pattern.asciiMasks[character[0].unicode()];
        return m_pattern.alphabet.value(character.toString(), 0);
    }

    // The next character position from `from` where the pattern occurs literally, or -1.
    qint64 find(qint64 from) const
    {
        if (m_offsets.isEmpty())
            return m_text.indexOf(m_pattern.text, from);
        // Compares whole clusters, so a pattern "e" does not match the first unit of an "e"
        // followed by a combining accent, as a plain indexOf would.
        const QList<qsizetype> pattern = FuseUtilities::characterOffsets(m_pattern.text);
        const qsizetype m = pattern.size() - 1;
        for (qint64 i = from; i + m <= m_count; ++i) {
            bool same = true;
            for (qsizetype k = 0; k < m && same; ++k)
                same = at(i + k) ==
                       QStringView(m_pattern.text).mid(pattern[k], pattern[k + 1] - pattern[k]);
            if (same)
                return i;
        }
        return -1;
    }

private:
    // Needs m_offsets to be filled, so it is called only off the fast path.
    QStringView at(qint64 i) const
    {
        return m_text.mid(m_offsets[i], m_offsets[i + 1] - m_offsets[i]);
    }

    const Fuse::Pattern &m_pattern;
    QStringView m_text;
    QList<qsizetype> m_offsets;
    qint64 m_count = 0;
};

// A pool apart from QThreadPool::globalInstance(), so long searches do not take that pool's
// threads.
QThreadPool &searchQueue()
{
    static QThreadPool pool;
    return pool;
}

// The sort must be stable: equal scores keep the order in which they were appended, which
// searchList and searchItems rely on for list order.
template <typename Result> void sortByScore(QList<Result> &results)
{
    std::stable_sort(results.begin(), results.end(),
                     [](const Result &a, const Result &b) { return a.score < b.score; });
}

// Searches `count` entries in chunks on the search queue and hands the sorted results to
// `completion` on `context`'s thread. `searchOne` answers one entry and owns copies of what it
// reads.
template <typename Result>
bool searchInChunks(qsizetype count, int chunkSize, QObject *context,
                    std::function<std::optional<Result>(int)> searchOne,
                    std::function<void(QList<Result>)> completion)
{
    // A chunk size of 0 would divide by zero below and never advance the loop, so it is refused
    // before anything is queued.
    if (chunkSize < 1 || !completion)
        return false;
    struct Shared
    {
        std::mutex mutex;
        QList<Result> results;
        std::atomic<qsizetype> pending = 0;
    };
    auto shared = std::make_shared<Shared>();
    // The answer goes through the application object, which outlives every search; whether the
    // receiver still exists is asked on its own (the main) thread.
    const QPointer<QObject> receiver = context ? context : QCoreApplication::instance();
    auto finish = [shared, receiver, completion] {
        // Moving without the lock is sound because finish runs once, after the last chunk has
        // appended and counted itself down, or with no chunks at all.
        QList<Result> results = std::move(shared->results);
        sortByScore(results);
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [receiver, completion, results = std::move(results)]() mutable {
                    if (receiver)
                        completion(std::move(results));
                },
                Qt::QueuedConnection);
    };
    // An empty list still answers through the pool and the event queue, so completion never runs
    // inside the caller's own call.
    if (count == 0) {
        searchQueue().start(finish);
        return true;
    }
    // Rounds up: 10 entries in chunks of 4 give (10 + 3) / 4 = 3 chunks, the last holding 2. The
    // count is set before any chunk starts; otherwise an early chunk could bring it to zero while
    // others were still to come.
    const qsizetype chunks = (count + chunkSize - 1) / chunkSize;
    shared->pending = chunks;
    for (qsizetype k = 0; k < count; k += chunkSize) {
        const qsizetype end = std::min(k + qsizetype(chunkSize), count);
        searchQueue().start([shared, searchOne, finish, k, end] {
            QList<Result> local;
            for (qsizetype i = k; i < end; ++i) {
                if (std::optional<Result> result = searchOne(int(i)))
                    local.append(std::move(*result));
            }
            {
                // Matches are gathered locally and the lock is held only for this append, so
                // chunks do not wait for each other while searching.
                std::lock_guard lock(shared->mutex);
                shared->results.append(std::move(local));
            }
            // Must follow the append: whichever chunk reaches zero calls finish, which then sees
            // the results of all chunks.
            if (--shared->pending == 0)
                finish();
        });
    }
    return true;
}

} // namespace

Fuse::Fuse(int location, int distance, double threshold, int maxPatternLength, bool isCaseSensitive,
           bool tokenize)
    : location(location), distance(distance), threshold(threshold),
      maxPatternLength(maxPatternLength), isCaseSensitive(isCaseSensitive), tokenize(tokenize)
{}

std::optional<Fuse::Pattern> Fuse::makePattern(const QString &text) const
{
    Pattern pattern;
    pattern.text = isCaseSensitive ? text : text.toLower();
    // The offset list has one closing entry, so an empty text yields length 0 and no pattern. This
    // also keeps matchScore from dividing by zero.
    pattern.len = int(FuseUtilities::characterOffsets(pattern.text).size()) - 1;
    if (pattern.len == 0)
        return std::nullopt;
    // The bit of the pattern's first character, set in a state once the whole pattern has matched:
    // 4 characters give 1 << 3 = 8. Shifting by 64 or more is undefined, so longer patterns get 0,
    // which no state can hit; they match only a text equal to them.
    pattern.mask = pattern.len > 64 ? 0 : std::uint64_t(1) << (pattern.len - 1);
    pattern.alphabet = FuseUtilities::patternAlphabet(pattern.text);
    for (auto it = pattern.alphabet.cbegin(); it != pattern.alphabet.cend(); ++it) {
        if (it.key().size() == 1 && it.key()[0].unicode() < pattern.asciiMasks.size())
            pattern.asciiMasks[it.key()[0].unicode()] = it.value();
    }
    return pattern;
}

// Works in three steps: equality, literal occurrences from the expected location on, then one scan
// per error count. `best` starts at the threshold and only falls, so each find narrows the later
// scans.
Fuse::Match Fuse::bitapScore(const Pattern &pattern, const QString &text) const
{
    const QString t = isCaseSensitive ? text : text.toLower();
    const Characters characters(pattern, t);
    const qint64 n = characters.count();
    const int m = pattern.len;

    // Equality scores 0 whatever the location, and the whole text is the matched range.
    if (pattern.text == t)
        return {0.0, {FuseRange{0, int(n) - 1}}};

    double best = threshold;
    const qint64 expected = location;
    auto score = [&](int errors, qint64 at) {
        return FuseUtilities::matchScore(m, errors, at, expected, distance);
    };
    QList<int> matchMask(n, 0);

    // Exact occurrences first: they lower the threshold, which narrows every error count's reach.
    if (expected <= n) {
        // Looks on from the end of each occurrence, so they do not overlap: "aa" in "aaaa" is
        // found at 0 and 2. With location 0 and distance 100, an occurrence at 5 lowers best to
        // 0.05.
        for (qint64 i = characters.find(expected); i >= 0;
             i = i + m <= n ? characters.find(i + m) : -1) {
            best = std::min(best, score(0, i));
            for (qint64 k = i; k < i + m; ++k)
                matchMask[k] = 1;
        }
    }

    qint64 high = m + n;
    double result = 1.0;
    QVarLengthArray<std::uint64_t, 256> bits;
    QVarLengthArray<std::uint64_t, 256> previous;
    auto previousAt = [&previous](qint64 j) {
        return j >= 0 && j < previous.size() ? previous[j] : 0;
    };
    // An error count of 64 or more would need a seed wider than the masks; no pattern within
    // the matcher's maximum length gets near it.
    const int errorCounts = std::min(m, 64);
    // Finds by halving the farthest distance from the location that can still score within best.
    // For 4 characters, distance 100 and best 0.5, no errors allow 50 and one error 25 (0.25 +
    // 0.25). `high` carries over between rounds because more errors or a lower best can only
    // shorten the reach.
    for (int e = 0; e < errorCounts; ++e) {
        qint64 low = 0;
        qint64 reach = high;
        while (low < reach) {
            if (score(e, expected + reach) <= best)
                low = reach;
            else
                high = reach;
            reach = (high - low) / 2 + low;
        }
        high = reach;

        // Indexes into bits are text positions plus one. The window runs m past the reach, so a
        // match starting at its edge can still be read to its end; positions past the text get
        // mask 0.
        const qint64 start = std::max<qint64>(1, expected - reach + 1);
        const qint64 finish = std::min(expected + reach, n) + m;
        bits.resize(finish + 2);
        std::fill(bits.begin(), bits.end(), 0);
        // Seeds the right edge with e low bits: up to e of the pattern's last characters may be
        // missing there.
        bits[finish + 1] = (std::uint64_t(1) << e) - 1;
        // Empty when the location lies far past the text: 5 characters, a pattern of 3, location
        // 20 and reach 2 give start 19 and finish 8.
        if (start > finish)
            continue;

        // Scans right to left. Bit k of bits[j] says that the pattern's last k + 1 characters
        // match from position j - 1 on with at most e errors, so a hit on the mask gives the
        // match's start.
        for (qint64 j = finish; j >= start; --j) {
            const qint64 q = j - 1;
            const std::uint64_t c = q < n ? characters.maskAt(q) : 0;
            // Marks any scanned character that occurs in the pattern, so the ranges can cover
            // characters outside the best match.
            if (c != 0)
                matchMask[q] = 1;
            std::uint64_t r = ((bits[j + 1] << 1) | 1) & c;
            // Adds what one more error allows from the round before: a replaced character (j + 1,
            // shifted), a pattern character missing from the text (j, shifted), or an extra text
            // character (j + 1, unshifted).
            if (e > 0)
                r |= (((previousAt(j + 1) | previousAt(j)) << 1) | 1) | previousAt(j + 1);
            bits[j] = r;
            if ((r & pattern.mask) != 0) {
                result = score(e, q);
                if (result <= best) {
                    best = result;
                    // Further left only moves away from the location, so no later start in this
                    // round can score better.
                    if (q <= expected)
                        break;
                }
            }
        }
        // The best the next round could do is a match exactly at the location. With 4 characters
        // and best at 0.05, one error already costs 0.25, so the search ends.
        if (score(e + 1, expected) > best)
            break;
        std::swap(previous, bits);
    }
    return {result, FuseUtilities::matchedRanges(matchMask)};
}

std::optional<Fuse::Match> Fuse::search(const std::optional<Pattern> &pattern,
                                        const QString &text) const
{
    if (!pattern)
        return std::nullopt;
    if (!tokenize) {
        Match match = bitapScore(*pattern, text);
        if (match.score == 1.0)
            return std::nullopt;
        return match;
    }
    // Scores the whole pattern and each of its words and takes the mean. Pieces that fail count
    // with their 1.0: scores of 1.0, 0.0 and 1.0 average to about 0.67, still a match.
    QList<Match> matches{bitapScore(*pattern, text)};
    for (const QString &word : pattern->text.split(u' ', Qt::SkipEmptyParts)) {
        if (const std::optional<Pattern> piece = makePattern(word))
            matches.append(bitapScore(*piece, text));
    }
    Match combined;
    double sum = 0;
    for (const Match &match : matches) {
        sum += match.score;
        for (const FuseRange &range : match.ranges) {
            // Only equal ranges are dropped; those of different pieces may overlap and are not in
            // text order.
            if (!combined.ranges.contains(range))
                combined.ranges.append(range);
        }
    }
    combined.score = sum / double(matches.size());
    if (combined.score == 1.0)
        return std::nullopt;
    return combined;
}

// Builds the pattern anew on each call, while the list searches build it once for all their
// entries.
std::optional<Fuse::Match> Fuse::search(const QString &patternText, const QString &text) const
{
    return search(makePattern(patternText), text);
}

QList<Fuse::SearchResult> Fuse::searchList(const QString &patternText,
                                           const QList<QString> &texts) const
{
    const std::optional<Pattern> pattern = makePattern(patternText);
    QList<SearchResult> results;
    for (int i = 0; i < texts.size(); ++i) {
        if (std::optional<Match> match = search(pattern, texts[i]))
            results.append({i, match->score, std::move(match->ranges)});
    }
    sortByScore(results);
    return results;
}

// The mean covers only the properties that matched, so misses do not worsen an item's score.
// Nothing when none matched.
std::optional<Fuse::FuseableResult> Fuse::searchItem(const std::optional<Pattern> &pattern,
                                                     const Fuseable &item, int index) const
{
    FuseableResult result{index, 0.0, {}};
    double sum = 0;
    for (const FuseProperty &property : item.searchProperties()) {
        const std::optional<Match> match = search(pattern, property.name);
        if (!match)
            continue;
        // A larger weight below 1 gives a smaller factor and so a better rank: weight 0.7 turns a
        // score of 0.4 into 0.12. A weight of 1.0 leaves the score as it is.
        const double weight = property.weight == 1.0 ? 1.0 : 1.0 - property.weight;
        // An exact match keeps a small score, so weighting still orders it.
        const double weighted =
            (match->score == 0.0 && weight == 1.0 ? 0.001 : match->score) * weight;
        sum += weighted;
        result.results.append({property.name, weighted, match->ranges});
    }
    if (result.results.isEmpty())
        return std::nullopt;
    result.score = sum / double(result.results.size());
    return result;
}

QList<Fuse::FuseableResult>
Fuse::searchItems(const QString &patternText,
                  const QList<std::shared_ptr<const Fuseable>> &items) const
{
    const std::optional<Pattern> pattern = makePattern(patternText);
    QList<FuseableResult> results;
    for (int i = 0; i < items.size(); ++i) {
        // A null entry is skipped but still counts, so `index` remains the position in the
        // caller's list.
        if (!items[i])
            continue;
        if (std::optional<FuseableResult> result = searchItem(pattern, *items[i], i))
            results.append(std::move(*result));
    }
    sortByScore(results);
    return results;
}

bool Fuse::searchListAsync(const QString &patternText, const QList<QString> &texts, int chunkSize,
                           QObject *context,
                           std::function<void(QList<SearchResult>)> completion) const
{
    const Fuse settings = *this;
    const std::optional<Pattern> pattern = makePattern(patternText);
    return searchInChunks<SearchResult>(
        texts.size(), chunkSize, context,
        [settings, pattern, texts](int i) -> std::optional<SearchResult> {
            std::optional<Match> match = settings.search(pattern, texts[i]);
            if (!match)
                return std::nullopt;
            return SearchResult{i, match->score, std::move(match->ranges)};
        },
        std::move(completion));
}

// The copied list shares ownership, so the items live until the search is done. Their
// searchProperties() runs on pool threads, possibly while the owner uses the item, and must allow
// for that.
bool Fuse::searchItemsAsync(const QString &patternText,
                            const QList<std::shared_ptr<const Fuseable>> &items, int chunkSize,
                            QObject *context,
                            std::function<void(QList<FuseableResult>)> completion) const
{
    const Fuse settings = *this;
    const std::optional<Pattern> pattern = makePattern(patternText);
    return searchInChunks<FuseableResult>(
        items.size(), chunkSize, context,
        [settings, pattern, items](int i) -> std::optional<FuseableResult> {
            if (!items[i])
                return std::nullopt;
            return settings.searchItem(pattern, *items[i], i);
        },
        std::move(completion));
}

} // namespace ulvo
