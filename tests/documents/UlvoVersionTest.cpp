#include "documents/UlvoVersion.h"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(UlvoVersionTest, DecodesTheFeedOnlyWithBothTexts)
{
    const auto decode = [](const char *text) { return UlvoVersion::fromJson(*parseJson(text)); };
    const auto full =
        decode(R"({"version":"2.1","updateUrl":"https://example.com/get","extra":1})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(*full, (UlvoVersion{"2.1", "https://example.com/get"}));
    EXPECT_EQ(full->toJson().dump(), R"({"version":"2.1","updateUrl":"https://example.com/get"})");

    for (const char *bad : {R"({"version":"2.1"})", R"({"version":2,"updateUrl":"u"})",
                            R"({"version":"2.1","updateUrl":null})", R"(["2.1","u"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decode(bad).ok());
    }
}
