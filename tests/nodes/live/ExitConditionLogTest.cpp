/*
 * Checks a log that joins its texts with line breaks and forgets the oldest once it exceeds either
 * a number of entries or a number of characters.
 */
#include "nodes/live/ExitConditionLog.h"

#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace ulvo {
namespace {

TEST(ExitConditionLogTest, EachTextIsALineAndTheOldestGoPastTheBounds)
{
    ExitConditionLog log;
    EXPECT_EQ(log.text(), "");
    log.append("first");
    log.append("two\nlines");
    log.append("");
    EXPECT_EQ(log.text(), "first\ntwo\nlines\n\n");

    // A condition that logs every event of a page reloading itself for hours.
    ExitConditionLog many;
    // Ten entries too many push out 0 to 9, so the log starts at "10".
    for (qsizetype i = 0; i < ExitConditionLog::maxEntries + 10; ++i)
        many.append(QString::number(i));
    const QStringList lines = many.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), ExitConditionLog::maxEntries);
    EXPECT_EQ(lines.first(), "10");
    EXPECT_EQ(lines.last(), QString::number(ExitConditionLog::maxEntries + 9));

    // Long texts: the characters bound, counted with the line breaks.
    const qsizetype quarter = ExitConditionLog::maxCharacters / 4;
    ExitConditionLog wide;
    // Each text costs a quarter of the bound plus its line break. Four of them exceed the bound by
    // their breaks, so "a" and "b" go and three stay.
    for (char c : {'a', 'b', 'c', 'd', 'e'})
        wide.append(QString(quarter, c));
    EXPECT_EQ(wide.text(), QString(quarter, 'c') + '\n' + QString(quarter, 'd') + '\n' +
                               QString(quarter, 'e') + '\n');
}

TEST(ExitConditionLogTest, ATextLongerThanTheWholeBoundKeepsItsBeginning)
{
    const qsizetype max = ExitConditionLog::maxCharacters;
    const struct
    {
        const char *what;
        QString text;
        QString kept;
    } cases[] = {
        {"just fits", QString(max - 1, 'x'), QString(max - 1, 'x')},
        {"too long", QString(max + 5, 'y'), QString(max - 1, 'y')},
        // A surrogate pair across the cut goes whole.
        {"pair across the cut", QString(max - 2, 'z') + QString::fromUtf8("\U0001F600"),
         QString(max - 2, 'z')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExitConditionLog log;
        // This entry has to give way entirely, even to a text that just fits.
        log.append("earlier");
        log.append(c.text);
        EXPECT_EQ(log.text(), c.kept + '\n');
    }
}

} // namespace
} // namespace ulvo
