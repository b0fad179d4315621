#pragma once

#include "platform/theme/NamedColors.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace ulvo {

// The styles that character rules give to runs of a line.
enum class CharacterStyle : std::uint8_t {
    none,
    bold,
    italic,
    code,
    link,
    image,
    referencedLink,
    referencedImage,
    strikethrough,
};

QString toString(CharacterStyle style);

enum class FontStyle : int { plain = 0, bold = 1, italic = 2, boldAndItalic = 3 };

// Alignment of a line style; `left` leaves the paragraph's own (natural) alignment alone.
enum class TextAlignment : int { left = 0, right = 1, center = 2, justified = 3, natural = 4 };

// Font and colour of a character style. A font size of 0 means the platform's default size; a
// font name is a Fonts name ("family-Weight"). A colour taken from the named colours keeps its
// name (`colorName`, empty for any other colour), which the rendered text carries so the view
// showing it can resolve it for its own appearance.
struct BasicStyles
{
    std::optional<QString> fontName;
    QColor color = Qt::black;
    QString colorName;
    qreal fontSize = 0;
    FontStyle fontStyle = FontStyle::plain;
};

// Font, colour and paragraph settings of a line style.
struct LineStyles
{
    std::optional<QString> fontName;
    QColor color = Qt::black;
    QString colorName;
    qreal fontSize = 0;
    FontStyle fontStyle = FontStyle::plain;
    TextAlignment alignment = TextAlignment::left;
    qreal lineSpacing = 0;
    qreal paragraphSpacing = 0;
};

// The link style: a character style with an underline. Until set, the underline colour is the
// link colour (and its name) at the moment it is first read.
struct LinkStyles : BasicStyles
{
    int underlineStyle = 1; // 0 none, 1 single; other values draw a single line too

    QColor underlineColor()
    {
        if (!m_underlineColor) {
            m_underlineColor = color;
            m_underlineColorName = colorName;
        }
        return *m_underlineColor;
    }
    // The name of the underline colour when it is a named colour, else empty.
    QString underlineColorName()
    {
        underlineColor();
        return m_underlineColorName;
    }
    void setUnderlineColor(std::optional<QColor> color)
    {
        m_underlineColor = color;
        m_underlineColorName.clear();
    }

private:
    std::optional<QColor> m_underlineColor;
    QString m_underlineColorName;
};

// Gives a style the named colour `name` resolved for `appearance`, and keeps the name.
template <typename Style>
void setNamedColor(Style &style, const QString &name, NamedColors::Appearance appearance)
{
    style.color = NamedColors::color(name, appearance);
    style.colorName = name;
}

} // namespace ulvo
