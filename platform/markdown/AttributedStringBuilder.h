#pragma once

#include "platform/text/AttributedText.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTextFormat>
#include <QVariant>

#include <optional>
#include <vector>

namespace ulvo {

// Composes styled text in code. Create a builder, optionally set default attributes, chain
// appends (each returns the builder) and take masterAttributedString():
//
//     AttributedStringBuilder b;
//     b.text("Status ", {Attribute::font(f)}).text("200", {Attribute::textColor(green)}).newline();
//
// Attributes are a list of typed values. Defaults are applied first and the given list last, so
// a given attribute wins; an absent optional colour removes the colour a default set.
class AttributedStringBuilder
{
public:
    class Attribute
    {
    public:
        enum class Kind {
            font,
            paragraphStyle,
            textColor,
            backgroundColor,
            ligitures,
            kerning,
            strikethrough,
            underline,
            strokeColor,
            strokeWidth,
            shadow,
            baselineOffset,
            underlineColor,
            strikethroughColor,
            skew,
            expansion,
            alignment,
            lineSpacing,
            tooltip,
            custom,
        };

        static Attribute font(const QFont &font);
        static Attribute paragraphStyle(const QTextBlockFormat &style);
        static Attribute textColor(std::optional<QColor> color);
        static Attribute backgroundColor(std::optional<QColor> color);
        static Attribute ligitures(bool on);
        static Attribute kerning(qreal points);
        static Attribute strikethrough(bool on);
        static Attribute underline(bool on);
        static Attribute strokeColor(const QColor &color);
        static Attribute strokeWidth(qreal width);
        static Attribute shadow(std::optional<TextShadow> shadow);
        static Attribute baselineOffset(qreal points);
        static Attribute underlineColor(std::optional<QColor> color);
        static Attribute strikethroughColor(std::optional<QColor> color);
        static Attribute skew(qreal obliqueness);
        static Attribute expansion(qreal expansion);
        static Attribute alignment(Qt::Alignment alignment);
        static Attribute lineSpacing(qreal points);
        static Attribute tooltip(const QString &text);
        // A character format property of the caller's own (QTextFormat::UserProperty and up).
        static Attribute custom(int property, const QVariant &value);

        Kind kind() const { return m_kind; }
        const QVariant &value() const { return m_value; }
        int property() const { return m_property; }

    private:
        Attribute(Kind kind, int property, QVariant value)
            : m_kind(kind), m_property(property), m_value(std::move(value))
        {}

        Kind m_kind;
        int m_property;   // the character format property written, or -1 for paragraph kinds
        QVariant m_value; // invalid: the attribute is removed
    };
    using Attributes = std::vector<Attribute>;

    // A converted attribute list: the character format and the paragraph format every converted
    // list carries (the default one when no paragraph attribute was given).
    struct Formats
    {
        QTextCharFormat character;
        QTextBlockFormat paragraph;
    };

    AttributedStringBuilder() = default;

    const AttributedText &masterAttributedString() const { return m_master; }
    const Attributes &defaultAttributes() const { return m_defaults; }
    void setDefaultAttributes(Attributes attributes) { m_defaults = std::move(attributes); }
    void clearDefaultAttributes() { m_defaults.clear(); }

    AttributedStringBuilder &text(const QString &text, const Attributes &attributes = {});
    // Appends styled text as it is: no conversion, no defaults.
    AttributedStringBuilder &append(const AttributedText &text);
    // A negative count is a caller error and appends nothing.
    AttributedStringBuilder &spaces(int count, const Attributes &attributes = {});
    AttributedStringBuilder &space(const Attributes &attributes = {});
    AttributedStringBuilder &newlines(int count, const Attributes &attributes = {});
    AttributedStringBuilder &newline(const Attributes &attributes = {});
    AttributedStringBuilder &tabs(int count, const Attributes &attributes = {});
    AttributedStringBuilder &tab(const Attributes &attributes = {});

    // Inline images; they carry none of the builder's attributes.
    AttributedStringBuilder &image(const QImage &image);
    AttributedStringBuilder &imageWidth(const QImage &image, qreal width);
    AttributedStringBuilder &imageHeight(const QImage &image, qreal height);
    AttributedStringBuilder &image(const QImage &image, qreal width, qreal height);
    AttributedStringBuilder &image(const QImage &image, const QRectF &bounds);
    AttributedStringBuilder &imageCapHeight(const QImage &image, const QFont &font);
    AttributedStringBuilder &imageXHeight(const QImage &image, const QFont &font);

    Formats attributes(const Attributes &attributes) const;

private:
    AttributedStringBuilder &repeat(QChar character, int count, const Attributes &attributes);

    AttributedText m_master;
    Attributes m_defaults;
};

} // namespace ulvo
