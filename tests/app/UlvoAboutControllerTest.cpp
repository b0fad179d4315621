/*
 * Checks the text of the about window: the version line is built from the bundle's own values, and
 * the acknowledgements are read-only and contain a working link element.
 */
#include "app/UlvoAboutController.h"
#include "base/Bundle.h"

#include <QLabel>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

TEST(UlvoAboutControllerTest, ShowsVersionAndLinkedAcknowledgements)
{
    UlvoAboutController about;
    // The label holds two lines, the version with its build number and then the name.
    const QStringList lines = about.versionText()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], Bundle::shortVersionString() + QStringLiteral(" (build: ") +
                            Bundle::buildVersionString() + QLatin1Char(')'));
    EXPECT_EQ(lines[1], QStringLiteral("Ulvo"));
    EXPECT_TRUE(about.acknowledgementText()->isReadOnly());
    EXPECT_TRUE(about.acknowledgementText()->toHtml().contains(
        QStringLiteral("<a href=\"https://curl.se\">")));
}

} // namespace
} // namespace ulvo::test
