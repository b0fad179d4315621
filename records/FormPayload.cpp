/*
 * Shows a form as tables and expresses it as body text, a header and curl arguments. The form's
 * type steers each of these: curlArguments passes bodyText along for every type but Multipart,
 * which gets one argument pair per file and per value. Names that curl would misread take a detour
 * through the part's own Content-Disposition header, built with formDataDisposition.
 */
#include "records/FormPayload.h"

#include "records/CollectionPayload.h"

#include <QFileInfo>

namespace ulvo {

namespace {

std::shared_ptr<QvCollectionElement> formRow(const QString &key, const QString &value)
{
    return std::make_shared<QvCollectionElement>(key, value, QString());
}

// A word of a --form argument between double quotes: curl reads it up to the closing quote,
// taking a backslash before a quote or a backslash as an escape.
QString quotedFormWord(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// curl takes a part's name up to the first "=" and drops an empty one. Such a name is given as
// the part's own Content-Disposition header instead, which curl then sends in place of its own.
bool curlSplitsName(const QString &name)
{
    // With the name a=b and the value c, curl would read the name a and the value b=c.
    return name.isEmpty() || name.contains(QLatin1Char('='));
}

QString dispositionParameter(const QString &name, const std::optional<QString> &fileName = {})
{
    // Two layers of quoting meet here: formDataDisposition encodes quotes inside the name, then
    // quotedFormWord escapes the quotes it put around it. The name a=b gives
    // ;headers="Content-Disposition: form-data; name=\"a=b\"".
    return QStringLiteral(";headers=") + quotedFormWord(QStringLiteral("Content-Disposition: ") +
                                                        formDataDisposition(name, fileName));
}

} // namespace

QString displayText(FormType type)
{
    switch (type) {
    case FormType::Multipart:
        return QStringLiteral("multipart/form-data");
    case FormType::URLEncoded:
        return QStringLiteral("x-www-form-urlencoded");
    case FormType::TextPlain:
        return QStringLiteral("text/plain");
    case FormType::Inferred:
        // Leaving the switch instead of returning gives "Auto" to a value outside the enum as
        // well.
        break;
    }
    return QStringLiteral("Auto");
}

ContentType FormPayload::contentType() const
{
    return data().type == FormType::TextPlain ? ContentType::Text : ContentType::UrlEncodedForm;
}

QString FormPayload::bodyText() const
{
    return formURLEncoded(data().formValues, data().type == FormType::URLEncoded);
}

QStringList FormPayload::curlArguments() const
{
    const Form &form = data();
    // --data-raw takes a leading "@" literally, where --data would read a file. The form's files
    // are not part of this command.
    if (form.type != FormType::Multipart)
        return {QStringLiteral("--data-raw"), bodyText()};
    QStringList arguments;
    for (const File &file : form.files) {
        const QString path = file.path();
        // The "file" before "=@" is only a placeholder, since the header replaces curl's own and
        // so has to carry the file name too. In both branches the quotes around the path keep a
        // ";" or "," in it from being taken as a separator.
        if (curlSplitsName(file.key))
            arguments << QStringLiteral("--form")
                      << QStringLiteral("file=@") + quotedFormWord(path) +
                             dispositionParameter(file.key, QFileInfo(path).fileName());
        else
            arguments << QStringLiteral("--form")
                      << file.key + QStringLiteral("=@") + quotedFormWord(path);
    }
    for (const FormElement &value : form.formValues) {
        // --form-string takes the whole value literally and so cannot carry ";headers=", which is
        // why such names need --form. There the opening quote keeps a value starting with "@" or
        // "<" from naming a file.
        if (curlSplitsName(value.key))
            arguments << QStringLiteral("--form")
                      << QStringLiteral("value=") + quotedFormWord(value.value) +
                             dispositionParameter(value.key);
        else
            arguments << QStringLiteral("--form-string")
                      << value.key + QLatin1Char('=') + value.value;
    }
    return arguments;
}

QList<Header> FormPayload::headers() const
{
    switch (data().type) {
    case FormType::Multipart:
        return {Header{QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data")}};
    case FormType::URLEncoded:
        return {Header{QStringLiteral("Content-Type"),
                       QStringLiteral("application/x-www-form-urlencoded")}};
    case FormType::TextPlain:
        return {Header{QStringLiteral("Content-Type"), QStringLiteral("text/plain")}};
    case FormType::Inferred:
        break;
    }
    return {};
}

AttributedText FormPayload::render(const TextAttributes &attributes,
                                   const PayloadFormattingOptions &) const
{
    const NamedColors::Appearance appearance = attributes.appearance;
    const Form &form = data();
    QvCollection type;
    type.elements.append(formRow(QStringLiteral("Form-type"), displayText(form.type)));
    AttributedText text = attributedTable(type, appearance);
    // A form without fields gets no heading and no empty table; the files below are treated alike.
    if (!form.formValues.isEmpty()) {
        QvCollection values;
        for (const FormElement &value : form.formValues)
            values.elements.append(formRow(value.key, value.value));
        text.append(QStringLiteral("\n"))
            .append(sectionHeading(QStringLiteral("Form Values"), appearance))
            .append(QStringLiteral("\n"))
            .append(attributedTable(values, appearance));
    }
    if (!form.files.isEmpty()) {
        QvCollection files;
        // Without a filename the last part of the URL's path is shown, a.txt for /tmp/a.txt, and
        // nothing for a folder URL ending in "/".
        for (const File &file : form.files)
            files.elements.append(formRow(file.key, file.filename.value_or(file.url.fileName())));
        text.append(QStringLiteral("\n"))
            .append(sectionHeading(QStringLiteral("Files"), appearance))
            .append(QStringLiteral("\n"))
            .append(attributedTable(files, appearance));
    }
    return text;
}

} // namespace ulvo
