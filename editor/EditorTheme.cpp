#include "editor/EditorTheme.h"

#include "platform/text/AttributedText.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFontMetricsF>

namespace ulvo {

namespace {

using Name = EditorThemeProperty::Name;

EditorThemeProperty tokenColor(const char *hex)
{
    return {Name::TokenForegroundColor, EditorTheme::colorFromHex(QString::fromLatin1(hex))};
}

EditorThemeAttribute entry(QStringList selectors, std::vector<EditorThemeProperty> properties,
                           HighlightAttributeTag tag = HighlightAttributeTag::defaultTag)
{
    return {std::move(selectors), tag, std::move(properties)};
}

EditorThemeAttribute colored(QStringList selectors, const char *hex,
                             HighlightAttributeTag tag = HighlightAttributeTag::defaultTag)
{
    return entry(std::move(selectors), {tokenColor(hex)}, tag);
}

QFont fixedCodeFont(Fonts::Weight weight, bool italic)
{
    QFont font = Fonts::codeFont(12, weight);
    font.setItalic(italic);
    return font;
}

// The entries every built-in theme ends with: italic, bold and template variables in fixed faces
// at 12 points (the editor replaces the variables' size with the current one).
void appendFontEntries(std::vector<EditorThemeAttribute> &entries)
{
    entries.push_back(entry({QStringLiteral("italic")},
                            {{Name::Font, fixedCodeFont(Fonts::Weight::Medium, true)}}));
    entries.push_back(
        entry({QStringLiteral("bold")}, {{Name::Font, fixedCodeFont(Fonts::Weight::Bold, false)}}));
    entries.push_back(entry({QStringLiteral("mustache")},
                            {{Name::Font, fixedCodeFont(Fonts::Weight::Bold, false)},
                             {Name::ForegroundColor, QColor(Qt::white)},
                             {Name::Mustache, true}}));
}

void appendRegexEntries(std::vector<EditorThemeAttribute> &entries, const char *group,
                        const char *alternation, const char *anchor, const char *negation,
                        const char *quantifier)
{
    constexpr auto regex = HighlightAttributeTag::regex;
    entries.push_back(colored({QStringLiteral("group")}, group, regex));
    entries.push_back(colored({QStringLiteral("alternation")}, alternation, regex));
    entries.push_back(colored({QStringLiteral("anchor")}, anchor, regex));
    entries.push_back(colored({QStringLiteral("charset-negation")}, negation, regex));
    entries.push_back(colored({QStringLiteral("quantifier")}, quantifier, regex));
}

QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

const EditorThemeProperty &EditorThemeProperty::forLanguage(const QString &language) const
{
    for (const auto &[name, alias] : aliasProperties) {
        if (name == language)
            return alias;
    }
    return *this;
}

void EditorThemeProperty::applyTo(QTextCharFormat &format) const
{
    switch (propertyName) {
    case Name::TokenForegroundColor:
        format.setProperty(EditorTheme::TokenForegroundColorProperty, value.value<QColor>());
        break;
    case Name::ForegroundColor:
        format.setForeground(value.value<QColor>());
        break;
    case Name::BackgroundColor:
        format.setBackground(value.value<QColor>());
        break;
    case Name::Font:
        format.setFont(value.value<QFont>(), QTextCharFormat::FontPropertiesSpecifiedOnly);
        break;
    case Name::Mustache:
        format.setProperty(EditorTheme::MustacheProperty, value.toBool());
        break;
    }
}

EditorTheme EditorTheme::darkEditorTheme()
{
    const QColor text =
        NamedColors::color(QStringLiteral("textColor"), NamedColors::Appearance::Dark);
    std::vector<EditorThemeAttribute> e;
    e.push_back(entry({QStringLiteral("foreground")}, {{Name::ForegroundColor, text}}));
    e.push_back(entry({QStringLiteral("background")},
                      {{Name::BackgroundColor, colorFromHex(QStringLiteral("#15191F"))}}));
    e.push_back(colored(words("comment block-comment prolog doctype description"), "#999999"));
    e.push_back(colored(words("punctuation"), "#cccccc"));
    e.push_back(colored(words("tag attr-name namespace deleted anchor"), "#e2777a"));
    e.push_back(colored(words("function-name charset-punctuation"), "#6196cc"));
    e.push_back(colored(words("boolean number function charclass fragment"), "#f08d49"));
    e.push_back(colored(words("property class-name constant symbol escape http-version method"),
                        "#f8c555"));
    e.push_back(
        colored(words("selector important atrule keyword builtin null group title header-name"),
                "#cc99cd"));
    e.push_back(colored(words("string char attr-value regex variable quantifier request-target"),
                        "#7ec699"));
    e.push_back(colored(words("request-target operator entity url request-line"), "#67cdcc"));
    appendFontEntries(e);
    appendRegexEntries(e, "#cccccc", "#cc99cd", "#f08d49", "#67cdcc", "#f08d49");
    return EditorTheme(QStringLiteral("Default dark theme"), true, std::move(e));
}

EditorTheme EditorTheme::lightEditorTheme()
{
    std::vector<EditorThemeAttribute> e;
    e.push_back(entry({QStringLiteral("foreground")},
                      {{Name::ForegroundColor, colorFromHex(QStringLiteral("#2b2b2b"))}}));
    e.push_back(
        entry({QStringLiteral("background")}, {{Name::BackgroundColor, QColor(Qt::white)}}));
    e.push_back(
        colored(words("comment block-comment prolog doctype description cdata"), "#7D8B99"));
    e.push_back(colored(words("punctuation"), "#5F6364"));
    e.push_back(colored(words("tag deleted function-name boolean number property constant symbol "
                              "http-version method"),
                        "#c92c2c"));
    e.push_back(colored(words("attr-name function selector builtin title header-name string char "
                              "inserted"),
                        "#2f9c0a"));
    e.push_back(colored(words("class-name atrule keyword null header-name attr-value"), "#1990b8"));
    e.push_back(colored(words("important regex"), "#e90"));
    e.push_back(colored(words("variable request-target operator url request-line entitiy style"),
                        "#a67f59"));
    appendFontEntries(e);
    appendRegexEntries(e, "#5F6364", "#1990b8", "#2f9c0a", "#a67f59", "#c92c2c");
    return EditorTheme(QStringLiteral("Default light theme"), false, std::move(e));
}

std::vector<EditorThemeAttribute> EditorTheme::attributes(const QString &selector,
                                                          HighlightAttributeTag tag) const
{
    std::vector<EditorThemeAttribute> found;
    for (const EditorThemeAttribute &attribute : m_attributes) {
        if (attribute.tag == tag && attribute.selectors.contains(selector))
            found.push_back(attribute);
    }
    return found;
}

static QColor firstColor(const EditorTheme &theme, const QString &selector, QColor fallback)
{
    const auto found = theme.attributes(selector, HighlightAttributeTag::defaultTag);
    if (found.empty() || found.front().properties.empty())
        return fallback;
    const QVariant &value = found.front().properties.front().value;
    return value.canConvert<QColor>() && value.typeId() == QMetaType::QColor ? value.value<QColor>()
                                                                             : fallback;
}

QColor EditorTheme::backgroundColor() const
{
    return firstColor(*this, QStringLiteral("background"), QColor(Qt::green));
}

QColor EditorTheme::foregroundColor() const
{
    return firstColor(*this, QStringLiteral("foreground"), QColor(Qt::red));
}

DefaultTextAttributes EditorTheme::defaultTextAttributes(const QString &fontSize) const
{
    qreal size = 12, lineHeight = 20;
    if (fontSize == QLatin1String("Small"))
        size = 10, lineHeight = 18;
    else if (fontSize == QLatin1String("Large"))
        size = 14, lineHeight = 22;
    else if (fontSize == QLatin1String("Largest"))
        size = 16, lineHeight = 24;

    DefaultTextAttributes attributes;
    attributes.format.setForeground(
        NamedColors::color(QStringLiteral("textColor"), m_isDark ? NamedColors::Appearance::Dark
                                                                 : NamedColors::Appearance::Light));
    attributes.format.setFont(Fonts::codeFont(size, Fonts::Weight::Medium));
    attributes.format.setProperty(AttributedText::BaselineOffsetProperty, qreal(3.4));
    attributes.paragraph.setLineHeight(lineHeight, QTextBlockFormat::MinimumHeight);
    return attributes;
}

QColor EditorTheme::colorFromHex(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'#')
        ++i;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        value = value * 16 + quint64(digit);
    }
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

qreal codeCharacterWidth()
{
    // A lone tab measures as the distance to the first tab stop, which the desktop's text system
    // puts about four code characters in and Qt puts at 80 pixels whatever the font; four spaces
    // of the code font keep the unit a tab's width in code.
    static const qreal width = QFontMetricsF(Fonts::codeFont(12, Fonts::Weight::Medium))
                                   .horizontalAdvance(QStringLiteral("    "));
    return width;
}

} // namespace ulvo
