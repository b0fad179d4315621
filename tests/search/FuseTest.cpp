/*
 * Tests the fuzzy matcher from a single pattern and text up to lists, weighted items and
 * background searches. Scores run from 0.0 for a perfect match upwards, so the lowest comes first
 * in result lists. Expected scores are mostly worked out from the distance between the hit and the
 * wanted location plus the share of typing errors. Ranges count characters as users see them until
 * they are converted to UTF-16. The background tests compare with the synchronous search or a
 * known order, and need Qt's event loop to run before they look at an answer.
 */
#include "search/Fuse.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

// The settings the completion list searches with.
Fuse completionFuse()
{
    // With location 0, distance 200 and threshold 0.2, an exact hit at character 10 scores 10/200
    // = 0.05, while one at 49 scores 0.245 and is no match.
    return Fuse(0, 200, 0.2, 32, false, false);
}

struct Case
{
    const char *name;
    QString pattern;
    QString text;
    int location;
    int distance;
    std::optional<double> score; // nothing: no match
    // Both ends are inclusive, so {0, 4} covers five characters. Empty when no match is expected.
    QList<FuseRange> ranges;
};

} // namespace

TEST(Fuse, EmptyPatternFindsNothing)
{
    const Fuse fuse = completionFuse();
    EXPECT_FALSE(fuse.makePattern(QString()).has_value());
    EXPECT_FALSE(fuse.search(QString(), QStringLiteral("anything")).has_value());
    // The list holds an empty text as well: an empty pattern must not match even that.
    EXPECT_TRUE(fuse.searchList(QString(), {QStringLiteral("a"), QString()}).isEmpty());
}

TEST(Fuse, ScoresAndRanges)
{
    // An exact hit scores its offset from the location divided by the distance: "abc" at 2 gives
    // 2/200 = 0.01, and "ab" at 2 seen from location 5 gives 3/200 = 0.015. "abd" in "a_b_d" needs
    // at least one error in three characters, about 0.33, which is over the threshold of 0.2.
    const QList<Case> cases = {
        {"whole text, case folded", "Hello", "hELLO", 0, 200, 0.0, {{0, 4}}},
        {"exact occurrence lowers the score", "abc", "xxabcxx", 0, 200, 0.01, {{2, 4}}},
        {"distance 0 away from location", "abc", "xxabcxx", 0, 0, std::nullopt, {}},
        {"distance 0 at location", "abc", "abcxx", 0, 0, 0.0, {{0, 2}}},
        {"location past the end still scans", "ab", "xxab", 5, 200, 0.015, {{2, 3}}},
        {"no character of the pattern", "qz", "hello", 0, 200, std::nullopt, {}},
        {"scattered characters need too many errors", "abd", "a_b_d", 0, 200, std::nullopt, {}},
        // Non-ASCII: positions count characters as users see them.
        {"decomposed accent is one character", "fe\u0301", "Cafe\u0301", 0, 200, 0.01, {{2, 3}}},
        {"upper-case umlaut folds", "\u00c4B", "x\u00e4b", 0, 200, 0.005, {{1, 2}}},
        {"emoji outside the basic plane", "abc", "\U0001F600abc", 0, 200, 0.005, {{1, 3}}},
        {"flag of two code points", "de", "\U0001F1E9\U0001F1EA de", 0, 200, 0.01, {{2, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fuse fuse(c.location, c.distance, 0.2, 32, false, false);
        const std::optional<Fuse::Match> match = fuse.search(c.pattern, c.text);
        // Must be an ASSERT, since the score is dereferenced below. A mismatch ends the test,
        // leaving the later cases unrun, and the trace names the case.
        ASSERT_EQ(match.has_value(), c.score.has_value());
        if (!match)
            continue;
        EXPECT_DOUBLE_EQ(match->score, *c.score);
        EXPECT_EQ(match->ranges, c.ranges);
    }
}

TEST(Fuse, OneTypingErrorWithinAWiderThreshold)
{
    const Fuse fuse(0, 200, 0.3, 32, false, false);
    const auto match = fuse.search(QStringLiteral("abcd"), QStringLiteral("abxd"));
    ASSERT_TRUE(match);
    // One wrong character in four gives 1/4 = 0.25, and starting at location 0 adds nothing. That
    // is within 0.3 but over the 0.2 of the completion settings.
    EXPECT_DOUBLE_EQ(match->score, 0.25);
    EXPECT_EQ(completionFuse().search(QStringLiteral("abcd"), QStringLiteral("abxd")),
              std::nullopt);
}

TEST(Fuse, RangesConvertToUtf16)
{
    const QString text = QStringLiteral("\U0001F1E9\U0001F1EA de\u0301!");
    const auto match = completionFuse().search(QStringLiteral("de\u0301"), text);
    ASSERT_TRUE(match);
    ASSERT_EQ(match->ranges, (QList<FuseRange>{{2, 3}}));
    // The flag takes four UTF-16 units and the space one, so "d" starts at 5. The letter e and its
    // accent are two units, making the length 3. The converted range holds start and length, not
    // first and last.
    EXPECT_EQ(FuseUtilities::utf16Ranges(text, match->ranges), (QList<Utf16Range>{{5, 3}}));
    // Ranges past the text are clipped.
    EXPECT_EQ(FuseUtilities::utf16Ranges(QStringLiteral("ab"), {{1, 9}}),
              (QList<Utf16Range>{{1, 1}}));
}

TEST(Fuse, LongPatternsNeverShiftPastTheMask)
{
    // Under the sanitizers a shift of 64 bits or more fails the run.
    for (const int length : {63, 64, 65, 100}) {
        SCOPED_TRACE(length);
        QString pattern;
        for (int i = 0; i < length; ++i)
            pattern += QChar(u'a' + i % 26);
        // The changed middle character and the extra "z" keep the text from equalling or
        // containing the pattern, so the match has to allow for an error at each length.
        QString typo = pattern;
        typo[length / 2] = u'#';
        const Fuse wide(0, 200, 1.0, 32, false, false);
        const Fuse::Match match = wide.bitapScore(*wide.makePattern(pattern), typo + u'z');
        EXPECT_LE(match.score, 1.0);
        EXPECT_FALSE(match.ranges.isEmpty());
    }
}

TEST(Fuse, TokenizedScoreIsTheMeanOfTheWholeAndItsWords)
{
    const QString text = QStringLiteral("the foo and bar");
    const Fuse plain = completionFuse();
    const auto score = [&](const QString &pattern) {
        return plain.bitapScore(*plain.makePattern(pattern), text).score;
    };
    // The two spaces are deliberate: the sum is divided by 3, for the whole pattern and two words,
    // so the empty piece between the spaces must not count as a word.
    const QString pattern = QStringLiteral("foo  bar");
    const auto tokenized = Fuse(0, 200, 0.2, 32, false, true).search(pattern, text);
    ASSERT_TRUE(tokenized);
    EXPECT_DOUBLE_EQ(
        tokenized->score,
        (score(pattern) + score(QStringLiteral("foo")) + score(QStringLiteral("bar"))) / 3);
    const auto whole = plain.search(pattern, text);
    // Either the plain search finds nothing or its score differs, which shows that the last
    // constructor argument has an effect.
    EXPECT_TRUE(!whole || whole->score != tokenized->score);
}

TEST(Fuse, ListSearchSortsStably)
{
    const QList<Fuse::SearchResult> results = completionFuse().searchList(
        QStringLiteral("abc"), {QStringLiteral("zabc"), QStringLiteral("nothing"),
                                QStringLiteral("yabc"), QStringLiteral("abc")});
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].index, 3);
    // "zabc" and "yabc" both score 1/200 = 0.005, so input order decides: 0 before 2, although
    // "yabc" comes first alphabetically. The index is the position in the input list.
    EXPECT_EQ(results[1].index, 0);
    EXPECT_EQ(results[2].index, 2);
    EXPECT_DOUBLE_EQ(results[1].score, results[2].score);
}

namespace {

struct Item : Fuseable
{
    QList<FuseProperty> properties;
    explicit Item(QList<FuseProperty> properties) : properties(std::move(properties)) {}
    QList<FuseProperty> searchProperties() const override { return properties; }
};

} // namespace

TEST(Fuse, WeightedItems)
{
    const QList<std::shared_ptr<const Fuseable>> items = {
        std::make_shared<Item>(QList<FuseProperty>{{QStringLiteral("abc"), 1.0}}),
        std::make_shared<Item>(QList<FuseProperty>{{QStringLiteral("abc"), 0.25}}),
        std::make_shared<Item>(QList<FuseProperty>{{QStringLiteral("xyz"), 1.0}}),
        std::make_shared<Item>(
            QList<FuseProperty>{{QStringLiteral("xabc"), 1.0}, {QStringLiteral("nope"), 0.5}}),
    };
    const QList<Fuse::FuseableResult> results =
        completionFuse().searchItems(QStringLiteral("abc"), items);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].index, 1);
    EXPECT_DOUBLE_EQ(results[0].score, 0.0);
    EXPECT_EQ(results[1].index, 0);
    // Both "abc" items match perfectly, yet the one with weight 1.0 is expected at 0.001 so that
    // it ranks behind the one with weight 0.25.
    EXPECT_DOUBLE_EQ(results[1].score, 0.001);
    EXPECT_EQ(results[2].index, 3);
    EXPECT_DOUBLE_EQ(results[2].score, 0.005);
    // Only the property that matched is reported. "nope" neither appears nor changes the 0.005
    // that "xabc" gets for its offset of 1.
    ASSERT_EQ(results[2].results.size(), 1);
    EXPECT_EQ(results[2].results[0].key, QStringLiteral("xabc"));
}

TEST(Fuse, AsynchronousSearchesOutliveTheirMatcher)
{
    QList<QString> texts;
    for (int i = 0; i < 50; ++i)
        texts.append(QString(i, u'x') + QStringLiteral("abc"));
    const QList<Fuse::SearchResult> expected =
        completionFuse().searchList(QStringLiteral("abc"), texts);

    QObject context;
    std::optional<QList<Fuse::SearchResult>> answer;
    {
        const Fuse fuse = completionFuse();
        // A third argument of 0 is refused with false, and the callback must then never run; if it
        // does, it fails the test.
        EXPECT_FALSE(fuse.searchListAsync(QStringLiteral("abc"), texts, 0, &context,
                                          [&](QList<Fuse::SearchResult>) { ADD_FAILURE(); }));
        ASSERT_TRUE(fuse.searchListAsync(
            QStringLiteral("abc"), texts, 7, &context,
            [&](QList<Fuse::SearchResult> results) { answer = std::move(results); }));
    }
    // The matcher is already destroyed here, so the search cannot depend on it. qWaitFor processes
    // events while it polls, for at most 10 seconds, which lets the callback arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    ASSERT_EQ(answer->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*answer)[i].index, expected[i].index);
        EXPECT_EQ((*answer)[i].ranges, expected[i].ranges);
    }

    std::optional<QList<Fuse::FuseableResult>> items;
    const QList<std::shared_ptr<const Fuseable>> list = {
        std::make_shared<Item>(QList<FuseProperty>{{QStringLiteral("zzabc"), 1.0}}),
        std::make_shared<Item>(QList<FuseProperty>{{QStringLiteral("abc"), 1.0}})};
    // The matcher is a temporary that is gone before the wait begins. The second item comes first,
    // as its perfect match beats an offset of 2, or 2/200 = 0.01.
    ASSERT_TRUE(completionFuse().searchItemsAsync(
        QStringLiteral("abc"), list, 1, &context,
        [&](QList<Fuse::FuseableResult> results) { items = std::move(results); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.has_value(); }, 10000));
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ((*items)[0].index, 1);
}
