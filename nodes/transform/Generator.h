#pragma once

#include "records/Document.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace ulvo {

// The generator kinds of the Generator node, stored as their raw value.
enum class GeneratorType { Date = 0, Nonce = 1, Number = 2, PKCE = 3, UUID = 4 };

std::optional<GeneratorType> generatorTypeFromRawValue(qint64 raw);
// The menu text: "Date/time", "Nonce", "Random Number", "PKCE verifier and
// challenge", "UUID".
QString generatorTypeTitle(GeneratorType type);

// Why a generator produced nothing (a broken random source, a stored setting
// out of range). The Generator node reports the message as an issue of its run.
class GeneratorError : public std::runtime_error
{
public:
    explicit GeneratorError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A plain UTF-8 text document with `body`: what every generator produces.
inline Document generatedDocument(const QString &body, DocumentLang language = DocumentLang::Text)
{
    return Document(language, body, StringEncoding::utf8);
}

} // namespace ulvo
