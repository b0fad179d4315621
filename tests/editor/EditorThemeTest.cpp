/*
 * Checks the five built-in themes against fixed expectations: names, entry counts and colours, the
 * order in which entries override each other, the choice of a theme from a stored name or the
 * desktop's appearance, and the fonts of code and line numbers. Token colours are read the way
 * text is drawn: the entries for a token type are applied one after another to an empty format,
 * and the colour left in it is compared. Expected colours written as hex text go through
 * EditorTheme::colorFromHex, so the few given as plain RGB numbers are what pin that conversion
 * down.
 */
#include "editor/EditorThemes.h"

#include "platform/text/AttributedText.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

QColor hex(const char *text)
{
    return EditorTheme::colorFromHex(QString::fromLatin1(text));
}

// The colour a token of `type` is drawn in: the last token colour its entries set, with the
// language's alias where one exists.
QColor tokenColor(const EditorTheme &theme, const char *type, const char *language = "json",
                  HighlightAttributeTag tag = HighlightAttributeTag::defaultTag)
{
    // The format starts empty, so a type that sets no token colour gives an invalid QColor, which
    // equals no valid one.
    QTextCharFormat format;
    for (const EditorThemeAttribute &attribute : theme.attributes(QString::fromLatin1(type), tag)) {
        // applyTo overwrites what an earlier property left, so the order of the entries decides.
        // forLanguage comes first because a property may carry another value for the given
        // language.
        for (const EditorThemeProperty &property : attribute.properties)
            property.forLanguage(QString::fromLatin1(language)).applyTo(format);
    }
    return format.property(EditorTheme::TokenForegroundColorProperty).value<QColor>();
}

// What one theme must show. The entries number counts all its attributes, the five with the regex
// tag included, so adding an entry to a theme means changing the number here.
struct ThemeCase
{
    const char *name;
    bool dark;
    size_t entries;
    const char *background;
    const char *blockBackground;
    const char *keyword;
    const char *string;
};

class BuiltInTheme : public testing::TestWithParam<std::pair<size_t, ThemeCase>>
{
};

TEST_P(BuiltInTheme, HasItsNameEntriesAndColours)
{
    // position is the theme's index in editorThemes(), so the order of that list is tested too.
    const auto &[position, c] = GetParam();
    // Stops the test before the index below could run past a shorter list.
    ASSERT_EQ(editorThemes().size(), 5u);
    const EditorTheme &theme = editorThemes()[position];
    EXPECT_EQ(theme.themeName(), QString::fromLatin1(c.name));
    EXPECT_EQ(theme.isDark(), c.dark);
    EXPECT_EQ(theme.appearance(),
              c.dark ? EditorTheme::Appearance::Dark : EditorTheme::Appearance::Light);
    EXPECT_EQ(theme.attributes().size(), c.entries);
    // Each comparison adds 1 or 0, which makes the sum the number of entries tagged regex.
    size_t regexEntries = 0;
    for (const EditorThemeAttribute &attribute : theme.attributes())
        regexEntries += attribute.tag == HighlightAttributeTag::regex;
    EXPECT_EQ(regexEntries, 5u);
    EXPECT_EQ(theme.backgroundColor(), hex(c.background));
    EXPECT_EQ(theme.blockBackgroundColor(), hex(c.blockBackground));
    EXPECT_EQ(tokenColor(theme, "keyword"), hex(c.keyword));
    EXPECT_EQ(tokenColor(theme, "string"), hex(c.string));
    EXPECT_EQ(
        theme.attributes(QStringLiteral("mustache"), HighlightAttributeTag::defaultTag).size(), 1u);
}

// The cases are named by their indexes 0 to 4, since a test name may not hold the spaces found in
// the theme names. In the dark themes the block background equals the background; in the light
// ones it differs, #F6F6F6 on #ffffff.
INSTANTIATE_TEST_SUITE_P(
    Themes, BuiltInTheme,
    testing::Values(
        std::pair<size_t, ThemeCase>{
            0, {"Default dark theme", true, 19, "#15191F", "#15191F", "#cc99cd", "#7ec699"}},
        std::pair<size_t, ThemeCase>{
            1, {"Default light theme", false, 18, "#ffffff", "#F6F6F6", "#1990b8", "#2f9c0a"}},
        std::pair<size_t, ThemeCase>{
            2, {"Ulvo", true, 21, "#282237", "#282237", "#f4eee4", "#f87c32"}},
        std::pair<size_t, ThemeCase>{
            3, {"Corporate Dark", true, 25, "#15191F", "#15191F", "#569CD6", "#ce9178"}},
        std::pair<size_t, ThemeCase>{
            4, {"Corporate Light", false, 19, "#ffffff", "#F6F6F6", "#0000ff", "#A31515"}}),
    [](const auto &info) { return std::to_string(info.param.first); });

TEST(EditorTheme, LaterEntriesAndLanguageAliasesWin)
{
    const EditorTheme corporateDark = EditorTheme::corporateDarkTheme();
    EXPECT_EQ(tokenColor(corporateDark, "attr-name"), hex("#9cdcfe"));
    EXPECT_EQ(tokenColor(corporateDark, "constant"), hex("#9cdcfe"));

    const EditorTheme corporateLight = EditorTheme::corporateLightTheme();
    // The same type in two languages: for http the alias replaces the colour that json gets.
    EXPECT_EQ(tokenColor(corporateLight, "number", "json"), hex("#0D885B"));
    EXPECT_EQ(tokenColor(corporateLight, "number", "http"), hex("#0000ff"));
    EXPECT_EQ(tokenColor(corporateLight, "property", "http"), hex("#2B91AF"));
    EXPECT_EQ(tokenColor(corporateLight, "property", "javascript"), hex("#ff0000"));
    EXPECT_TRUE(
        corporateLight.attributes(QStringLiteral("italic"), HighlightAttributeTag::defaultTag)
            .empty());

    const EditorTheme light = EditorTheme::lightEditorTheme();
    // Three hex digits are not doubled: e90 is read as 0x000e90, that is red 0, green 0x0e = 14
    // and blue 0x90 = 144.
    EXPECT_EQ(tokenColor(light, "important"), QColor(0, 14, 144)) << "#e90 is not #ee9900";
    EXPECT_EQ(tokenColor(light, "entitiy"), hex("#a67f59"));
    EXPECT_EQ(tokenColor(light, "quantifier", "regex", HighlightAttributeTag::regex),
              hex("#c92c2c"));
}

TEST(EditorTheme, UlvoThemeGlows)
{
    // The properties are applied here without forLanguage, so the shadow is tested as the theme
    // stores it. From #f39f0575 the leading f3 is dropped, and 9f, 05 and 75 give 159, 5 and 117.
    QTextCharFormat format;
    for (const EditorThemeAttribute &attribute : EditorTheme::vaporWaveEditorTheme().attributes(
             QStringLiteral("keyword"), HighlightAttributeTag::defaultTag)) {
        for (const EditorThemeProperty &property : attribute.properties)
            property.applyTo(format);
    }
    const auto shadow = format.property(AttributedText::ShadowProperty).value<TextShadow>();
    EXPECT_EQ(shadow.color, QColor(159, 5, 117)) << "#f39f0575 keeps its low 24 bits";
    EXPECT_EQ(shadow.blurRadius, 2);
    EXPECT_EQ(shadow.offset, QPointF(0, 0));
}

TEST(EditorTheme, StoredNameElseDesktopAppearanceChoosesTheTheme)
{
    // With no stored name the flag for a dark desktop decides. A stored name that matches a theme
    // wins over the flag: Ulvo is dark and is still chosen for a light desktop. A name that
    // matches none is treated like a missing one.
    EXPECT_EQ(editorTheme(std::nullopt, true).themeName(), QStringLiteral("Default dark theme"));
    EXPECT_EQ(editorTheme(std::nullopt, false).themeName(), QStringLiteral("Default light theme"));
    EXPECT_EQ(editorTheme(QStringLiteral("Corporate Light"), true).themeName(),
              QStringLiteral("Corporate Light"));
    EXPECT_EQ(editorTheme(QStringLiteral("corporate light"), true).themeName(),
              QStringLiteral("Default dark theme"))
        << "names match exactly";
    EXPECT_EQ(editorTheme(QStringLiteral("Ulvo"), false).themeName(), QStringLiteral("Ulvo"));
}

TEST(EditorTheme, LineNumbersAndCodeFont)
{
    // Passing true gives black on the light theme and white on the dark one; passing false gives
    // the same light grey in every theme, as the loop checks.
    EXPECT_EQ(
        EditorTheme::lightEditorTheme().lineNumberAttributes(true).format.foreground().color(),
        QColor(Qt::black));
    EXPECT_EQ(
        EditorTheme::vaporWaveEditorTheme().lineNumberAttributes(true).format.foreground().color(),
        QColor(Qt::white));
    for (const EditorTheme &theme : editorThemes()) {
        const LineNumberAttributes plain = theme.lineNumberAttributes(false);
        EXPECT_EQ(plain.format.foreground().color(), QColor(Qt::lightGray));
        EXPECT_EQ(plain.format.font().pointSizeF(), 11);
        EXPECT_TRUE(plain.format.boolProperty(EditorTheme::LineNumberColProperty));
        // The alignment is a set of flags, so the test looks at the right-align bit and leaves a
        // vertical flag free.
        EXPECT_TRUE(plain.alignment & Qt::AlignRight);
    }
    // Of the weights tried, Bold is kept while both the lighter Normal and the heavier Black
    // become Medium, so the weight is not simply raised to a minimum.
    EXPECT_EQ(EditorTheme::codeFont(12, QFont::Normal).weight(), QFont::Medium);
    EXPECT_EQ(EditorTheme::codeFont(12, QFont::Black).weight(), QFont::Medium);
    EXPECT_EQ(EditorTheme::codeFont(12, QFont::Bold).weight(), QFont::Bold);
    EXPECT_EQ(EditorTheme::codeFont(14, QFont::DemiBold).pointSizeF(), 14);
}

} // namespace
