#pragma once

#include "platform/js/JsResult.h"

#include <JavaScriptCore/JavaScript.h>

#include <QString>

#include <vector>

namespace ulvo {

// RAII over JSStringRef. JavaScript strings are UTF-16 like QString, so conversions copy code
// units as they are: lone surrogates survive both ways.
class JsString
{
public:
    explicit JsString(const QString &text);
    static JsString adopt(JSStringRef string) { return JsString(string); }
    JsString(JsString &&other) noexcept;
    JsString &operator=(JsString &&other) noexcept;
    JsString(const JsString &) = delete;
    JsString &operator=(const JsString &) = delete;
    ~JsString();

    JSStringRef get() const { return m_string; }
    QString toQString() const { return toQString(m_string); }
    // The text as UTF-8, without a QString between: for texts large enough that each copy counts.
    QByteArray toUtf8() const;
    static QString toQString(JSStringRef string);

private:
    explicit JsString(JSStringRef string) : m_string(string) {}
    JSStringRef m_string = nullptr;
};

// A JavaScript value kept alive against the garbage collector (protected while any copy exists).
// A value must not outlive the JsContext it came from. A default-constructed value is invalid and
// reads as undefined.
class JsValue
{
public:
    JsValue() = default;
    JsValue(JSContextRef context, JSValueRef value);
    JsValue(const JsValue &other);
    JsValue(JsValue &&other) noexcept;
    JsValue &operator=(JsValue other) noexcept;
    ~JsValue();

    JSValueRef get() const { return m_value; }
    JSContextRef context() const { return m_context; }

    bool isValid() const { return m_value != nullptr; }
    bool isUndefined() const;
    bool isNull() const;
    bool isBool() const;
    bool isNumber() const;
    bool isString() const;
    bool isObject() const;
    bool isArray() const;
    bool isFunction() const;

    // JavaScript's own conversions; a conversion that throws gives the empty text, NaN or false.
    QString toString() const;
    // toString's text as the engine holds it, which outlives the context: a long text can be taken
    // out after the context, and all it holds, has gone. Null when the conversion throws.
    JsString toJsString() const;
    double toNumber() const;
    bool toBool() const;
    JsResult<QString> toJson(unsigned indent = 0) const;

    // Property access on objects; anything else (or a throwing getter) reads as undefined.
    JsValue property(const QString &name) const;
    JsValue at(unsigned index) const;
    bool setProperty(const QString &name, const JsValue &value) const;
    // The "length" of an array (0 for anything that is not an array).
    unsigned arrayLength() const;

    JsResult<JsValue> call(const std::vector<JsValue> &arguments) const;
    JsResult<JsValue> call(const std::vector<JsValue> &arguments, const JsValue &thisObject) const;

private:
    JSObjectRef object() const;

    JSContextRef m_context = nullptr;
    JSValueRef m_value = nullptr;
};

// Turns a thrown value into an error with its message, line and source URL.
JsError jsErrorFrom(JSContextRef context, JSValueRef exception);

} // namespace ulvo
