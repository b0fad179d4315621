/*
 * Presents one form in several shapes: a curl argument list, request headers, body text and a
 * formatted table. The form type from data() steers them all. Multipart forms become one curl
 * argument pair per file and value, while the other types are sent as a single body made by
 * bodyText().
 */
#include "core/FormPayload.h"

#include "core/CollectionPayload.h"

namespace ulvo {

namespace {

std::shared_ptr<QvCollectionElement> row(const QString &key, const QString &value)
{
    return std::make_shared<QvCollectionElement>(key, value, QString());
}

// curl reads a quoted file name up to its closing quote, with backslash escapes inside.
QString quotedFormFileName(const QString &path)
{
    QString escaped = path;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
    // added for the quotes would be doubled too. The name a"b\c becomes "a\"b\\c".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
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
    // Inferred leaves the switch and shows as Auto; without a default case, the compiler can warn
    // when a new type is not handled.
    case FormType::Inferred:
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
    // --data-raw sends the text as it is, so a body that starts with @ is not taken for a file
    // name.
    if (form.type != FormType::Multipart)
        return {QStringLiteral("--data-raw"), bodyText()};
    QStringList arguments;
    // Files come before values, whatever their order in the form; =@ makes curl upload the content
    // of the named file.
    for (const File &file : form.files)
        arguments << QStringLiteral("--form")
                  << file.key + QStringLiteral("=@") + quotedFormFileName(file.path());
    // --form-string takes the value literally, whereas --form would read a leading @ or < as a
    // file reference.
    for (const FormElement &value : form.formValues)
        arguments << QStringLiteral("--form-string") << value.key + QLatin1Char('=') + value.value;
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
    // An inferred type sets no Content-Type header, so the list stays empty.
    case FormType::Inferred:
        break;
    }
    return {};
}

AttributedText FormPayload::render(const TextAttributes &, const PayloadFormattingOptions &) const
{
    // The type row is shown even for an empty form; the two sections appear only when they have
    // rows.
    const Form &form = data();
    QvCollection type;
    type.elements.append(row(QStringLiteral("Form-type"), displayText(form.type)));
    AttributedText text = attributedTable(type);
    if (!form.formValues.isEmpty()) {
        QvCollection values;
        for (const FormElement &value : form.formValues)
            values.elements.append(row(value.key, value.value));
        text.append(QStringLiteral("\n"))
            .append(sectionHeading(QStringLiteral("Form Values")))
            .append(QStringLiteral("\n"))
            .append(attributedTable(values));
    }
    if (!form.files.isEmpty()) {
        QvCollection files;
        // A file without a stored name is listed under the last part of its URL path.
        for (const File &file : form.files)
            files.elements.append(row(file.key, file.filename.value_or(file.url.fileName())));
        text.append(QStringLiteral("\n"))
            .append(sectionHeading(QStringLiteral("Files")))
            .append(QStringLiteral("\n"))
            .append(attributedTable(files));
    }
    return text;
}

} // namespace ulvo
