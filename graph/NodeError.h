#pragma once

#include "base/Error.h"

#include <QString>

#include <memory>

namespace ulvo {

class Node;

// An error that names the node it concerns and carries its own level: the runner reports
// `message` at `level`, and a Stop level ends the run after it has been reported.
class NodeError : public Error
{
public:
    NodeError(std::shared_ptr<Node> node, QString message, ErrorLevel level)
        : node(std::move(node)), message(std::move(message)), level(level)
    {}

    QString localizedDescription() const override { return message; }

    std::shared_ptr<Node> node;
    QString message;
    ErrorLevel level;
};

// A problem a node found in its configuration or input, with a fixed text per case. Thrown by a
// run (the runner reports it as an error it does not classify) or collected in a result's
// `errors` when the run went on.
class NodeIssue : public Error
{
public:
    enum class Kind {
        ValueEmpty,
        ValueTooShort,
        ValueTooLong,
        InvalidURL,
        MissingField,
        ExecutionError,
        TemplateVariableNotFound,
        WrappedError,
        TemplateProcessIssue,
        RequestError,
        InvalidRegexError,
        InvalidTemplateInURL,
        UnknownError,
    };

    static NodeIssue valueEmpty(const QString &name) { return {Kind::ValueEmpty, name}; }
    static NodeIssue valueTooShort(const QString &name, int length)
    {
        return {Kind::ValueTooShort, name, length};
    }
    static NodeIssue valueTooLong(const QString &name, int length)
    {
        return {Kind::ValueTooLong, name, length};
    }
    static NodeIssue invalidURL(const QString &text) { return {Kind::InvalidURL, text}; }
    static NodeIssue missingField(const QString &name) { return {Kind::MissingField, name}; }
    static NodeIssue executionError(const QString &text) { return {Kind::ExecutionError, text}; }
    static NodeIssue templateVariableNotFound(const QString &path)
    {
        return {Kind::TemplateVariableNotFound, path};
    }
    // Wraps another error; its own text is what the user sees.
    static NodeIssue wrappedError(const std::exception &error);
    static NodeIssue templateProcessIssue(const QString &text)
    {
        return {Kind::TemplateProcessIssue, text};
    }
    // A failed transfer, given by the description of the transfer error.
    static NodeIssue requestError(const QString &transferErrorDescription)
    {
        return {Kind::RequestError, transferErrorDescription};
    }
    static NodeIssue invalidRegexError(const QString &pattern)
    {
        return {Kind::InvalidRegexError, pattern};
    }
    static NodeIssue invalidTemplateInURL() { return {Kind::InvalidTemplateInURL, {}}; }
    static NodeIssue unknownError() { return {Kind::UnknownError, {}}; }

    Kind kind() const { return m_kind; }
    // The name, text, path, pattern or wrapped description the case carries.
    const QString &text() const { return m_text; }
    int length() const { return m_length; }

    // The fixed text of the case, through the application's translations (the English text is
    // its own key, so an untranslated text shows unchanged).
    QString localizedDescription() const override;

    bool operator==(const NodeIssue &other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text && m_length == other.m_length;
    }

private:
    NodeIssue(Kind kind, QString text, int length = 0)
        : m_kind(kind), m_text(std::move(text)), m_length(length)
    {}

    Kind m_kind;
    QString m_text;
    int m_length;
};

} // namespace ulvo
