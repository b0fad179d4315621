/*
 * Runs the highlighting of one text range on the test's own thread and inspects the attributed
 * text it yields: which token colour a position carries, how wrapped lines are indented, and that
 * the default attributes survive. The language and indent expectations are tables of code,
 * positions and a colour or an indent. Positions count UTF-16 units from the start of the code
 * passed in. Further tests check the theme lookups this depends on: tags, the order of entries,
 * hex colours and font sizes.
 */
#include "editor/HighlightRangeOperation.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

using namespace ulvo;

namespace {

// Gives an invalid QColor both where no run covers pos and where its run has no token colour, so a
// match with QColor() means that no token was coloured here.
QColor tokenColorAt(const AttributedText &text, qsizetype pos)
{
    const AttributedText::Run *run = text.runAt(pos);
    return run ? run->format.property(EditorTheme::TokenForegroundColorProperty).value<QColor>()
               : QColor();
}

AttributedText run(const QString &code, DocumentLang lang, const EditorTheme &theme,
                   bool indent = false)
{
    // The range starts at 40 while the callers read the result from position 0, so a result
    // shifted by the range's start would be noticed. main is called directly, so the result is
    // there as soon as it returns.
    HighlightRangeOperation operation(code, {40, code.size()}, lang, theme, indent);
    EXPECT_FALSE(operation.resultString().has_value());
    operation.main();
    EXPECT_TRUE(operation.resultString().has_value());
    // value_or keeps a missing result from being dereferenced after the check above has recorded
    // the failure.
    return operation.resultString().value_or(AttributedText());
}

TEST(HighlightRangeOperation, ColoursTokensWithTheThemeOverDefaultAttributes)
{
    const EditorTheme theme = EditorTheme::darkEditorTheme();
    // Position 1 is the quote that opens "a", 6 is the 1 of 12, 15 is the quote that opens "x",
    // and 5 is the space after the first colon.
    const QString code = QStringLiteral("{\"a\": 12, \"b\": \"x\"}");
    const AttributedText result = run(code, DocumentLang::JSON, theme);
    ASSERT_EQ(result.text(), code);
    EXPECT_EQ(tokenColorAt(result, 1), EditorTheme::colorFromHex(QStringLiteral("#f8c555")))
        << "property";
    EXPECT_EQ(tokenColorAt(result, 6), EditorTheme::colorFromHex(QStringLiteral("#f08d49")))
        << "number";
    EXPECT_EQ(tokenColorAt(result, 15), EditorTheme::colorFromHex(QStringLiteral("#7ec699")))
        << "string";
    EXPECT_EQ(tokenColorAt(result, 5), QColor()) << "white space is not a token";
    const DefaultTextAttributes defaults = theme.defaultTextAttributes();
    // Token colours live in a property of their own, so the foreground and the font size must stay
    // the defaults in each run, coloured or not.
    for (const AttributedText::Run &r : result.runs()) {
        EXPECT_EQ(r.format.font().pointSizeF(), defaults.format.font().pointSizeF());
        EXPECT_EQ(r.format.foreground(), defaults.format.foreground());
    }
}

struct LanguageCase
{
    const char *name;
    DocumentLang lang;
    QString code;
    qsizetype position;
    const char *expectedColor; // nullptr: no token colour at all
};

class RangeLanguage : public testing::TestWithParam<LanguageCase>
{
};

TEST_P(RangeLanguage, PicksGrammarAndThemeTag)
{
    const LanguageCase &c = GetParam();
    const AttributedText result = run(c.code, c.lang, EditorTheme::lightEditorTheme());
    EXPECT_EQ(tokenColorAt(result, c.position),
              c.expectedColor ? EditorTheme::colorFromHex(QString::fromLatin1(c.expectedColor))
                              : QColor());
}

// In <b>x</b> position 1 is the tag name b. In x = /a+/; position 5 is the a inside the literal.
// The request line takes 14 characters and a line break, so Host begins at 15 and position 16 is
// its o.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeLanguage,
    testing::Values(
        // Text runs no script at all.
        LanguageCase{"TextIsNotHighlighted", DocumentLang::Text, QStringLiteral("<b>x</b>"), 1,
                     nullptr},
        // URL and Separator have no grammar of their own and fall back to HTML.
        LanguageCase{"UrlFallsBackToHtml", DocumentLang::URL, QStringLiteral("<b>x</b>"), 1,
                     "#c92c2c"},
        LanguageCase{"SeparatorFallsBackToHtml", DocumentLang::Separator,
                     QStringLiteral("<b>x</b>"), 1, "#c92c2c"},
        // A regex's group takes the regex-tagged colour, not the default-tagged one.
        LanguageCase{"RegexUsesRegexEntries", DocumentLang::RegEx, QStringLiteral("(a)"), 0,
                     "#5F6364"},
        // Elsewhere the regex entries never apply: JavaScript's regex literal is "#e90".
        LanguageCase{"OtherLanguagesUseDefaultEntries", DocumentLang::Javascript,
                     QStringLiteral("x = /a+/;"), 5, "#e90"},
        // Nested tokens are applied after their parent: the header value inside a request.
        LanguageCase{"HeaderNameLaterEntryWins", DocumentLang::HTTP,
                     QStringLiteral("GET / HTTP/1.1\nHost: x\n\n"), 16, "#1990b8"}),
    [](const auto &info) { return std::string(info.param.name); });

struct IndentCase
{
    const char *name;
    QString code;
    std::vector<std::pair<qsizetype, int>> expected; // line start, indent in codeCharacterWidth
};

class RangeIndent : public testing::TestWithParam<IndentCase>
{
};

TEST_P(RangeIndent, IndentsWrappedLinesByLeadingWhiteSpace)
{
    const AttributedText result =
        run(GetParam().code, DocumentLang::Javascript, EditorTheme::darkEditorTheme(), true);
    for (const auto &[lineStart, indent] : GetParam().expected) {
        SCOPED_TRACE(lineStart);
        const AttributedText::Run *r = result.runAt(lineStart);
        ASSERT_NE(r, nullptr);
        // Margin and text indent cancel out on the first visual line, which stays at the left
        // edge, while the wrapped ones start at the margin.
        EXPECT_NEAR(r->paragraph.leftMargin(), indent * codeCharacterWidth(), 0.01);
        EXPECT_NEAR(r->paragraph.textIndent(), -indent * codeCharacterWidth(), 0.01);
    }
}

// A space counts 1 and a tab 4, and 3 is added for each line: a tab and two spaces give 4 + 2 + 3
// = 9, an empty line gives 3. In the last case the emoji takes units 1 and 2 and CR LF takes 5 and
// 6, so the second line begins at 7 and gets 4 + 3 = 7. Position 12 is its closing semicolon,
// which shows that the indent reaches the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeIndent,
    testing::Values(
        IndentCase{"TabAndTwoSpaces", QStringLiteral("a;\n\t  b;"), {{0, 3}, {3, 9}}},
        IndentCase{"EmptyLineCountsZero", QStringLiteral("  a;\n\nb;"), {{0, 5}, {5, 3}, {6, 3}}},
        // The walk covers the whole text: the last line after CR LF and characters outside the
        // basic plane still gets its indent.
        IndentCase{"CrLfAndSurrogatesReachTheLastLine",
                   QStringLiteral("\"\U0001F600\";\r\n    x;"),
                   {{0, 3}, {7, 7}, {12, 7}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HighlightRangeOperation, WithoutIndentSettingParagraphsKeepTheDefaultLineHeight)
{
    const AttributedText result =
        run(QStringLiteral("\tx;"), DocumentLang::Javascript, EditorTheme::darkEditorTheme());
    ASSERT_FALSE(result.runs().empty());
    // With the indent setting the tab would give a margin of 4 + 3 = 7 character widths; without
    // it the margin stays 0.
    EXPECT_EQ(result.runs().front().paragraph.leftMargin(), 0);
    EXPECT_EQ(result.runs().front().paragraph.lineHeight(), 20);
}

TEST(EditorTheme, LookupKeepsThemeOrderAndTags)
{
    const EditorTheme dark = EditorTheme::darkEditorTheme();
    // group has an entry under each of the two tags, with different colours, so a lookup that
    // ignored the tag would return both.
    auto regexGroup = dark.attributes(QStringLiteral("group"), HighlightAttributeTag::regex);
    ASSERT_EQ(regexGroup.size(), 1u);
    EXPECT_EQ(regexGroup[0].properties[0].value.value<QColor>(), QColor(0xcc, 0xcc, 0xcc));
    auto defaultGroup = dark.attributes(QStringLiteral("group"), HighlightAttributeTag::defaultTag);
    ASSERT_EQ(defaultGroup.size(), 1u);
    EXPECT_EQ(defaultGroup[0].properties[0].value.value<QColor>(), QColor(0xcc, 0x99, 0xcd));
    auto target =
        dark.attributes(QStringLiteral("request-target"), HighlightAttributeTag::defaultTag);
    // Both matches are returned in the theme's order; the second is applied last and so gives the
    // colour that is drawn.
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[1].properties[0].value.value<QColor>(), QColor(0x67, 0xcd, 0xcc));
    // Type names are matched with their case.
    EXPECT_TRUE(
        dark.attributes(QStringLiteral("Keyword"), HighlightAttributeTag::defaultTag).empty());

    EXPECT_EQ(dark.backgroundColor(), QColor(0x15, 0x19, 0x1f));
    EXPECT_EQ(EditorTheme::lightEditorTheme().foregroundColor(), QColor(0x2b, 0x2b, 0x2b));
    EXPECT_EQ(EditorTheme::lightEditorTheme().backgroundColor(), QColor(Qt::white));
}

TEST(EditorTheme, ColourTextsKeepTheLow24Bits)
{
    // The text is read as one number whose low 24 bits become red, green and blue: 03edf975 loses
    // its 03, and ed, f9 and 75 give 237, 249 and 117. A 0x prefix is accepted as well, and text
    // that is no number gives black, not an invalid colour.
    EXPECT_EQ(EditorTheme::colorFromHex(QStringLiteral("#e90")), QColor(0, 14, 144));
    EXPECT_EQ(EditorTheme::colorFromHex(QStringLiteral("#03edf975")), QColor(237, 249, 117));
    EXPECT_EQ(EditorTheme::colorFromHex(QStringLiteral("0x15191F")), QColor(0x15, 0x19, 0x1f));
    EXPECT_EQ(EditorTheme::colorFromHex(QStringLiteral("#zz")), QColor(0, 0, 0));
}

TEST(EditorTheme, DefaultAttributesFollowTheFontSizeSetting)
{
    const EditorTheme theme = EditorTheme::lightEditorTheme();
    const DefaultTextAttributes largest = theme.defaultTextAttributes(QStringLiteral("Largest"));
    EXPECT_EQ(largest.format.font().pointSizeF(), 16);
    EXPECT_EQ(largest.paragraph.lineHeight(), 24);
    // A minimum height lets a line with taller glyphs grow instead of squeezing it into 24.
    EXPECT_EQ(largest.paragraph.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    EXPECT_DOUBLE_EQ(largest.format.doubleProperty(AttributedText::BaselineOffsetProperty), 3.4);
    // An unknown setting falls back to size 12.
    EXPECT_EQ(theme.defaultTextAttributes(QStringLiteral("Huge")).format.font().pointSizeF(), 12);
    EXPECT_GT(codeCharacterWidth(), 0);
}

} // namespace
