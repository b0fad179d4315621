/*
 * Feeds whole texts to the line classifier and compares the text left on each line, after its
 * markers are removed, with the style it was given. Front matter at the start of the text is taken
 * out and recorded as attributes, and the remaining lines are matched against the default rules,
 * with body as the style for lines that match none. An underline of "=" or "-" restyles the line
 * before it instead of yielding a line of its own. The attributes are read from the same processor
 * after it has classified a text.
 */
#include "platform/markdown/MarkdownLineProcessor.h"

#include <gtest/gtest.h>

using namespace ulvo;
using S = MarkdownLineStyle;

namespace {

// A reduced copy of a classified line, holding just what the tables compare, so expected values
// can be written as plain lists.
struct Line
{
    QString text;
    S style;
    bool operator==(const Line &other) const { return text == other.text && style == other.style; }
};

// GoogleTest finds this function through the namespace of Line, so it must stay beside that type.
// Without it a failed comparison would not show readable text and style numbers.
void PrintTo(const Line &line, std::ostream *os)
{
    *os << '"' << line.text.toStdString() << "\"/" << int(line.style);
}

// Takes the processor by reference, so the caller can read the front matter recorded during the
// call.
std::vector<Line> classify(MarkdownLineProcessor &processor, const QString &text)
{
    std::vector<Line> result;
    for (const MarkdownLine &line : processor.classifyLines(text))
        result.push_back({line.line, line.lineStyle});
    return result;
}

MarkdownLineProcessor makeProcessor(bool keepEmptyLines = true)
{
    MarkdownLineProcessor processor(defaultLineRules(), S::body, defaultFrontMatterRules());
    // When this style is left unset, empty lines are dropped from the result instead of being
    // returned as body lines.
    if (keepEmptyLines)
        processor.processEmptyStrings = S::body;
    return processor;
}

} // namespace

// The order of the rules matters: "        - x" has enough leading spaces for code but becomes a
// list item, because the list rules are tried first.
TEST(MarkdownLineProcessorTest, LinesAreClassifiedByTheRuleTable)
{
    // Nesting is counted in tabs. One tab before "- item" gives the first indented order and two
    // give the second, while leading spaces leave the item at top level.
    const struct
    {
        const char *what;
        // CR and LF each end a line, so "a\r\nb" gives three lines with an empty one in the
        // middle.
        QString text;
        // The number of lines is compared too. "Title\n---" must give one h2 line, with the
        // underline used up, whereas an underline with no line before it stays as an empty line
        // with its own style.
        std::vector<Line> expected;
    } rows[] = {
        {"heading", QStringLiteral("# Title"), {{QStringLiteral("Title"), S::h1}}},
        {"closed heading", QStringLiteral("## Title ##"), {{QStringLiteral("Title"), S::h2}}},
        {"trailing hash is a closing token",
         QStringLiteral("# C#"),
         {{QStringLiteral("C"), S::h1}}},
        {"no space after hash", QStringLiteral("#Title"), {{QStringLiteral("#Title"), S::body}}},
        {"level six", QStringLiteral("###### six"), {{QStringLiteral("six"), S::h6}}},
        {"dash item", QStringLiteral("- item"), {{QStringLiteral("item"), S::unorderedList}}},
        {"indented dash item is top level",
         QStringLiteral("  - item"),
         {{QStringLiteral("item"), S::unorderedList}}},
        {"star item", QStringLiteral("* item"), {{QStringLiteral("item"), S::unorderedList}}},
        {"tab dash item",
         QStringLiteral("\t- item"),
         {{QStringLiteral("item"), S::unorderedListIndentFirstOrder}}},
        {"two tabs star item",
         QStringLiteral("\t\t* item"),
         {{QStringLiteral("item"), S::unorderedListIndentSecondOrder}}},
        {"ordered item", QStringLiteral("1. a"), {{QStringLiteral("a"), S::orderedList}}},
        {"other numbers are text",
         QStringLiteral("2. b\n10. c"),
         {{QStringLiteral("2. b"), S::body}, {QStringLiteral("10. c"), S::body}}},
        {"tab ordered item",
         QStringLiteral("\t1. x"),
         {{QStringLiteral("x"), S::orderedListIndentFirstOrder}}},
        {"four spaces", QStringLiteral("    code"), {{QStringLiteral("code"), S::codeblock}}},
        {"tab", QStringLiteral("\tcode"), {{QStringLiteral("code"), S::codeblock}}},
        {"list rules come before code",
         QStringLiteral("        - x"),
         {{QStringLiteral("x"), S::unorderedList}}},
        {"quote", QStringLiteral("> quote"), {{QStringLiteral("quote"), S::blockquote}}},
        {"quote without space",
         QStringLiteral(">quote"),
         {{QStringLiteral("quote"), S::blockquote}}},
        {"setext level one", QStringLiteral("Title\n==="), {{QStringLiteral("Title"), S::h1}}},
        {"setext level two", QStringLiteral("Title\n---"), {{QStringLiteral("Title"), S::h2}}},
        {"underline as first line stays", QStringLiteral("==="), {{QString(), S::previousH1}}},
        {"dashes with spaces",
         QStringLiteral("- - -"),
         {{QStringLiteral("- -"), S::unorderedList}}},
        {"stars", QStringLiteral("***"), {{QStringLiteral("***"), S::body}}},
        {"dash inside text", QStringLiteral("a - b"), {{QStringLiteral("a - b"), S::body}}},
        {"only spaces do not make a heading",
         QStringLiteral("Title\n   "),
         {{QStringLiteral("Title"), S::body}, {QString(), S::body}}},
        {"empty text", QString(), {{QString(), S::body}}},
        {"empty lines stay",
         QStringLiteral("a\n\nb"),
         {{QStringLiteral("a"), S::body}, {QString(), S::body}, {QStringLiteral("b"), S::body}}},
        {"CR LF leaves an empty line between",
         QStringLiteral("a\r\nb"),
         {{QStringLiteral("a"), S::body}, {QString(), S::body}, {QStringLiteral("b"), S::body}}},
        {"front matter is stripped",
         QStringLiteral("---\ntitle: A: B\n---\n\nBody"),
         {{QStringLiteral("Body"), S::body}}},
        {"front matter must start the text",
         QStringLiteral("x\n---\na: b\n---"),
         {{QStringLiteral("x"), S::h2}, {QStringLiteral("a: b"), S::h2}}},
        {"unclosed front matter is text",
         QStringLiteral("---\ntitle: A"),
         {{QString(), S::previousH2}, {QStringLiteral("title: A"), S::body}}},
        {"only an open tag", QStringLiteral("---"), {{QString(), S::previousH2}}},
    };
    for (const auto &row : rows) {
        // A new processor for each row keeps attributes recorded for one text away from the next.
        MarkdownLineProcessor processor = makeProcessor();
        EXPECT_EQ(classify(processor, row.text), row.expected) << row.what;
    }
}

TEST(MarkdownLineProcessorTest, FrontMatterPairsAreRecordedOnlyWhenTheBlockCloses)
{
    MarkdownLineProcessor processor = makeProcessor();
    classify(processor, QStringLiteral("---\ntitle: A: B\nnoseparator\n---\nBody"));
    // Text up to the first colon is the key. The value keeps its leading space but loses the later
    // colon, so "title: A: B" gives " A B".
    EXPECT_EQ(processor.frontMatterAttributes().value(QStringLiteral("title")),
              QStringLiteral(" A B"));
    // The line without a colon lies inside the block but adds no attribute.
    EXPECT_EQ(processor.frontMatterAttributes().size(), 1);

    // With no closing "---" the block is ordinary text, so the pair seen on the way must not be
    // recorded.
    MarkdownLineProcessor unclosed = makeProcessor();
    classify(unclosed, QStringLiteral("---\ntitle: A"));
    EXPECT_TRUE(unclosed.frontMatterAttributes().isEmpty());
}

TEST(MarkdownLineProcessorTest, WithoutAnEmptyLineStyleEmptyLinesDisappear)
{
    MarkdownLineProcessor processor = makeProcessor(false);
    // An empty text counts as one empty line, so it gives nothing here but one body line when
    // empty lines are kept.
    EXPECT_TRUE(classify(processor, QString()).empty());
    EXPECT_EQ(classify(processor, QStringLiteral("a\n\nb")),
              (std::vector<Line>{{QStringLiteral("a"), S::body}, {QStringLiteral("b"), S::body}}));
}
