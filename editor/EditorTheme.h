#pragma once

#include "platform/theme/NamedColors.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>
#include <QVariant>

#include <utility>
#include <vector>

namespace ulvo {

// Which editors a theme entry applies in: `regex` entries only where the language is RegEx,
// `defaultTag` entries everywhere else.
enum class HighlightAttributeTag { defaultTag, regex };

// One text attribute a theme sets on a token.
struct EditorThemeProperty
{
    enum class Name {
        TokenForegroundColor, // QColor: the colour views draw a highlighted token's glyphs in
        ForegroundColor,      // QColor
        BackgroundColor,      // QColor
        Font,                 // QFont
        Mustache,             // bool: marks a template variable between double braces
        Shadow,               // TextShadow (platform/text): a glow behind the glyphs
    };

    Name propertyName;
    QVariant value;
    // Replacements by highlighting language name ("json", "http", ...).
    std::vector<std::pair<QString, EditorThemeProperty>> aliasProperties = {};

    // The property to apply for the given language: its alias when it has one, else itself.
    const EditorThemeProperty &forLanguage(const QString &language) const;
    // Sets this property on a character format.
    void applyTo(QTextCharFormat &format) const;
};

// One entry of a theme: the token types it colours and the properties to set, in order.
struct EditorThemeAttribute
{
    QStringList selectors;
    HighlightAttributeTag tag = HighlightAttributeTag::defaultTag;
    std::vector<EditorThemeProperty> properties;
};

// The code font's styles for one font size setting ("Small", "Medium", "Large", "Largest").
struct DefaultTextAttributes
{
    QTextCharFormat format;
    QTextBlockFormat paragraph;
};

// How one line-number label is drawn: its character format and its alignment in the label's
// rectangle (the text is elided at the tail when it does not fit).
struct LineNumberAttributes
{
    QTextCharFormat format;
    Qt::Alignment alignment = Qt::AlignRight;
};

// An editor theme: a name, light or dark, and the entries that colour the highlighter's token
// types. A value: copy it freely and read it on any thread.
//
// Five themes are built in (`editorThemes()` in EditorThemes.h lists them in menu order); the
// user picks one by name, and without a pick the desktop's light or dark mode decides.
class EditorTheme
{
public:
    using Appearance = NamedColors::Appearance;

    // Character format properties of our own that views read (Qt's formats have no member for
    // them): the colour a token's glyphs are drawn in, the template-variable mark, the mark of
    // line-number text and the mark of a matched brace pair.
    enum Property : int {
        TokenForegroundColorProperty = QTextFormat::UserProperty + 0x200, // QColor
        MustacheProperty,                                                 // bool
        LineNumberColProperty,                                            // bool
        MatchingTagProperty,                                              // bool
    };

    static EditorTheme darkEditorTheme();
    static EditorTheme lightEditorTheme();
    static EditorTheme vaporWaveEditorTheme();
    static EditorTheme corporateDarkTheme();
    static EditorTheme corporateLightTheme();

    const QString &themeName() const { return m_themeName; }
    bool isDark() const { return m_isDark; }
    // The appearance views showing the theme take, by its background: their named colours
    // follow it.
    Appearance appearance() const { return NamedColors::appearanceOn(backgroundColor()); }
    const std::vector<EditorThemeAttribute> &attributes() const { return m_attributes; }

    // Every entry with this tag whose selectors hold `selector` exactly, in theme order.
    std::vector<EditorThemeAttribute> attributes(const QString &selector,
                                                 HighlightAttributeTag tag) const;
    // The colour of the first "background" / "foreground" entry; green / red when there is none.
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    // The background of code blocks in output: the theme's background on dark themes, a light
    // grey on light ones.
    QColor blockBackgroundColor() const;

    // One line-number label: white (dark themes) or black when highlighted, light grey otherwise,
    // in the regular code font at 11 points, right-aligned.
    LineNumberAttributes lineNumberAttributes(bool highlighted) const;

    // Text colour, the medium code font at the size the setting names (12 points for anything
    // unknown), the minimum line height that goes with it and a baseline offset of 3.4 points.
    DefaultTextAttributes
    defaultTextAttributes(const QString &fontSize = QStringLiteral("Medium")) const;

    // Reads "#15191F" and the like: the hexadecimal digits after "#" (or "0x"), of which only the
    // low 24 bits count, so "#e90" is red 0, green 14, blue 144. No digits give black.
    static QColor colorFromHex(const QString &text);

    // The code font at a size, by weight: semibold and bold faces for those weights, the medium
    // face for every other.
    static QFont codeFont(qreal pointSize, QFont::Weight weight);

private:
    EditorTheme(QString name, bool isDark, std::vector<EditorThemeAttribute> attributes)
        : m_themeName(std::move(name)), m_isDark(isDark), m_attributes(std::move(attributes))
    {}

    QString m_themeName;
    bool m_isDark = false;
    std::vector<EditorThemeAttribute> m_attributes;
};

// The width of a tab (four spaces) in the medium code font at 12 points, measured once: the unit
// of indents in code views.
qreal codeCharacterWidth();

} // namespace ulvo
