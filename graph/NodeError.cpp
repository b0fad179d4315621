/*
 * Turns an issue's kind and the details it carries into the text shown to the user. Another
 * exception is reduced to its text when it is wrapped, so the issue does not depend on that
 * exception's lifetime. Other kinds get their English sentence when the description is asked for,
 * and that sentence is then looked up in the translations.
 */
#include "graph/NodeError.h"

#include <QCoreApplication>

namespace ulvo {

NodeIssue NodeIssue::wrappedError(const std::exception &error)
{
    // The program's own errors supply a ready text; for other exceptions what() is read as UTF-8.
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return {Kind::WrappedError, own->localizedDescription()};
    return {Kind::WrappedError, QString::fromUtf8(error.what())};
}

QString NodeIssue::localizedDescription() const
{
    const QString quote = QStringLiteral("\"");
    QString text;
    // There is no default case: a kind added to the enum without a case here would yield an empty
    // text.
    switch (m_kind) {
    case Kind::ValueEmpty:
        text = QStringLiteral("Value for ") + m_text + QStringLiteral(" cannot be empty");
        break;
    case Kind::ValueTooShort:
        // For example, name "title" and length 3 give "Value for title needs to be at least of
        // length: 3".
        text = QStringLiteral("Value for ") + m_text +
               QStringLiteral(" needs to be at least of length: ") + QString::number(m_length);
        break;
    case Kind::ValueTooLong:
        text = QStringLiteral("Value given for '") + m_text +
               QStringLiteral("' was too long (max length: ") + QString::number(m_length) +
               QStringLiteral(")");
        break;
    case Kind::InvalidURL:
        text = QStringLiteral("The given URL '") + m_text + QStringLiteral("' is invalid");
        break;
    case Kind::MissingField:
        text = QStringLiteral("The value for '") + m_text + QStringLiteral("' is missing");
        break;
    case Kind::ExecutionError:
        text = QStringLiteral("Request failed with error: ") + m_text;
        break;
    case Kind::TemplateVariableNotFound:
        text = QStringLiteral("Could not find value for template variable ") + m_text;
        break;
    case Kind::WrappedError:
        // Already the wrapped error's own (translated) text.
        return m_text;
    case Kind::TemplateProcessIssue:
        text =
            QStringLiteral("Error while processing template in string: ") + quote + m_text + quote;
        break;
    case Kind::RequestError:
        text = QStringLiteral("Error encountered while executing this request: '") + m_text +
               QStringLiteral("'");
        break;
    case Kind::InvalidRegexError:
        // The misspelling is the text's translation key and stays as it is.
        text = QStringLiteral("Encountered an invalid regular expressopm: '") + m_text +
               QStringLiteral("'");
        break;
    case Kind::InvalidTemplateInURL:
        text = QStringLiteral("The URL contains invalid or missing variables.");
        break;
    case Kind::UnknownError:
        text = QStringLiteral("Unknown error encountered");
        break;
    }
    // The temporary from toUtf8() lives until the call has finished, so the pointer stays valid.
    // Without a matching entry, translate() gives back the source text.
    return QCoreApplication::translate("NodeIssue", text.toUtf8().constData());
}

} // namespace ulvo
