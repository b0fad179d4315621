#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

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

// The value of a successful encoding or decoding, or the error that stopped it. Records of the
// model are read and written without exceptions, so a malformed document is reported where it
// is opened instead of unwinding through the event loop.
template <typename T> class [[nodiscard]] CodingResult
{
public:
    CodingResult(T value) : m_value(std::move(value)) {}
    CodingResult(CodingError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    const T &operator*() const & { return *m_value; }

    const CodingError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    CodingError m_error;
};

template <> class [[nodiscard]] CodingResult<void>
{
public:
    CodingResult() = default;
    CodingResult(CodingError error) : m_ok(false), m_error(std::move(error)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const CodingError &error() const { return m_error; }

private:
    bool m_ok = true;
    CodingError m_error;
};

} // namespace ulvo
