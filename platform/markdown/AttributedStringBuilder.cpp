/*
 * Turns lists of typed attributes into Qt character and paragraph formats, and appends text,
 * repeated characters and images to one growing AttributedText. The static factories pack a kind,
 * a format property number and a QVariant value; attributes() plays the defaults and then the
 * caller's list into fresh formats, which text() and repeat() append with. The space, newline and
 * tab methods funnel into repeat(), and the image methods into the overload taking a QRectF, which
 * uses no formats. Defaults are read at each append, so changing them affects later text and
 * leaves m_master as it is.
 */
#include "platform/markdown/AttributedStringBuilder.h"

#include <QFontMetricsF>
#include <QLoggingCategory>

namespace ulvo {

Q_LOGGING_CATEGORY(lcBuilder, "ulvo.text.builder")

using Attribute = AttributedStringBuilder::Attribute;

namespace {
// An absent optional becomes an invalid QVariant, which attributes() takes as a request to clear
// the property. A present but invalid QColor still makes a valid variant, so it is written rather
// than cleared.
template <typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
} // namespace

// The whole QFont travels in the value. The font case in attributes() hands it to
// AttributedText::setFont and does not read the property number given here.
Attribute Attribute::font(const QFont &font)
{
    return {Kind::font, QTextFormat::FontFamilies, QVariant::fromValue(font)};
}
// The -1 marks a kind with no character property. Such a kind needs its own case in attributes(),
// because the default case would use -1 as a property number.
Attribute Attribute::paragraphStyle(const QTextBlockFormat &style)
{
    return {Kind::paragraphStyle, -1, QVariant::fromValue(style)};
}
Attribute Attribute::textColor(std::optional<QColor> color)
{
    return {Kind::textColor, QTextFormat::ForegroundBrush, optionalValue(color)};
}
Attribute Attribute::backgroundColor(std::optional<QColor> color)
{
    return {Kind::backgroundColor, QTextFormat::BackgroundBrush, optionalValue(color)};
}
Attribute Attribute::ligitures(bool on)
{
    return {Kind::ligitures, AttributedText::LigatureProperty, on};
}
Attribute Attribute::kerning(qreal points)
{
    return {Kind::kerning, AttributedText::KerningProperty, points};
}
Attribute Attribute::strikethrough(bool on)
{
    return {Kind::strikethrough, QTextFormat::FontStrikeOut, on};
}
// Off is written as an explicit NoUnderline instead of clearing the property, so it overrides an
// underline set by a default and stays in the format.
Attribute Attribute::underline(bool on)
{
    return {Kind::underline, QTextFormat::TextUnderlineStyle,
            int(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline)};
}
Attribute Attribute::strokeColor(const QColor &color)
{
    return {Kind::strokeColor, AttributedText::StrokeColorProperty, color};
}
Attribute Attribute::strokeWidth(qreal width)
{
    return {Kind::strokeWidth, AttributedText::StrokeWidthProperty, width};
}
Attribute Attribute::shadow(std::optional<TextShadow> shadow)
{
    return {Kind::shadow, AttributedText::ShadowProperty, optionalValue(shadow)};
}
Attribute Attribute::baselineOffset(qreal points)
{
    return {Kind::baselineOffset, AttributedText::BaselineOffsetProperty, points};
}
Attribute Attribute::underlineColor(std::optional<QColor> color)
{
    return {Kind::underlineColor, QTextFormat::TextUnderlineColor, optionalValue(color)};
}
Attribute Attribute::strikethroughColor(std::optional<QColor> color)
{
    return {Kind::strikethroughColor, AttributedText::StrikethroughColorProperty,
            optionalValue(color)};
}
Attribute Attribute::skew(qreal obliqueness)
{
    return {Kind::skew, AttributedText::ObliquenessProperty, obliqueness};
}
Attribute Attribute::expansion(qreal expansion)
{
    return {Kind::expansion, AttributedText::ExpansionProperty, expansion};
}
Attribute Attribute::alignment(Qt::Alignment alignment)
{
    return {Kind::alignment, -1, int(alignment)};
}
Attribute Attribute::lineSpacing(qreal points)
{
    return {Kind::lineSpacing, -1, points};
}
Attribute Attribute::tooltip(const QString &text)
{
    return {Kind::tooltip, QTextFormat::TextToolTip, text};
}
// An invalid value removes the property, so a caller can drop a custom default for one piece of
// text.
Attribute Attribute::custom(int property, const QVariant &value)
{
    return {Kind::custom, property, value};
}

// Entries are applied in order to empty formats, so the later of two entries for one property
// wins: a default textColor(red) followed by a given textColor(blue) yields blue, and followed by
// textColor(std::nullopt) yields no foreground at all.
AttributedStringBuilder::Formats
AttributedStringBuilder::attributes(const Attributes &attributes) const
{
    Formats formats;
    auto apply = [&formats](const Attribute &attribute) {
        QTextCharFormat &character = formats.character;
        switch (attribute.kind()) {
        case Attribute::Kind::paragraphStyle:
            // A paragraph style carries every paragraph setting, so it replaces what earlier
            // entries set.
            formats.paragraph = attribute.value().value<QTextBlockFormat>();
            return;
        // This changes one setting of the paragraph format built so far. An alignment listed after
        // a paragraph style adjusts that style; one listed before it is lost.
        case Attribute::Kind::alignment:
            formats.paragraph.setAlignment(Qt::Alignment(attribute.value().toInt()));
            return;
        // LineDistanceHeight adds the value between lines, so 4 means four extra pixels on top of
        // the normal line height, not a line height of 4.
        case Attribute::Kind::lineSpacing:
            formats.paragraph.setLineHeight(attribute.value().toReal(),
                                            QTextBlockFormat::LineDistanceHeight);
            return;
        case Attribute::Kind::font:
            AttributedText::setFont(character, attribute.value().value<QFont>());
            return;
        case Attribute::Kind::textColor:
        case Attribute::Kind::backgroundColor:
            // QTextFormat reads these two properties back as brushes, and a bare QColor stored
            // there would come back as no brush, so the colour is wrapped first.
            if (attribute.value().isValid())
                character.setProperty(attribute.property(),
                                      QBrush(attribute.value().value<QColor>()));
            else
                character.clearProperty(attribute.property());
            return;
        // These kinds store their value unchanged under their property number. A new kind lands
        // here unless it gets a case above, so its factory must then supply a real property
        // number.
        default:
            if (attribute.value().isValid())
                character.setProperty(attribute.property(), attribute.value());
            else
                character.clearProperty(attribute.property());
            return;
        }
    };
    for (const Attribute &attribute : m_defaults)
        apply(attribute);
    for (const Attribute &attribute : attributes)
        apply(attribute);
    return formats;
}

AttributedStringBuilder &AttributedStringBuilder::text(const QString &text,
                                                       const Attributes &attributes)
{
    const Formats formats = this->attributes(attributes);
    m_master.append(text, formats.character, formats.paragraph);
    return *this;
}

AttributedStringBuilder &AttributedStringBuilder::append(const AttributedText &text)
{
    m_master.append(text);
    return *this;
}

// The run is built as one string and appended once, so newlines(3) is a single append of three
// line feeds sharing one pair of formats. Zero returns early, with neither a warning nor an empty
// append.
AttributedStringBuilder &AttributedStringBuilder::repeat(QChar character, int count,
                                                         const Attributes &attributes)
{
    if (count < 0) {
        qCWarning(lcBuilder) << "Negative repeat count" << count << "ignored";
        return *this;
    }
    if (count == 0)
        return *this;
    const Formats formats = this->attributes(attributes);
    m_master.append(QString(count, character), formats.character, formats.paragraph);
    return *this;
}

AttributedStringBuilder &AttributedStringBuilder::spaces(int count, const Attributes &attributes)
{
    return repeat(QLatin1Char(' '), count, attributes);
}
AttributedStringBuilder &AttributedStringBuilder::space(const Attributes &attributes)
{
    return spaces(1, attributes);
}
AttributedStringBuilder &AttributedStringBuilder::newlines(int count, const Attributes &attributes)
{
    return repeat(QLatin1Char('\n'), count, attributes);
}
AttributedStringBuilder &AttributedStringBuilder::newline(const Attributes &attributes)
{
    return newlines(1, attributes);
}
AttributedStringBuilder &AttributedStringBuilder::tabs(int count, const Attributes &attributes)
{
    return repeat(QLatin1Char('\t'), count, attributes);
}
AttributedStringBuilder &AttributedStringBuilder::tab(const Attributes &attributes)
{
    return tabs(1, attributes);
}

AttributedStringBuilder &AttributedStringBuilder::image(const QImage &image)
{
    // The bounds are the image's pixel size, placed at the origin. The this-> is needed because
    // the parameter hides the method of the same name.
    return this->image(image, QRectF(QPointF(0, 0), image.size()));
}

AttributedStringBuilder &AttributedStringBuilder::imageWidth(const QImage &image, qreal width)
{
    // The cast keeps the division out of integers: a 200 by 100 image at width 50 gives 100.0 /
    // 200 * 50 = 25, where integer division would give 0. A null image has width 0 and gets height
    // 0 instead of a division by zero.
    const qreal height = image.width() > 0 ? qreal(image.height()) / image.width() * width : 0;
    return this->image(image, width, height);
}

AttributedStringBuilder &AttributedStringBuilder::imageHeight(const QImage &image, qreal height)
{
    const qreal width = image.height() > 0 ? qreal(image.width()) / image.height() * height : 0;
    return this->image(image, width, height);
}

AttributedStringBuilder &AttributedStringBuilder::image(const QImage &image, qreal width,
                                                        qreal height)
{
    return this->image(image, QRectF(0, 0, width, height));
}

AttributedStringBuilder &AttributedStringBuilder::image(const QImage &image, const QRectF &bounds)
{
    m_master.appendAttachment(image, bounds);
    return *this;
}

// The font is only measured: with a cap height of 10, a 40 by 20 image becomes 20 by 10.
AttributedStringBuilder &AttributedStringBuilder::imageCapHeight(const QImage &image,
                                                                 const QFont &font)
{
    return imageHeight(image, QFontMetricsF(font).capHeight());
}

AttributedStringBuilder &AttributedStringBuilder::imageXHeight(const QImage &image,
                                                               const QFont &font)
{
    return imageHeight(image, QFontMetricsF(font).xHeight());
}

} // namespace ulvo
