/*
 * Turns a collection of key and value rows into two forms: a styled table for display and a
 * URL-encoded body for sending. render picks the placeholder or attributedTable; bodyText goes
 * through formPairs and formURLEncoded, and curlArguments reuses bodyText, so the command carries
 * the same text as the body. Masking of secure values happens only in the table.
 */
#include "core/CollectionPayload.h"

#include "core/GlobalSettings.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QTextOption>

namespace ulvo {

namespace {

// Medium, and any value not listed, ends at 12.
qreal tableTextSize()
{
    switch (GlobalSettings::shared().fontSize()) {
    case FontSizeOption::small:
        return 10;
    case FontSizeOption::large:
        return 14;
    case FontSizeOption::largest:
        return 16;
    case FontSizeOption::medium:
        break;
    }
    return 12;
}

QTextBlockFormat tableParagraph()
{
    QTextBlockFormat paragraph;
    // Each row is written as tab, key, tab, value: the right tab makes keys end at 160 and the
    // left tab starts values at 170, leaving a 10-point gap.
    paragraph.setTabPositions({QTextOption::Tab(160, QTextOption::RightTab),
                               QTextOption::Tab(170, QTextOption::LeftTab)});
    paragraph.setBottomMargin(6);
    paragraph.setLineHeight(20, QTextBlockFormat::MinimumHeight);
    // Wrapped value lines continue under the value column.
    paragraph.setLeftMargin(170);
    // Cancels the left margin for the first line alone, so the key's tab is measured from the
    // edge.
    paragraph.setTextIndent(-170);
    return paragraph;
}

// ASCII letters, digits and the listed marks pass through. "&", "+" and "%" are not among them, so
// in a key or value they are escaped and cannot be taken for a pair separator, a space or the
// start of an escape.
bool keptUnescaped(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return QStringView(u"!$'()*,-.:=_~").contains(QChar(c));
}

// Works on UTF-8 bytes, so one character can give several escapes: "é" becomes "%C3%A9". A space
// becomes "%20", not "+".
QString percentEncoded(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString result;
    const QByteArray utf8 = text.toUtf8();
    result.reserve(utf8.size());
    for (const char byte : utf8) {
        const auto b = uchar(byte);
        // Bytes from 0x80 up belong to multi-byte characters and are always escaped.
        if (b < 0x80 && keptUnescaped(char16_t(b))) {
            result.append(QLatin1Char(char(b)));
        } else {
            result.append(QLatin1Char('%'));
            result.append(QLatin1Char(hex[b >> 4]));
            result.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return result;
}

} // namespace

AttributedText attributedTable(const QvCollection &collection)
{
    const qreal size = tableTextSize();
    QTextCharFormat base;
    base.setFont(Fonts::codeFont(size, Fonts::Weight::Medium));
    base.setForeground(NamedColors::color(QStringLiteral("textColor")));
    base.setProperty(AttributedText::BaselineOffsetProperty, 3.4);
    QTextCharFormat key = base;
    key.setFont(Fonts::codeFont(size, Fonts::Weight::Bold));
    QTextCharFormat description = base;
    description.setForeground(NamedColors::color(QStringLiteral("secondaryLabelColor")));
    const QTextBlockFormat paragraph = tableParagraph();

    AttributedText table;
    for (const QvCollectionElementPtr &row : collection.elements) {
        const QString value = row->value();
        // Separates rows without a trailing line break. The first row always adds its tab, so the
        // table is no longer empty for the second, even when the first has no key or value.
        if (!table.isEmpty())
            table.append(QStringLiteral("\n"), base, paragraph);
        table.append(QStringLiteral("\t"), base, paragraph);
        table.append(row->key() + QLatin1Char(':'), key, paragraph);
        table.append(QStringLiteral("\t"), base, paragraph);
        QTextCharFormat valueFormat = base;
        // The row's own attributes are merged over the base format, so properties they don't set
        // keep the table's look.
        if (const auto attributes = row->attributes())
            valueFormat.merge(*attributes);
        // One asterisk per UTF-16 unit: "abc" shows as "***".
        table.append(row->hasFlag(OptionFlag::secure) ? QString(value.size(), QLatin1Char('*'))
                                                      : value,
                     valueFormat, paragraph);
        if (const QString descr = row->descr(); !descr.isEmpty())
            table.append(QLatin1Char(' ') + descr, description, paragraph);
    }
    return table;
}

AttributedText sectionHeading(const QString &title)
{
    QTextCharFormat format;
    format.setFont(Fonts::codeFont(13, Fonts::Weight::Bold));
    format.setForeground(NamedColors::color(QStringLiteral("secondaryLabelColor")));
    format.setProperty(AttributedText::BaselineOffsetProperty, 10.0);
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(30, QTextBlockFormat::MinimumHeight);
    return AttributedText(title, format, paragraph);
}

// Keeps the caller's font, so the placeholder matches the text around it, and replaces only the
// colour.
AttributedText emptyPayloadPlaceholder(const TextAttributes &attributes)
{
    QTextCharFormat format;
    format.setFont(attributes.character.font());
    format.setForeground(NamedColors::color(QStringLiteral("tertiaryLabelColor")));
    return AttributedText(QStringLiteral("No values"), format);
}

// Copies rows in order, keeping duplicate keys and empty values.
Form formPairs(const QvCollection &collection)
{
    Form form;
    form.type = FormType::URLEncoded;
    for (const QvCollectionElementPtr &row : collection.elements)
        form.formValues.append(FormElement{row->key(), row->value()});
    return form;
}

// With encoding, the pairs a = "1 2" and b = "" give "a=1%202&b="; without it the space stays as
// it is. An empty list gives an empty string.
QString formURLEncoded(const QList<FormElement> &values, bool percentEncode)
{
    QStringList pairs;
    pairs.reserve(values.size());
    for (const FormElement &element : values) {
        if (percentEncode)
            pairs.append(percentEncoded(element.key) + QLatin1Char('=') +
                         percentEncoded(element.value));
        else
            pairs.append(element.key + QLatin1Char('=') + element.value);
    }
    return pairs.join(QLatin1Char('&'));
}

AttributedText CollectionPayload::render(const TextAttributes &attributes,
                                         const PayloadFormattingOptions &) const
{
    if (data().elements.isEmpty())
        return emptyPayloadPlaceholder(attributes);
    return attributedTable(data());
}

QString CollectionPayload::bodyText() const
{
    return formURLEncoded(formPairs(data()).formValues, true);
}

QStringList CollectionPayload::curlArguments() const
{
    // curl's --data-raw sends the text as given, without treating a leading "@" as a file name.
    return {QStringLiteral("--data-raw"), bodyText()};
}

QList<Header> CollectionPayload::headers() const
{
    // Names the format that bodyText produces; the two must change together.
    return {Header{QStringLiteral("Content-Type"),
                   QStringLiteral("application/x-www-form-urlencoded")}};
}

} // namespace ulvo
