/*
 * Converts forms to and from JSON and builds the Content-Disposition value of a multipart part.
 * Reading is strict: the first missing or mistyped member ends it with an error that carries the
 * path to that member, and no partly filled form is returned. Files are handed to File's own
 * toJson and fromJson.
 */
#include "records/Form.h"

namespace ulvo {

std::optional<FormType> formTypeFromRawValue(int raw)
{
    // The check relies on the enum running from 0 without gaps and on Inferred being its last
    // value. A type added after it needs a new bound here and in Form::fromJson.
    if (raw >= 0 && raw <= static_cast<int>(FormType::Inferred))
        return static_cast<FormType>(raw);
    return std::nullopt;
}

namespace {

QString quotedPartName(QString name)
{
    // Only these three characters change, so a"b becomes "a%22b" with its outer quotes, and a
    // percent sign already in the name is kept as it is.
    name.replace(QLatin1Char('"'), QStringLiteral("%22"))
        .replace(QLatin1Char('\r'), QStringLiteral("%0D"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

QString formDataDisposition(const QString &name, const std::optional<QString> &fileName)
{
    QString value = QStringLiteral("form-data; name=") + quotedPartName(name);
    // An absent file name leaves the parameter out, while an empty one still writes filename="".
    if (fileName)
        value += QStringLiteral("; filename=") + quotedPartName(*fileName);
    return value;
}

OrderedJson Form::toJson() const
{
    // Starting from an explicit array makes a form without fields write [], which fromJson accepts
    // as an array.
    OrderedJson values = OrderedJson::array();
    for (const FormElement &element : formValues)
        values.push_back(
            {{"key", toStdString(element.key)}, {"value", toStdString(element.value)}});
    OrderedJson filesJson = OrderedJson::array();
    for (const File &file : files)
        filesJson.push_back(file.toJson());
    OrderedJson json = OrderedJson::object();
    json["formValues"] = std::move(values);
    json["files"] = std::move(filesJson);
    json["type"] = static_cast<int>(type);
    return json;
}

namespace {

// Returns a pointer into json rather than a copy, so json must outlive the result. An error from
// require is passed on unchanged.
CodingResult<const OrderedJson *> arrayMember(const OrderedJson &json, const char *name,
                                              const QStringList &path)
{
    auto member = JsonMember::require(json, name, path);
    if (member && !(*member)->is_array())
        return JsonMember::typeMismatch(QStringLiteral("an array"),
                                        path + QStringList{QString::fromLatin1(name)});
    return member;
}

} // namespace

CodingResult<Form> Form::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("a form object"), codingPath);
    Form form;

    const auto values = arrayMember(json, "formValues", codingPath);
    if (!values)
        return values.error();
    for (std::size_t i = 0; i < (*values)->size(); ++i) {
        // The index goes into the path so that an error names its element: a bad key in the third
        // field is reported under formValues, [2].
        const QStringList path =
            codingPath + QStringList{QStringLiteral("formValues"), QStringLiteral("[%1]").arg(i)};
        const OrderedJson &element = (**values)[i];
        if (!element.is_object())
            return JsonMember::typeMismatch(QStringLiteral("a form field object"), path);
        const auto key = JsonMember::string(element, "key", path);
        if (!key)
            return key.error();
        const auto value = JsonMember::string(element, "value", path);
        if (!value)
            return value.error();
        form.formValues.append(FormElement{*key, *value});
    }

    const auto files = arrayMember(json, "files", codingPath);
    if (!files)
        return files.error();
    for (std::size_t i = 0; i < (*files)->size(); ++i) {
        auto file =
            File::fromJson((**files)[i], codingPath + QStringList{QStringLiteral("files"),
                                                                  QStringLiteral("[%1]").arg(i)});
        if (!file)
            return file.error();
        form.files.append(*file);
    }

    const auto type = JsonMember::integer(json, "type", codingPath);
    if (!type)
        return type.error();
    // The range is checked before the cast to int, because a value such as 4294967296 would
    // otherwise be cut down to 0 and read as Multipart.
    const auto formType =
        *type >= 0 && *type <= 3 ? formTypeFromRawValue(int(*type)) : std::nullopt;
    if (!formType)
        return CodingError{CodingError::Kind::dataCorrupted,
                           QStringLiteral("Unknown form type %1.").arg(*type),
                           codingPath + QStringList{QStringLiteral("type")}};
    form.type = *formType;
    return form;
}

} // namespace ulvo
