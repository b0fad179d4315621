#pragma once

#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ulvo::test {

// Whether a window restored to a kept frame shows `expected`: window systems round a restored
// frame by a pixel or two (the offscreen platform puts it one pixel lower), so each edge may be
// off by up to two pixels; a window opened at its default place is off by far more.
inline ::testing::AssertionResult sameFrame(const QRect &shown, const QRect &expected)
{
    constexpr int slack = 2;
    const bool close = std::abs(shown.left() - expected.left()) <= slack &&
                       std::abs(shown.top() - expected.top()) <= slack &&
                       std::abs(shown.right() - expected.right()) <= slack &&
                       std::abs(shown.bottom() - expected.bottom()) <= slack;
    if (close)
        return ::testing::AssertionSuccess();
    const auto text = [](const QRect &r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    return ::testing::AssertionFailure()
           << "shown at " << text(shown) << ", expected " << text(expected);
}

} // namespace ulvo::test
