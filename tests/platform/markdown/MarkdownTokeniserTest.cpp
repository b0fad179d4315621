/*
 * Tests how a Markdown line becomes styled runs. The line is split into elements, a scanner
 * applies one character rule at a time to the elements left by the rule before, and the tokeniser
 * joins the outcome into tokens. Most tests go through tokenise() and compare described tokens,
 * while some scanner tests run the first two steps by hand to see types and boundary counts that
 * tokens do not show. The last test reads the scanner's log through a message handler, with global
 * settings that it has to put back.
 */
#include "platform/markdown/MarkdownTokeniser.h"
#include "MarkdownTestSupport.h"
#include "platform/markdown/MarkdownScanner.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>

using namespace ulvo;
using namespace Qt::StringLiterals;
using ulvo::test::describe;
using Runs = std::vector<std::string>;

TEST(CharacterRuleTest, RuleConstructionAndLookups)
{
    // The bounds are passed as 3 and 1, the wrong way round, and the constructor must put them in
    // order.
    const CharacterRule swapped({QStringLiteral("*"), CharacterRuleTagType::repeating}, {}, {}, {},
                                3, 1, false, false, false, false);
    EXPECT_EQ(swapped.minTags, 1);
    EXPECT_EQ(swapped.maxTags, 3);

    const auto &rules = defaultCharacterRules();
    // Ends the test on a mismatch, because the rules are then read by index. The indexes also tie
    // the test to the order of the default rules.
    ASSERT_EQ(rules.size(), 8u);
    // A rule without a close tag yields an empty result from the lookup, so callers have to test
    // it before they use the tag.
    EXPECT_FALSE(rules[4].firstTag(CharacterRuleTagType::close));
    EXPECT_EQ(rules[3].firstTag(CharacterRuleTagType::close)->tag, QStringLiteral("]"));
    EXPECT_TRUE(rules[6].isRepeating());
    EXPECT_FALSE(rules[0].isRepeating());
    const QString description = rules[6].description();
    EXPECT_TRUE(description.startsWith(QStringLiteral("Character Rule with Open tag: *")));
    // The description ends in exactly one space, which takes this check and the next one together.
    EXPECT_TRUE(description.endsWith(QLatin1Char(' ')));
    EXPECT_FALSE(description.endsWith(QStringLiteral("  ")));
}

// A character here is a whole cluster, and it belongs to a class only if each of its scalars does.
// CR LF passes as a line break because both parts are line breaks; a space followed by a combining
// mark fails because the mark is no space.
TEST(CharacterRuleTest, CharacterClassesLookAtEveryScalar)
{
    const struct
    {
        const char *what;
        QString character;
        CharacterClass set;
        bool expected;
    } rows[] = {
        {"CR LF pair is a line break", QStringLiteral("\r\n"), CharacterClass::newlines, true},
        {"line separator", QStringLiteral("\u2028"), CharacterClass::newlines, true},
        {"tab is a space", QStringLiteral("\t"), CharacterClass::whitespaces, true},
        {"no-break space is a space", QStringLiteral("\u00A0"), CharacterClass::whitespaces, true},
        {"line feed is no space", QStringLiteral("\n"), CharacterClass::whitespaces, false},
        {"space with a combining mark is ordinary", QStringLiteral(" \u0301"),
         CharacterClass::whitespacesAndNewlines, false},
        {"letter", QStringLiteral("a"), CharacterClass::whitespacesAndNewlines, false},
        {"astral letter", QStringLiteral("\U0001D49C"), CharacterClass::whitespacesAndNewlines,
         false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(containsAllScalars(row.set, row.character), row.expected) << row.what;
}

// An expected run reads as text, styles and targets between bars. The table covers markup that
// applies, markup that stays as text and markup inside other markup.
TEST(MarkdownTokeniserTest, LinesBecomeStyledRuns)
{
    const struct
    {
        const char *what;
        QString input;
        // Where styles meet, each adds a target too, even an empty one: "b" in "[a *b*](u)" has
        // link with "u" and italic with nothing, which reads "link,italic|u,". In "**a*" the one
        // closing asterisk uses up one of the two opening ones, and the other stays in the text as
        // "*a".
        Runs expected;
    } rows[] = {
        {"empty line", QString(), {"||"}},
        {"plain text", QStringLiteral("plain text"), {"plain text||"}},
        {"italic between spaces", QStringLiteral("a *b* c"), {"a ||", "b|italic|", " c||"}},
        {"inline link", QStringLiteral("[t](u)"), {"t|link|u"}},
        {"brackets without target stay text", QStringLiteral("[t]"), {"[t]||"}},
        {"escaped asterisk", QStringLiteral("a\\*b*"), {"a*b*||"}},
        {"bold inside a word", QStringLiteral("x**y**z"), {"x||", "y|bold|", "z||"}},
        {"adjacent links stay separate runs",
         QStringLiteral("[a](u)[b](v)"),
         {"a|link|u", "b|link|v"}},
        {"bold", QStringLiteral("**a**"), {"a|bold|"}},
        {"bold italic", QStringLiteral("***a***"), {"a|bold,italic|"}},
        {"longer opening run leaves an italic asterisk", QStringLiteral("**a*"), {"*a|italic|"}},
        {"single tildes stay", QStringLiteral("~a~"), {"~a~||"}},
        {"double tildes strike", QStringLiteral("~~a~~"), {"a|strikethrough|"}},
        {"triple tildes strike once", QStringLiteral("~~~a~~~"), {"a|strikethrough|"}},
        {"asterisks between spaces stay", QStringLiteral("* a *"), {"* a *||"}},
        {"italic inside a word", QStringLiteral("a*b*c"), {"a||", "b|italic|", "c||"}},
        {"code span shields emphasis", QStringLiteral("`**x**`"), {"**x**|code|"}},
        {"unbalanced backticks stay", QStringLiteral("``a`"), {"``a`||"}},
        {"unclosed target", QStringLiteral("[t](u"), {"[t](u||"}},
        {"inline image", QStringLiteral("![i](s)"), {"i|image|s"}},
        {"escaped opening asterisk", QStringLiteral("\\*a*"), {"*a*||"}},
        {"link text with emphasis",
         QStringLiteral("[a *b*](u)"),
         {"a |link|u", "b|link,italic|u,"}},
        {"bold across a code span",
         QStringLiteral("**a `c` b**"),
         {"a |bold|", "c|code,bold|,", " b|bold|"}},
        {"unicode text keeps its clusters", QStringLiteral("*e\u0301*"), {"e\u0301|italic|"}},
    };
    for (const auto &row : rows) {
        // A new tokeniser for each row keeps the rows independent of each other.
        MarkdownTokeniser tokeniser(defaultCharacterRules());
        EXPECT_EQ(describe(tokeniser.tokenise(row.input)), row.expected) << row.what;
    }
}

// A known name is replaced by its target. An unknown name still makes a link, but with an empty
// target, unlike "[t]" alone, which stays text.
TEST(MarkdownTokeniserTest, ReferenceNamesAreLookedUp)
{
    MarkdownTokeniser tokeniser(defaultCharacterRules());
    tokeniser.setMetadataLookup({{QStringLiteral("r"), QStringLiteral("target")}});
    EXPECT_EQ(describe(tokeniser.tokenise(QStringLiteral("[t][r]"))), Runs{"t|link|target"});
    EXPECT_EQ(describe(tokeniser.tokenise(QStringLiteral("[t][missing]"))), Runs{"t|link|"});
    EXPECT_EQ(describe(tokeniser.tokenise(QStringLiteral("![i][r]"))), Runs{"i|image|target"});
}

// With no rules there is nothing to scan for, so the markup characters come back unchanged in one
// run.
TEST(MarkdownTokeniserTest, WithoutRulesTheLineIsOneRun)
{
    MarkdownTokeniser tokeniser({});
    EXPECT_EQ(describe(tokeniser.tokenise(QStringLiteral("**a** [b](c)"))), Runs{"**a** [b](c)||"});
}

// The five elements are two asterisks, the letter and two asterisks. After the rules have run, the
// asterisks are tags and the letter carries the style.
TEST(MarkdownScannerTest, ClosedGroupMarksTagsAndCoveredElements)
{
    const QString line = QStringLiteral("**a**");
    std::vector<Element> elements = MarkdownTokeniser::elements(line);
    // Each scanner takes over the elements and hands back the changed ones, so marks set by one
    // rule are there for the next.
    for (const CharacterRule &rule : defaultCharacterRules())
        elements = MarkdownScanner(std::move(elements), rule, {}).applyRule();
    ASSERT_EQ(elements.size(), 5u);
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(elements[i].type, ElementType::tag) << i;
    EXPECT_EQ(elements[2].type, ElementType::string);
    EXPECT_EQ(elements[2].styles(), std::vector<CharacterStyle>{CharacterStyle::bold});
    // Bold has no target, yet it adds an empty string, which keeps one metadata entry for the one
    // style.
    EXPECT_EQ(elements[2].metadata(), QStringList{QString()});
}

// The elements are counted one per character: 1 is the first asterisk inside the code span, 7 is
// the "l" and 10 is the "u".
TEST(MarkdownScannerTest, CodeSpansCancelLaterRulesAndLinksDefineBoundaries)
{
    const QString line = QStringLiteral("`*x*` [l](u)");
    std::vector<Element> elements = MarkdownTokeniser::elements(line);
    for (const CharacterRule &rule : defaultCharacterRules())
        elements = MarkdownScanner(std::move(elements), rule, {}).applyRule();
    // The asterisk is marked as cancelled by the code rule, and it is still plain text after the
    // emphasis rules have run.
    EXPECT_EQ(elements[1].boundaryCount, cancelledBoundaryCount);
    EXPECT_EQ(elements[1].type, ElementType::string);
    // A link counts a boundary on its text and on its target without cancelling them, so other
    // rules can still style the link text.
    EXPECT_EQ(elements[7].boundaryCount, 1);             // "l"
    EXPECT_EQ(elements[10].type, ElementType::metadata); // "u"
    EXPECT_EQ(elements[10].boundaryCount, 1);
}

TEST(MarkdownScannerTest, NestingPastTheBoundStaysText)
{
    // The inputs below are built for a bound of eight. If either constant changes, the build stops
    // here and the rows have to be worked out again.
    static_assert(MarkdownScanner::maximumNesting == 8 && MarkdownScanner::maximumMarks == 8);
    // For a depth of 2 this gives "[[x](u)](u)".
    auto nestedLinks = [](int depth) {
        return QString(depth, u'[') + u'x' + QStringLiteral("](u)").repeated(depth);
    };
    // Up to eight levels or tags the markup works as usual; past that the surplus is left as text
    // and nothing fails. A run of eight asterisks on both sides still makes bold, and a run of
    // nine makes nothing.
    const struct
    {
        const char *what;
        QString input;
        Runs expected;
    } rows[] = {
        {"eight nested links", nestedLinks(8),
         Runs{"x|link,link,link,link,link,link,link,link|u,u,u,u,u,u,u,u"}},
        // The innermost bracket cannot open, and the outermost close finds no group left.
        {"nine nested links", nestedLinks(9),
         Runs{"[x|link,link,link,link,link,link,link,link|u,u,u,u,u,u,u,u", "](u)||"}},
        // Emphasis inside is a ninth mark, and the characters take no more.
        {"bold in eight nested links", nestedLinks(8).replace(u'x', QStringLiteral("**x**")),
         Runs{"x|link,link,link,link,link,link,link,link|u,u,u,u,u,u,u,u"}},
        {"runs of eight", QStringLiteral("********a********"), Runs{"a|bold|"}},
        {"runs of nine", QStringLiteral("*********a*********"), Runs{"*********a*********||"}},
        // Open groups count their tags: after 1 + 2 + 3 + 1 there is no room for two more, so
        // the "**" stays text and the next "*" closes the single one.
        {"growing runs", QStringLiteral("a*b**c***d*e**f*g"),
         Runs{"a*b**c***d||", "e**f|italic|", "g||"}},
    };
    // One tokeniser serves all rows, so this also shows that a line which reaches the bound leaves
    // nothing open for the next.
    MarkdownTokeniser tokeniser(defaultCharacterRules());
    for (const auto &row : rows)
        EXPECT_EQ(describe(tokeniser.tokenise(row.input)), row.expected) << row.what;
}

TEST(MarkdownScannerTest, HostileLinesGatherBoundedStyles)
{
    // A rule adds at most maximumNesting styles and targets to a character, however deep the
    // markup; without the bound these lines give characters hundreds.
    const QString lines[] = {
        // Links in links: every closing "](u)" styles everything back to its bracket.
        QString(400, u'[') + u'x' + QStringLiteral("](u)").repeated(400),
        // A long opening run closed one tag at a time: the rest stays open and styles again.
        QString(1000, u'*') + u'x' + QStringLiteral("* y").repeated(300),
    };
    // Although several rules may style a character, the total per token is held to this same
    // number, for styles and for targets.
    const size_t bound = MarkdownScanner::maximumNesting;
    MarkdownTokeniser tokeniser(defaultCharacterRules());
    for (const QString &line : lines) {
        for (const Token &token : tokeniser.tokenise(line)) {
            // The lines have 2001 and 1901 characters, so the message shows just their first 20.
            EXPECT_LE(token.characterStyles.size(), bound) << line.left(20).toStdString();
            EXPECT_LE(size_t(token.metadataStrings.size()), bound) << line.left(20).toStdString();
        }
    }
}

// Plain ASCII, where most characters stand alone, is tested beside text in which several code
// units form one element. CR and LF are one element together and separate ones when they stand
// alone.
TEST(MarkdownTokeniserTest, ElementsAreGraphemeClustersWithTheirClass)
{
    // Each element as its characters, then "n" for a line break, "s" for a space, "t" for text.
    const struct
    {
        const char *name;
        QString line;
        std::vector<QString> expected;
    } cases[] = {
        {"ASCII text, spaces and tabs",
         QStringLiteral("a b\tc"),
         {u"at"_s, u" s"_s, u"bt"_s, u"\ts"_s, u"ct"_s}},
        {"lone line breaks of ASCII",
         QStringLiteral("a\rb\x0b"),
         {u"at"_s, u"\rn"_s, u"bt"_s, u"\x0bn"_s}},
        {"CR LF stays one line break", QStringLiteral("a\r\nb"), {u"at"_s, u"\r\nn"_s, u"bt"_s}},
        {"combining mark joins its letter",
         QStringLiteral("e\u0301 x"),
         {u"e\u0301t"_s, u" s"_s, u"xt"_s}},
        {"no-break space is a space", QStringLiteral("\u00a0*"), {u"\u00a0s"_s, u"*t"_s}},
        {"surrogate pair is one character",
         QStringLiteral("\U0001F600a"),
         {u"\U0001F600t"_s, u"at"_s}},
    };
    for (const auto &c : cases) {
        std::vector<QString> actual;
        for (const Element &element : MarkdownTokeniser::elements(c.line)) {
            // Types other than line break and space count as "t", and markup characters such as
            // the asterisk are among them before a rule has run.
            const char16_t kind = element.type == ElementType::newline ? u'n'
                                  : element.type == ElementType::space ? u's'
                                                                       : u't';
            actual.push_back(element.character.toString() + QChar(kind));
        }
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

namespace {
// Kept outside the test because a Qt message handler is a plain function and cannot carry state of
// its own.
QStringList g_scannerLines;
void captureScanner(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Compares the beginning of the category, so categories below the scanner's are captured too.
    // Other messages are dropped while this handler is installed.
    if (QLatin1String(context.category).startsWith(QLatin1String("ulvo.markdown.scanner")))
        g_scannerLines << message;
}
} // namespace

// The switches are set before a tokeniser is made and removed before it is used, so lines in the
// log prove that it kept what it read when it was made. The second half turns this round and
// expects silence.
TEST(MarkdownScannerTest, DiagnosticsFollowTheSwitchesTheTokeniserReadWhenMade)
{
    g_scannerLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureScanner);
    // Info messages stay enabled for both halves, so the silence expected later must come from the
    // switches and not from the filter.
    QLoggingCategory::setFilterRules(QStringLiteral("ulvo.markdown.scanner.info=true"));
    // An empty value is enough: what counts is that the variable exists.
    qputenv("MarkdownScannerScanner", "");
    qputenv("MarkdownScannerScannerPerformanceLogging", "");
    MarkdownTokeniser tokeniser(defaultCharacterRules());
    qunsetenv("MarkdownScannerScanner");
    qunsetenv("MarkdownScannerScannerPerformanceLogging");
    tokeniser.tokenise(QStringLiteral("*a*"));
    // The captured lines are kept here before the list is cleared for the second half.
    const QStringList withSwitches = g_scannerLines;

    // Variables set after a tokeniser was made, and scanners made on their own, stay silent.
    g_scannerLines.clear();
    MarkdownTokeniser quiet(defaultCharacterRules());
    qputenv("MarkdownScannerScanner", "");
    qputenv("MarkdownScannerScannerPerformanceLogging", "");
    const QString line = QStringLiteral("*a*");
    // A scanner made directly gets no switches from a tokeniser and does not look at the
    // environment itself, although both variables are set at this moment.
    MarkdownScanner(MarkdownTokeniser::elements(line), defaultCharacterRules()[6], {}).applyRule();
    quiet.tokenise(line);
    qunsetenv("MarkdownScannerScanner");
    qunsetenv("MarkdownScannerScannerPerformanceLogging");
    const QStringList withoutSwitches = g_scannerLines;
    // Filter rules and the message handler apply to the whole process. Both are put back before
    // the expectations, so later tests see the usual state.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    // The group ID differs from run to run, so the pattern checks its form, a version 4 UUID in
    // lower case without braces, and not a value.
    const QRegularExpression newGroup(
        QStringLiteral("^New open tag found with characters \\*\\. Starting new Group with ID "
                       "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // The time is checked for its form alone: digits, a point and six decimals.
    const QRegularExpression timer(QStringLiteral("^TIMER Scanner: \\d+\\.\\d{6} Beginning \\*$"));
    EXPECT_TRUE(withSwitches.indexOf(newGroup) >= 0) << withSwitches.join(u'\n').toStdString();
    EXPECT_TRUE(withSwitches.indexOf(timer) >= 0) << withSwitches.join(u'\n').toStdString();
    EXPECT_TRUE(withoutSwitches.isEmpty()) << withoutSwitches.join(u'\n').toStdString();
}
