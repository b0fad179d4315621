// The five built-in editor themes. Each table lists its entries in the order the lookup walks
// them: where two entries colour one selector, the later one wins.

#include "editor/EditorTheme.h"

#include "platform/text/AttributedText.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

namespace ulvo {

namespace {

using Name = EditorThemeProperty::Name;
// Keeps the RegEx entries apart from the general ones, since selectors such as "group" and
// "anchor" occur in both kinds within darkEditorTheme().
constexpr auto regexTag = HighlightAttributeTag::regex;

// The tables below write colours with three, four, six or eight digits, such as "#e90", "#fff3",
// "#cccccc" and "#03edf975", so colorFromHex() has to go on reading all four lengths.
QColor hex(const char *text)
{
    return EditorTheme::colorFromHex(QString::fromLatin1(text));
}

// Returns a single property rather than an entry, so that callers can join it with a glow or give
// it colours per language.
EditorThemeProperty tokenColor(const char *color)
{
    return {Name::TokenForegroundColor, hex(color)};
}

// A glow behind the glyphs: the given colour, blurred by 2 points, not offset.
EditorThemeProperty shadow(const char *color)
{
    // The variant carries a TextShadow, so whoever reads the property has to ask for exactly that
    // type.
    return {Name::Shadow, QVariant::fromValue(TextShadow{QPointF(0, 0), 2, hex(color)})};
}

// Splits a selector list at spaces: "punctuation operator" gives two selectors. Skipping empty
// parts keeps a doubled space from adding an empty selector.
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

// Gives all selectors in the list the same properties. Unless a tag is passed, the entry gets the
// default one.
EditorThemeAttribute entry(const char *selectors, std::vector<EditorThemeProperty> properties,
                           HighlightAttributeTag tag = HighlightAttributeTag::defaultTag)
{
    return {words(selectors), tag, std::move(properties)};
}

EditorThemeAttribute colored(const char *selectors, const char *color,
                             HighlightAttributeTag tag = HighlightAttributeTag::defaultTag)
{
    return entry(selectors, {tokenColor(color)}, tag);
}

// A token colour that some highlighting languages replace: `aliases` pairs a language name
// ("json", "http") with its colour.
EditorThemeAttribute
coloredPerLanguage(const char *selectors, const char *color,
                   std::initializer_list<std::pair<const char *, const char *>> aliases)
{
    // The base colour stays in the property itself and each language adds an alias beside it. With
    // "#0000ff" and {"json", "#0D885B"}, the property holds the first colour and one alias named
    // "json" holding the second.
    EditorThemeProperty property = tokenColor(color);
    for (const auto &[language, aliasColor] : aliases)
        property.aliasProperties.emplace_back(QString::fromLatin1(language),
                                              tokenColor(aliasColor));
    return entry(selectors, {std::move(property)});
}

// Puts colour and glow into one entry, so both apply to the same selectors.
EditorThemeAttribute glowing(const char *selectors, const char *color, const char *glow)
{
    return entry(selectors, {tokenColor(color), shadow(glow)});
}

// Uses ForegroundColor where the token entries use TokenForegroundColor. It takes a QColor because
// some themes pass a system or Qt colour instead of a hex text.
EditorThemeAttribute foreground(QColor color)
{
    return entry("foreground", {{Name::ForegroundColor, color}});
}

EditorThemeAttribute background(QColor color)
{
    return entry("background", {{Name::BackgroundColor, color}});
}

// The appearance is passed in, so a dark theme gets the dark variant of the text colour whatever
// the desktop currently shows.
QColor systemTextColor(NamedColors::Appearance appearance)
{
    return NamedColors::color(QStringLiteral("textColor"), appearance);
}

// The size is always 12 here; only weight and slant vary between the callers.
QFont fixedCodeFont(Fonts::Weight weight, bool italic)
{
    QFont font = Fonts::codeFont(12, weight);
    font.setItalic(italic);
    return font;
}

// Italic and bold text in fixed faces at 12 points (the theme that has none leaves them out),
// then template variables in the bold face (the editor replaces its size with the current one).
void appendFontEntries(std::vector<EditorThemeAttribute> &entries, bool italicAndBold = true)
{
    if (italicAndBold) {
        entries.push_back(
            entry("italic", {{Name::Font, fixedCodeFont(Fonts::Weight::Medium, true)}}));
        entries.push_back(entry("bold", {{Name::Font, fixedCodeFont(Fonts::Weight::Bold, false)}}));
    }
    // Added whatever italicAndBold says, so every theme that calls this function has a template
    // variable entry. The white text is the same for light and dark themes.
    entries.push_back(entry("mustache", {{Name::Font, fixedCodeFont(Fonts::Weight::Bold, false)},
                                         {Name::ForegroundColor, QColor(Qt::white)},
                                         {Name::Mustache, true}}));
}

// The entries of RegEx editors, which colour nothing else.
void appendRegexEntries(std::vector<EditorThemeAttribute> &entries, const char *group,
                        const char *alternation, const char *anchor, const char *negation,
                        const char *quantifier)
{
    // All five colours are plain strings, so the compiler won't notice two swapped arguments;
    // callers must keep the order group, alternation, anchor, negation, quantifier.
    entries.push_back(colored("group", group, regexTag));
    entries.push_back(colored("alternation", alternation, regexTag));
    entries.push_back(colored("anchor", anchor, regexTag));
    entries.push_back(colored("charset-negation", negation, regexTag));
    entries.push_back(colored("quantifier", quantifier, regexTag));
}

} // namespace

// Order matters in this table: "request-target" is listed first with "#7ec699" and then with
// "#67cdcc", so the second colour applies. Swapping those two entries would change how request
// targets look.
EditorTheme EditorTheme::darkEditorTheme()
{
    std::vector<EditorThemeAttribute> e;
    e.push_back(foreground(systemTextColor(Appearance::Dark)));
    e.push_back(background(hex("#15191F")));
    e.push_back(colored("comment block-comment prolog doctype description", "#999999"));
    e.push_back(colored("punctuation", "#cccccc"));
    e.push_back(colored("tag attr-name namespace deleted anchor", "#e2777a"));
    e.push_back(colored("function-name charset-punctuation", "#6196cc"));
    e.push_back(colored("boolean number function charclass fragment", "#f08d49"));
    e.push_back(
        colored("property class-name constant symbol escape http-version method", "#f8c555"));
    e.push_back(colored("selector important atrule keyword builtin null group title header-name",
                        "#cc99cd"));
    e.push_back(
        colored("string char attr-value regex variable quantifier request-target", "#7ec699"));
    e.push_back(colored("request-target operator entity url request-line", "#67cdcc"));
    appendFontEntries(e);
    // The dark, vapor wave and corporate dark themes pass the same five colours here, so a change
    // meant for all three has to be made in each.
    appendRegexEntries(e, "#cccccc", "#cc99cd", "#f08d49", "#67cdcc", "#f08d49");
    return EditorTheme(QStringLiteral("Default dark theme"), true, std::move(e));
}

// "header-name" appears twice, first with "#2f9c0a" and then with "#1990b8", and the later colour
// applies. The flag given to EditorTheme is false in the two themes with a white background and
// true in the other three.
EditorTheme EditorTheme::lightEditorTheme()
{
    std::vector<EditorThemeAttribute> e;
    e.push_back(foreground(hex("#2b2b2b")));
    e.push_back(background(QColor(Qt::white)));
    e.push_back(colored("comment block-comment prolog doctype description cdata", "#7D8B99"));
    e.push_back(colored("punctuation", "#5F6364"));
    e.push_back(colored("tag deleted function-name", "#c92c2c"));
    e.push_back(colored("boolean number property constant symbol http-version method", "#c92c2c"));
    e.push_back(colored(
        "attr-name function selector builtin title header-name string char inserted", "#2f9c0a"));
    e.push_back(colored("class-name atrule keyword null header-name attr-value", "#1990b8"));
    e.push_back(colored("important regex", "#e90"));
    e.push_back(
        colored("variable request-target operator url request-line entitiy style", "#a67f59"));
    appendFontEntries(e);
    appendRegexEntries(e, "#5F6364", "#1990b8", "#2f9c0a", "#a67f59", "#c92c2c");
    return EditorTheme(QStringLiteral("Default light theme"), false, std::move(e));
}

// The title passed to EditorTheme is "Ulvo", so searching for the method's name won't lead to the
// text used there. This is the only table that uses glowing(); its other token entries are plain
// colours.
EditorTheme EditorTheme::vaporWaveEditorTheme()
{
    std::vector<EditorThemeAttribute> e;
    e.push_back(foreground(systemTextColor(Appearance::Dark)));
    e.push_back(background(hex("#282237")));
    e.push_back(colored("comment block-comment prolog doctype description cdata", "#8e8e8e"));
    e.push_back(colored("punctuation", "#cccccc"));
    e.push_back(colored("tag attr-name namespace deleted number unit hexcode", "#e2777a"));
    e.push_back(colored("function-name", "#6196cc"));
    e.push_back(glowing("boolean function id", "#fdfdfd", "#03edf975"));
    e.push_back(colored("property http-version method selector", "#72f1b8"));
    e.push_back(glowing("class-name", "#fff5f6", "#fc1f2c75"));
    e.push_back(glowing("constant symbol title", "#f92aad", "#fff3"));
    e.push_back(
        glowing("important atrule keyword builtin header-name class", "#f4eee4", "#f39f0575"));
    e.push_back(colored("string char attr-value regex variable", "#f87c32"));
    e.push_back(colored("request-target operator entity url", "#67cdcc"));
    appendFontEntries(e);
    appendRegexEntries(e, "#cccccc", "#cc99cd", "#f08d49", "#67cdcc", "#f08d49");
    return EditorTheme(QStringLiteral("Ulvo"), true, std::move(e));
}

// "constant" is listed with "#b5cea8" and again with "#9cdcfe", so the second applies, while
// "number" and "symbol" from the first entry keep "#b5cea8". The background is the same as in
// darkEditorTheme().
EditorTheme EditorTheme::corporateDarkTheme()
{
    std::vector<EditorThemeAttribute> e;
    e.push_back(foreground(systemTextColor(Appearance::Dark)));
    e.push_back(background(hex("#15191F")));
    e.push_back(colored("comment prolog description", "#6a9955"));
    e.push_back(colored("punctuation", "#d4d4d4"));
    e.push_back(colored("operator entity request-target request-line", "#d4d4d4"));
    e.push_back(colored("doctype doctype-tag", "#569CD6"));
    e.push_back(colored("tag", "#569CD6"));
    e.push_back(colored("boolean keyword header-name", "#569CD6"));
    e.push_back(colored("important", "#569cd6"));
    e.push_back(colored("attr-name deleted string char attr-value", "#ce9178"));
    e.push_back(colored("selector builtin", "#ce9178"));
    e.push_back(colored("number constant symbol inserted unit", "#b5cea8"));
    e.push_back(colored("attr-name property constant name", "#9cdcfe"));
    e.push_back(colored("namespace class-name", "#4ec9b0"));
    e.push_back(colored("http-version method", "#4ec9b0"));
    e.push_back(colored("function url maybe-class-name", "#dcdcaa"));
    e.push_back(colored("atrule rule control-flow module", "#c586c0"));
    appendFontEntries(e);
    appendRegexEntries(e, "#cccccc", "#cc99cd", "#f08d49", "#67cdcc", "#f08d49");
    return EditorTheme(QStringLiteral("Corporate Dark"), true, std::move(e));
}

// The one theme whose token colours depend on the highlighting language, and the one without
// italic and bold entries.
EditorTheme EditorTheme::corporateLightTheme()
{
    std::vector<EditorThemeAttribute> e;
    e.push_back(foreground(hex("#2b2b2b")));
    e.push_back(background(QColor(Qt::white)));
    e.push_back(colored("comment prolog doctype description cdata", "#008000"));
    e.push_back(colored("punctuation operator", "#393A34"));
    e.push_back(colored("tag selector", "#800000"));
    e.push_back(colored("attr-name entity regex", "#ff0000"));
    // In JSON and HTTP text these selectors take "#2B91AF"; in any other language they stay
    // "#ff0000".
    e.push_back(coloredPerLanguage("property request-target request-line", "#ff0000",
                                   {{"json", "#2B91AF"}, {"http", "#2B91AF"}}));
    e.push_back(colored("deleted", "#9a050f"));
    e.push_back(colored("boolean atrule keyword attr-value", "#0000ff"));
    // Only JSON has its own colour here, so a "header-name" in HTTP text keeps "#0000ff".
    e.push_back(coloredPerLanguage("number header-name", "#0000ff", {{"json", "#0D885B"}}));
    e.push_back(colored("function", "#7B6029"));
    e.push_back(colored("constant symbol variable inserted url", "#36acaa"));
    e.push_back(colored("http-version method string", "#A31515"));
    // Passing false leaves out the italic and bold fonts; the template variable entry is still
    // added.
    appendFontEntries(e, false);
    appendRegexEntries(e, "#5F6364", "#1990b8", "#2f9c0a", "#a67f59", "#c92c2c");
    return EditorTheme(QStringLiteral("Corporate Light"), false, std::move(e));
}

} // namespace ulvo
