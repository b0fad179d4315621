#pragma once

// Every widget test includes this first (see CMakeLists.txt). QtTest's QTRY_* macros report a
// failure to QtTest's own result log and `return`, which under GoogleTest ends the test body
// silently and lets it pass: here they wait the same way and fail the GoogleTest test instead.

#include "tests/support/QStringPrinter.h"
#include "tests/support/WaitTimeout.h"

#include <QTest>

#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_VERIFY2

// Loaded machines and sanitizers make the stock 5 s short (WaitTimeout.h).
#define ULVO_TRY_TIMEOUT (::ulvo::test::waitTimeoutMs)

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                    \
    do {                                                                                           \
        if (!QTest::qWaitFor([&]() { return static_cast<bool>(expr); }, (timeout)))                \
            GTEST_FAIL() << "still false after " << (timeout) << " ms: " #expr;                    \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ULVO_TRY_TIMEOUT)

#define QTRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout)                                          \
    do {                                                                                           \
        if (!QTest::qWaitFor([&]() { return static_cast<bool>(expr); }, (timeout)))                \
            GTEST_FAIL() << "still false after " << (timeout) << " ms: " #expr " (" << (message)   \
                         << ")";                                                                   \
    } while (false)
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, ULVO_TRY_TIMEOUT)

#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                       \
    do {                                                                                           \
        (void)QTest::qWaitFor([&]() { return (actual) == (expected); }, (timeout));                \
        ASSERT_EQ(actual, expected) << "after waiting up to " << (timeout) << " ms";               \
    } while (false)
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, ULVO_TRY_TIMEOUT)
