/*
 * Checks that long window text is cut to a fixed number of UTF-16 units.
 */
#include "base/WindowText.h"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(WindowTextTest, TextsBeyondTheLimitAreCutWithAnEllipsis)
{
    const QString atLimit(kWindowTextLimit, QLatin1Char('a'));
    EXPECT_EQ(boundedWindowText(atLimit), atLimit);
    EXPECT_EQ(boundedWindowText(QString()), QString());

    const QString huge(16 * 1024 * 1024, QLatin1Char('b'));
    const QString bounded = boundedWindowText(huge);
    EXPECT_EQ(bounded.size(), kWindowTextLimit);
    EXPECT_TRUE(bounded.endsWith(QStringLiteral("b…")));

    // A character outside the BMP that the cut would split is left out whole.
    const QString clef = QStringLiteral("\U0001D11E");
    // The text is two units over the limit. Beside the ellipsis there is room for limit - 1 units,
    // which would end on half a clef, so the cut falls back to limit - 2.
    QString astral(kWindowTextLimit - 2, QLatin1Char('c'));
    astral += clef + clef;
    const QString cut = boundedWindowText(astral);
    EXPECT_EQ(cut, QString(kWindowTextLimit - 2, QLatin1Char('c')) + QStringLiteral("…"));
    EXPECT_TRUE(cut.isValidUtf16());
}
