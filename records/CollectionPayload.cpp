/*
 * Turns key/value rows either into a styled table for display or into a URL-encoded form for
 * sending. For display, render() chooses between the placeholder and attributedTable(), which
 * derives fonts and tab stops from the current text size. For sending, bodyText() passes the rows
 * through formPairs() and formURLEncoded(), and curlArguments() reuses its result so that the
 * command and the body agree. The text size is read anew for each table, so one already built does
 * not follow a later change of the setting.
 */
#include "records/CollectionPayload.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"
#include "records/PercentEncoding.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

qreal tableTextSize()
{
    switch (GlobalSettings::shared().fontSize()) {
    case FontSizeOption::small:
        return 10;
    case FontSizeOption::large:
        return 14;
    case FontSizeOption::largest:
        return 16;
    // Falls to the 12 below, which also covers a value outside the listed sizes.
    case FontSizeOption::medium:
        break;
    }
    return 12;
}

QTextBlockFormat tableParagraph(qreal keyColumnEnd)
{
    const qreal valueColumn = keyColumnEnd + 10;
    QTextBlockFormat paragraph;
    paragraph.setTabPositions({QTextOption::Tab(keyColumnEnd, QTextOption::RightTab),
                               QTextOption::Tab(valueColumn, QTextOption::LeftTab)});
    paragraph.setBottomMargin(6);
    paragraph.setLineHeight(20, QTextBlockFormat::MinimumHeight);
    // Wrapped value lines continue under the value column.
    paragraph.setLeftMargin(valueColumn);
    // Cancels the left margin on a row's first line (170 - 170 = 0 for a key column ending at
    // 160), so its leading tab still has the key column to cross.
    paragraph.setTextIndent(-valueColumn);
    return paragraph;
}

// Used both to measure and to write a key, so the measured width includes the colon.
QString keyText(const QvCollectionElement &row)
{
    return row.key() + QLatin1Char(':');
}

// Form bodies escape "+" as well: servers read a bare "+" as a blank.
const AsciiSet &formValueAllowedCharacters()
{
    static const AsciiSet allowed = [] {
        AsciiSet set = urlEncodeAllowedCharacters();
        set.reset(size_t('+'));
        return set;
    }();
    return allowed;
}

} // namespace

AttributedText attributedTable(const QvCollection &collection, NamedColors::Appearance appearance,
                               TableKeyColumn column)
{
    const qreal size = tableTextSize();
    QTextCharFormat base;
    base.setFont(Fonts::codeFont(size, Fonts::Weight::Medium));
    NamedColors::setForeground(base, QStringLiteral("textColor"), appearance);
    base.setProperty(AttributedText::BaselineOffsetProperty, 3.4);
    // The key and description formats start as copies, so anything they should share has to be set
    // on base before this point.
    QTextCharFormat key = base;
    const QFont keyFont = Fonts::codeFont(size, Fonts::Weight::Bold);
    key.setFont(keyFont);
    QTextCharFormat description = base;
    NamedColors::setForeground(description, QStringLiteral("secondaryLabelColor"), appearance);
    qreal keyColumnEnd = 160;
    if (column == TableKeyColumn::fitsKeys) {
        // Measured in the bold font the keys are drawn in. 160 is the minimum: a widest key of
        // 171.2 rounds up to 172 and puts the values at 182, while shorter keys change nothing.
        const QFontMetricsF metrics(keyFont);
        for (const QvCollectionElementPtr &row : collection.elements)
            keyColumnEnd =
                std::max(keyColumnEnd, std::ceil(metrics.horizontalAdvance(keyText(*row))));
    }
    const QTextBlockFormat paragraph = tableParagraph(keyColumnEnd);

    AttributedText table;
    for (const QvCollectionElementPtr &row : collection.elements) {
        const QString value = row->value();
        // Each row adds at least its two tabs, so the table is empty only before the first row.
        if (!table.isEmpty())
            table.append(QStringLiteral("\n"), base, paragraph);
        table.append(QStringLiteral("\t"), base, paragraph);
        table.append(keyText(*row), key, paragraph);
        table.append(QStringLiteral("\t"), base, paragraph);
        QTextCharFormat valueFormat = base;
        // Merging lets the row's attributes win over the base format where both set the same
        // property.
        if (const auto attributes = row->attributes()) {
            valueFormat.merge(*attributes);
            // A row's own colour (a status code's) was resolved where the row was made.
            NamedColors::resolve(valueFormat, appearance);
        }
        // The mask has one "*" per UTF-16 unit and affects the display only; bodyText() still
        // carries the real value.
        table.append(row->hasFlag(OptionFlag::secure) ? QString(value.size(), QLatin1Char('*'))
                                                      : value,
                     valueFormat, paragraph);
        if (const QString descr = row->descr(); !descr.isEmpty())
            table.append(QLatin1Char(' ') + descr, description, paragraph);
    }
    return table;
}

AttributedText sectionHeading(const QString &title, NamedColors::Appearance appearance)
{
    QTextCharFormat format;
    format.setFont(Fonts::codeFont(13, Fonts::Weight::Bold));
    NamedColors::setForeground(format, QStringLiteral("secondaryLabelColor"), appearance);
    format.setProperty(AttributedText::BaselineOffsetProperty, 10.0);
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(30, QTextBlockFormat::MinimumHeight);
    return AttributedText(title, format, paragraph);
}

AttributedText emptyPayloadPlaceholder(const TextAttributes &attributes)
{
    QTextCharFormat format;
    format.setFont(attributes.character.font());
    NamedColors::setForeground(format, QStringLiteral("tertiaryLabelColor"), attributes.appearance);
    return AttributedText(QStringLiteral("No values"), format);
}

Form formPairs(const QvCollection &collection)
{
    Form form;
    form.type = FormType::URLEncoded;
    // Duplicate keys stay separate pairs.
    for (const QvCollectionElementPtr &row : collection.elements)
        form.formValues.append(FormElement{row->key(), row->value()});
    return form;
}

// With encoding, key "a b" and value "1+1" give "a%20b=1%2B1"; without it they give "a b=1+1". An
// empty list gives an empty string.
QString formURLEncoded(const QList<FormElement> &values, bool percentEncode)
{
    QStringList pairs;
    pairs.reserve(values.size());
    for (const FormElement &element : values) {
        if (percentEncode)
            pairs.append(percentEncoded(element.key, formValueAllowedCharacters()) +
                         QLatin1Char('=') +
                         percentEncoded(element.value, formValueAllowedCharacters()));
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
    return attributedTable(data(), attributes.appearance);
}

QString CollectionPayload::bodyText() const
{
    return formURLEncoded(formPairs(data()).formValues, true);
}

QStringList CollectionPayload::curlArguments() const
{
    // curl sends --data-raw text as it stands, whereas --data would read a leading "@" as a file
    // name.
    return {QStringLiteral("--data-raw"), bodyText()};
}

QList<Header> CollectionPayload::headers() const
{
    // Has to match the encoding bodyText() produces, since the receiver decodes the body by this
    // type.
    return {Header{QStringLiteral("Content-Type"),
                   QStringLiteral("application/x-www-form-urlencoded")}};
}

} // namespace ulvo
