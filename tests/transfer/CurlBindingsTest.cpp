#include "transfer/CurlBindings.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(CurlBindingsTest, RefusedOptionIsNamedAndTheFirstRefusalIsKept)
{
    CurlEasy easy = CurlEasy::make();
    ASSERT_FALSE(easy.isNull());
    CurlOptionCheck options;
    options.require(curlSetOption(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https"));
    EXPECT_FALSE(options.failure());

    const CurlOptionResult refused =
        curlSetOption(easy.get(), CURLOPT_PROTOCOLS_STR, "http,no-such-protocol");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.optionName(), QStringLiteral("CURLOPT_PROTOCOLS_STR"));
    options.require(refused);
    options.require(curlSetOption(easy.get(), CURLOPT_MAXREDIRS, -2L));
    options.require(curlSetOption(easy.get(), CURLOPT_VERBOSE, 0L));
    ASSERT_TRUE(options.failure());
    EXPECT_EQ(options.failure()->err, std::uint32_t(refused.code()));
    EXPECT_TRUE(options.failure()->description.startsWith(
        QStringLiteral("libcurl refused CURLOPT_PROTOCOLS_STR: ")))
        << options.failure()->description.toStdString();
}

TEST(CurlBindingsTest, HeaderListKeepsEveryLineInOrder)
{
    const auto empty = QvCurlSlist::make({});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value().rawSlist(), nullptr);

    const auto list = QvCurlSlist::make({QStringLiteral("Host:"), QStringLiteral("X: 1")});
    ASSERT_TRUE(list.ok());
    const curl_slist *first = list.value().rawSlist();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->data, "Host:");
    ASSERT_NE(first->next, nullptr);
    EXPECT_STREQ(first->next->data, "X: 1");
    EXPECT_EQ(first->next->next, nullptr);
}
