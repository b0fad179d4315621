#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

namespace ulvo {

// Why encoding or decoding a stored record failed. `codingPath` names the member that failed,
// from the outermost record inwards ("elements", "[2]", "value"), so a message can point at it.
struct CodingError
{
    enum class Kind {
        keyNotFound,   // a required member is missing
        typeMismatch,  // a member holds another JSON type than the record needs
        dataCorrupted, // the member has the right type but its content is invalid
        invalidValue,  // a value cannot be encoded (a number that is not finite, a secure value
                       // without a secret to encrypt it)
    };

    Kind kind = Kind::dataCorrupted;
    QString debugDescription;
    QStringList codingPath;

    // The description with the failing member's path, for logs and alerts.
    QString message() const
    {
        if (codingPath.isEmpty())
            return debugDescription;
        return debugDescription + QStringLiteral(" (at ") + codingPath.join(QLatin1Char('.')) +
               QLatin1Char(')');
    }
};

// The value of a successful encoding or decoding, or the error that stopped it: the model's
// Result with dereferencing for terse record code. Records are read and written without
// exceptions, so a malformed document is reported where it is opened instead of unwinding
// through the event loop.
template <typename T> class [[nodiscard]] CodingResult : public Result<T, CodingError>
{
public:
    using Result<T, CodingError>::Result;

    const T &operator*() const & { return this->value(); }
    T &operator*() & { return this->value(); }
    const T *operator->() const { return &this->value(); }
};

template <> class [[nodiscard]] CodingResult<void> : public Result<void, CodingError>
{
public:
    using Result<void, CodingError>::Result;
};

} // namespace ulvo
