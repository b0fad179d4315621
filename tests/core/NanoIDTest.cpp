/*
 * Checks generated ids by shape and by drawing many of them, since the results are random, and
 * checks how alphabets are joined.
 */
#include "base/NanoID.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace ulvo;

TEST(NanoIDTest, ShortIdsHaveTheirShapeAndNoBlockedFragment)
{
    const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9]{5,6}$"));
    bool sawSeven = false;
    // An extra letter appears only when a draw begins with a digit, so one draw proves little;
    // many make both lengths turn up and give blocked fragments a chance to show.
    for (int i = 0; i < 20000; ++i) {
        const QString id = generateShortId();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        // A seven-character id is a letter put in front of a draw that began with a digit.
        if (id.size() == 7) {
            sawSeven = true;
            ASSERT_TRUE(id.at(1).isDigit()) << id.toStdString();
        }
        for (const char *fragment : {"nig", "cun", "fuc", "ard", "hitl"})
            ASSERT_FALSE(id.contains(QLatin1String(fragment))) << id.toStdString();
    }
    EXPECT_TRUE(sawSeven);
}

TEST(NanoIDTest, AlphabetsConcatenateInOrderWithDuplicates)
{
    EXPECT_EQ(NanoIDHelper::parse({}), QString());
    // A repeated alphabet is not merged: ten digits listed twice give twenty characters.
    EXPECT_EQ(NanoIDHelper::parse({NanoIDAlphabet::numbers, NanoIDAlphabet::numbers}),
              QStringLiteral("12345678901234567890"));
    EXPECT_EQ(NanoIDHelper::parse({NanoIDAlphabet::urlSafe}).size(), 64);
    // Length zero is valid and yields an empty string.
    EXPECT_EQ(NanoID({NanoIDAlphabet::numbers}, 0).generate(), QString());

    const QString digits = NanoID({NanoIDAlphabet::numbers}, 32).generate();
    EXPECT_EQ(digits.size(), 32);
    for (QChar c : digits)
        EXPECT_TRUE(c.isDigit());
}
