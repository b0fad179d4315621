/*
 * Runs the tokenizer over short texts and compares the variables it finds with ranges worked out
 * by hand. One parameterised test covers the highlight tokens, braces included. The other covers
 * the completion tokens, which pair the range of a whole variable with that of its content, both
 * moved by a given offset.
 */
#include "editor/MustacheTokenizer.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

struct TokenizeCase
{
    // Becomes part of the test's name, so it has to be unique and free of blanks and punctuation.
    const char *name;
    QString text;
    // Start and length of each variable in text order; empty when nothing may match.
    std::vector<HighlightRange> expected;
};

class Tokenize : public testing::TestWithParam<TokenizeCase>
{
};

TEST_P(Tokenize, FindsVariablesInTextOrder)
{
    HighlightTokens tokens = MustacheTokenizer::tokenize(GetParam().text);
    std::vector<HighlightRange> ranges;
    for (const LHighlightToken &token : tokens) {
        EXPECT_EQ(token.type, QStringLiteral("mustache"));
        ranges.push_back(token.range);
    }
    EXPECT_EQ(ranges, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenize,
    testing::Values(TokenizeCase{"Plain", QStringLiteral("{{env.host}}"), {{0, 12}}},
                    TokenizeCase{"Padded", QStringLiteral("{{ env.host }}"), {{0, 14}}},
                    TokenizeCase{"TwoAdjacent", QStringLiteral("{{a}}{{b}}"), {{0, 5}, {5, 5}}},
                    TokenizeCase{"LineFeedInside", QStringLiteral("{{a\nb}}"), {}},
                    TokenizeCase{"OneClosingBrace", QStringLiteral("{{a}"), {}},
                    TokenizeCase{"Empty", QString(), {}},
                    TokenizeCase{"EmptyContent", QStringLiteral("x {{}} y"), {{2, 4}}},
                    // Offsets are UTF-16 units: the emoji before the variable counts two.
                    TokenizeCase{"AfterSurrogatePair", QStringLiteral("\U0001F600{{a}}"), {{2, 5}}},
                    TokenizeCase{
                        "NoBreakSpaceIsWhiteSpace", QStringLiteral("{{\u00a0a}}"), {{0, 6}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MustacheTokenizer, CompletionTokensShiftByLineStartAndKeepTrailingBlankInContent)
{
    // The variable at 2 moves to 102 and its content, two braces further on, to 104; the lengths 5
    // and 1 stay as they are.
    EXPECT_EQ(MustacheTokenizer::completionTokens(QStringLiteral("x {{y}}"), 100),
              (std::vector<CompletionToken>{{{102, 5}, {104, 1}}}));
    // The content takes the blank before the closing braces first.
    EXPECT_EQ(MustacheTokenizer::completionTokens(QStringLiteral("{{ env.host }}"), 0),
              (std::vector<CompletionToken>{{{0, 14}, {3, 9}}}));
}

} // namespace
