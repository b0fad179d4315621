/*
 * Turns the entries of an editor theme into Qt colours, fonts and text formats. Entries are looked
 * up by token type and tag; a property of an entry can then be narrowed to one language and
 * written onto a character format. The theme's own background and foreground come from the same
 * lookup. The background in turn decides the appearance, and so the text colour that the default
 * attributes take.
 */
#include "editor/EditorTheme.h"

#include "editor/EditorThemes.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"

#include <QFontMetricsF>

namespace ulvo {

// The first alias whose name matches exactly, case included, wins, and an alias's own aliases are
// not searched. The result refers into this property, so it must not outlive it.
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
        // Kept apart from the format's ordinary foreground, which stays as it was.
        format.setProperty(EditorTheme::TokenForegroundColorProperty, value.value<QColor>());
        break;
    case Name::ForegroundColor:
        format.setForeground(value.value<QColor>());
        break;
    case Name::BackgroundColor:
        format.setBackground(value.value<QColor>());
        break;
    case Name::Font:
        // Only what the font sets explicitly is written, so other font properties already on the
        // format survive.
        format.setFont(value.value<QFont>(), QTextCharFormat::FontPropertiesSpecifiedOnly);
        break;
    case Name::Mustache:
        format.setProperty(EditorTheme::MustacheProperty, value.toBool());
        break;
    case Name::Shadow:
        format.setProperty(AttributedText::ShadowProperty, value);
        break;
    }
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

// Only the first property of the first matching entry counts, whatever its name; later ones are
// not tried when it holds no colour.
static QColor firstColor(const EditorTheme &theme, const QString &selector, QColor fallback)
{
    const auto found = theme.attributes(selector, HighlightAttributeTag::defaultTag);
    if (found.empty() || found.front().properties.empty())
        return fallback;
    const QVariant &value = found.front().properties.front().value;
    // QVariant can convert a string to a colour, so the exact type is tested too: a colour stored
    // as text gives the fallback.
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

QColor EditorTheme::blockBackgroundColor() const
{
    return m_isDark ? backgroundColor() : colorFromHex(QStringLiteral("#F6F6F6"));
}

LineNumberAttributes EditorTheme::lineNumberAttributes(bool highlighted) const
{
    LineNumberAttributes attributes;
    QColor color(Qt::lightGray);
    if (highlighted)
        color = m_isDark ? QColor(Qt::white) : QColor(Qt::black);
    attributes.format.setForeground(color);
    attributes.format.setFont(Fonts::codeFont(11, Fonts::Weight::Regular));
    attributes.format.setProperty(LineNumberColProperty, true);
    attributes.alignment = Qt::AlignRight | Qt::AlignTop;
    return attributes;
}

QFont EditorTheme::codeFont(qreal pointSize, QFont::Weight weight)
{
    Fonts::Weight face = Fonts::Weight::Medium;
    if (weight == QFont::DemiBold)
        face = Fonts::Weight::SemiBold;
    else if (weight == QFont::Bold)
        face = Fonts::Weight::Bold;
    return Fonts::codeFont(pointSize, face);
}

DefaultTextAttributes EditorTheme::defaultTextAttributes(const QString &fontSize) const
{
    // An unknown name becomes medium here, so the font size and the line height below come from
    // the same option.
    const FontSizeOption option = fontSizeOptionFromText(fontSize).value_or(FontSizeOption::medium);
    qreal size = 12;
    if (option == FontSizeOption::small)
        size = 10;
    else if (option == FontSizeOption::large)
        size = 14;
    else if (option == FontSizeOption::largest)
        size = 16;

    DefaultTextAttributes attributes;
    // The appearance follows the background's colour, not the theme's dark flag.
    attributes.format.setForeground(NamedColors::color(QStringLiteral("textColor"), appearance()));
    attributes.format.setFont(codeFont(size, QFont::Medium));
    attributes.format.setProperty(AttributedText::BaselineOffsetProperty, qreal(3.4));
    attributes.paragraph.setLineHeight(minimumCodeLineHeight(option),
                                       QTextBlockFormat::MinimumHeight);
    return attributes;
}

QColor EditorTheme::colorFromHex(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'#')
        ++i;
    // Both characters must be there before either is read, so a lone "0" is left to count as a
    // digit.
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
        // The first other character ends the number and what was read stands: "#12G" gives 0x12,
        // which is blue 18.
        if (digit < 0)
            break;
        value = value * 16 + quint64(digit);
    }
    // "#15191F" gives 21, 25, 31. With eight digits the leading two fall outside the mask, so
    // "#FF15191F" is the same opaque colour.
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

// The first call measures the font, which needs the QGuiApplication to exist; later calls return
// that same width.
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
