/*
 * Pins the text form of the id: written in lower case, read in either case, carried through JSON
 * unchanged, and refused when the text has any other shape.
 */
#include "base/LUUID.h"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(LUUIDTest, TextIsLowerCaseAndParsesBack)
{
    const LUUID value = LUUID::random();
    EXPECT_EQ(value.uuidString(), value.uuidString().toLower());
    EXPECT_EQ(LUUID::fromString(value.uuidString()), value);
    EXPECT_NE(LUUID::random(), LUUID::random());

    const auto upper = LUUID::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->uuidString(), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // The first two hex digits fill the first byte, so the bytes follow the order of the text.
    EXPECT_EQ(upper->uuid[0], 0xE6);
    EXPECT_EQ(LUUID::fromJson(upper->toJson()).value(), *upper);

    // A line feed at either end must fail too, which a pattern anchored with a plain dollar sign
    // would let through at the end.
    for (const char *invalid :
         {"abc", "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}", "e621e1f8c36c495a93fc0c247a3e6e5f",
          "e621e1f8-c36c-495a-93fc-0c247a3e6e5g", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f\n",
          "\ne621e1f8-c36c-495a-93fc-0c247a3e6e5f"})
        EXPECT_FALSE(LUUID::fromString(QString::fromLatin1(invalid))) << invalid;

    const auto decoded = LUUID::fromJson(OrderedJson("abc"), {QStringLiteral("uuid")});
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().kind, CodingError::Kind::dataCorrupted);
    EXPECT_EQ(decoded.error().debugDescription,
              QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    EXPECT_EQ(decoded.error().codingPath, QStringList{QStringLiteral("uuid")});
}
