#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace ulvo {

// Why a script or a conversion failed. `line` is the script line the exception was thrown on
// (1-based, 0 when the engine gave none); `terminated` is set when the execution limit stopped
// the script rather than the script failing by itself.
struct JsError
{
    JsError() = default;
    explicit JsError(QString message, int line = 0, QString sourceUrl = {})
        : message(std::move(message)), line(line), sourceUrl(std::move(sourceUrl))
    {}

    QString message;
    int line = 0;
    QString sourceUrl;
    bool terminated = false;
};

// A value or the error that prevented it. Checked by the caller; nothing here throws.
template <class T> class [[nodiscard]] JsResult
{
public:
    JsResult(T value) : m_value(std::move(value)) {}
    JsResult(JsError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    const JsError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    JsError m_error;
};

} // namespace ulvo
