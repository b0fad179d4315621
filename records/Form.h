#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "records/File.h"

#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// How a form is sent; stored as its raw value. Inferred is a setting only: the Form node's run
// decides between Multipart and URLEncoded, so a posted form never carries it.
enum class FormType : int { Multipart = 0, URLEncoded = 1, TextPlain = 2, Inferred = 3 };

std::optional<FormType> formTypeFromRawValue(int raw);

// One form field (`FormNode::FormElement`).
struct FormElement
{
    QString key;
    QString value;

    bool operator==(const FormElement &) const = default;
};

// A web form on its way from the Form node to a request body (`FormNode::Form`): fields in
// order (duplicate and empty keys included), files, and how to send them. A plain value.
struct Form
{
    QList<FormElement> formValues;
    QList<File> files;
    FormType type = FormType::URLEncoded;

    // {"formValues": [{"key", "value"}], "files": [...], "type": raw}; every member required.
    OrderedJson toJson() const;
    static CodingResult<Form> fromJson(const OrderedJson &json, const QStringList &codingPath = {});

    bool operator==(const Form &) const = default;
};

// The Content-Disposition value of one multipart part: "form-data", the field name and, for a
// file part, its file name, quoted as browsers quote them (quotes and line breaks
// percent-encoded), so no name can end its header early.
QString formDataDisposition(const QString &name, const std::optional<QString> &fileName = {});

} // namespace ulvo
