#include "nodes/transform/TidyUtil.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RealisticMarkup.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

QString repeated(const char *text, int times)
{
    return QString::fromUtf8(text).repeated(times);
}

} // namespace

// libtidy recurses once per open element, so markup nested a hundred thousand levels deep
// overflowed the stack and took the application down; a few thousand levels multiply into
// gigabytes of indentation, and inline elements left open are copied into every block after them.
// Such markup is refused before libtidy sees it. The hostile rows hide their nesting from a reader
// that does not read as libtidy does; all but the one with lists take libtidy past the stack of a
// thread.
TEST(TidyUtilTest, RefusesMarkupNestedDeeperThanLibtidyCanTake)
{
    using Kind = TidyError::Kind;
    using Type = TidyUtil::OutputType;
    const struct
    {
        const char *name;
        QString text;
        Type type;
        std::optional<Kind> refusal;
    } cases[] = {
        {"100,000 nested divs", repeated("<div>x", 100'000), Type::HTML, Kind::TooDeep},
        {"100,000 nested divs, as XHTML", repeated("<div>x", 100'000), Type::XHTML, Kind::TooDeep},
        {"100,000 nested divs with their end tags",
         repeated("<div>", 100'000) + repeated("</div>", 100'000), Type::HTML, Kind::TooDeep},
        {"200,000 nested elements, as XML", repeated("<a>x", 200'000), Type::XML, Kind::TooDeep},
        {"XML: names HTML leaves empty hold what follows", repeated("<br>x", 200'000), Type::XML,
         Kind::TooDeep},
        {"as deep as the bound", repeated("<div>", TidyUtil::kMaximumDepth), Type::HTML,
         std::nullopt},
        {"a level deeper", repeated("<div>", TidyUtil::kMaximumDepth + 1), Type::HTML,
         Kind::TooDeep},
        {"end tags inside comments", repeated("<div><!--</div>-->", 150'000), Type::HTML,
         Kind::TooDeep},
        {"end tags inside quoted values that hold \">\"",
         repeated("<div title=\"></div>\">", 150'000), Type::HTML, Kind::TooDeep},
        {"a second \"<\" starting a tag", repeated("x<<div>", 150'000), Type::HTML, Kind::TooDeep},
        {"a table keeps the element its ancestor's end tag names",
         repeated("<div><table></div>", 100'000), Type::HTML, Kind::TooDeep},
        {"inline elements closed by another's end tag open again",
         repeated("<span><b></span>", 200'000), Type::HTML, Kind::TooDeep},
        {"script inside svg holds markup", repeated("<svg><script><g>", 100'000), Type::HTML,
         Kind::TooDeep},
        {"server code between attributes", QStringLiteral("<u") + repeated(" <%x%>", 300'000),
         Type::HTML, Kind::TooDeep},
        {"inline elements left open, copied into every paragraph after them",
         repeated("<font>", 300) + repeated("<p>x", 4000), Type::HTML, Kind::TooManyCopies},
        // Each video gets a copy of every font left open before it, and holds the next: 980
        // elements that libtidy nests over a hundred thousand levels deep.
        {"copies of open inline elements nest inside each block", repeated("<video><font>x", 490),
         Type::HTML, Kind::TooDeep},
        {"a style tag that libtidy drops in a definition list holds markup",
         QStringLiteral("<i><dl><style>") + repeated("<div>x", 100'000), Type::HTML, Kind::TooDeep},
        {"libtidy puts a list around each item found outside one",
         repeated("<blockquote><dt>x", 450), Type::HTML, Kind::TooDeep},
        {"a processing instruction that may end at \">\" or \"?>\"",
         QStringLiteral("<p><?x a><b>c?>d</p>"), Type::HTML, Kind::Unclear},
        {"the same one in XML ends at \"?>\"", QStringLiteral("<p><?x a><b>c?>d</p>"), Type::XML,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto cleaned = TidyUtil::tidyString(c.text, c.type);
        if (!c.refusal) {
            ASSERT_TRUE(cleaned) << int(cleaned.error().kind);
            EXPECT_FALSE(cleaned.value().isEmpty());
            continue;
        }
        ASSERT_FALSE(cleaned);
        EXPECT_EQ(cleaned.error().kind, *c.refusal);
    }

    EXPECT_EQ(TidyError{Kind::TooDeep}.reasonLeftUncleaned(),
              "it is nested more than 1000 levels deep");
    EXPECT_EQ(TidyError{Kind::TooManyCopies}.reasonLeftUncleaned(),
              "cleaning would repeat its unclosed inline elements more than 1000000 times");
    EXPECT_EQ(TidyError{Kind::Unclear}.reasonLeftUncleaned(),
              "a processing instruction in it can end in two places");
    EXPECT_EQ(TidyError{Kind::Failed}.reasonLeftUncleaned(), std::nullopt);
}

// What real documents hold stays clean: scripts and styles full of "<", comments, CDATA, loose
// ends that libtidy closes, and a few hundred levels of nesting.
TEST(TidyUtilTest, OrdinaryDocumentsOfMegabytesAreCleaned)
{
    const QString page = realisticPage(2'000'000, 300);
    const auto html = TidyUtil::tidyString(page, TidyUtil::OutputType::HTML);
    ASSERT_TRUE(html) << int(html.error().kind);
    EXPECT_TRUE(html.value().contains(QStringLiteral("class=\"w299\"")));
    EXPECT_GT(html.value().size(), page.size());

    const QString feed = realisticFeed(1'000'000);
    const auto xml = TidyUtil::tidyString(feed, TidyUtil::OutputType::XML);
    ASSERT_TRUE(xml) << int(xml.error().kind);
    EXPECT_TRUE(xml.value().contains(QStringLiteral("<![CDATA[<p>Intro<br>")));
}

// Within the depth bound a page can still indent its lines by thousands of spaces each: what
// libtidy writes is kept up to a bound and the rest dropped as it comes.
TEST(TidyUtilTest, DropsAnAnswerLongerThanItsBound)
{
    const QString text = repeated("<div>", 500) + repeated("<p>x</p>", 20);
    const auto whole = TidyUtil::tidyString(text, TidyUtil::OutputType::HTML);
    ASSERT_TRUE(whole);
    const qsizetype size = whole.value().toUtf8().size();
    EXPECT_GT(size, 20 * 1000);

    const auto atTheBound = TidyUtil::tidyString(text, TidyUtil::OutputType::HTML, nullptr, size);
    ASSERT_TRUE(atTheBound);
    EXPECT_EQ(atTheBound.value(), whole.value());
    const auto pastIt = TidyUtil::tidyString(text, TidyUtil::OutputType::HTML, nullptr, size - 1);
    ASSERT_FALSE(pastIt);
    EXPECT_EQ(pastIt.error().kind, TidyError::Kind::TooLarge);
    EXPECT_EQ(pastIt.error().reasonLeftUncleaned(), "cleaned, it would be more than 64 MB");
}
