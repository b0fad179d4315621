/*
 * Carries strings and values between Qt and JavaScriptCore while keeping the engine's reference
 * counts and garbage-collector protection balanced. A JsString owns one reference to an engine
 * string and a valid JsValue owns one protection of its value; in both, a null pointer means
 * nothing is held, and a move leaves that behind. Property reads go through object(), which is
 * null for non-objects, and turn an exception into an invalid value. toJson() and call() pass the
 * exception to jsErrorFrom() instead, which inspects the thrown value through JsValue again.
 */
#include "platform/js/JsValue.h"

#include <cmath>
#include <utility>

namespace ulvo {

// constData(), never utf16(): utf16() reallocates a string that holds static data (every
// QStringLiteral) to terminate it, even through a const reference, so two threads reading one
// shared literal would free each other's copy.
JsString::JsString(const QString &text)
    : m_string(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.constData()),
                                            size_t(text.size())))
{}

JsString::JsString(JsString &&other) noexcept : m_string(std::exchange(other.m_string, nullptr))
{}

JsString &JsString::operator=(JsString &&other) noexcept
{
    // On a self-move the string would be released first and then stored back as a dangling
    // pointer.
    if (this != &other) {
        if (m_string)
            JSStringRelease(m_string);
        m_string = std::exchange(other.m_string, nullptr);
    }
    return *this;
}

JsString::~JsString()
{
    if (m_string)
        JSStringRelease(m_string);
}

QString JsString::toQString(JSStringRef string)
{
    if (!string)
        return {};
    // The length is passed because the engine's buffer is not NUL-terminated and a script string
    // may contain NULs. The constructor copies, so the result does not depend on `string`
    // afterwards.
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(string)),
                   qsizetype(JSStringGetLength(string)));
}

QByteArray JsString::toUtf8() const
{
    if (!m_string)
        return {};
    return QStringView(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(m_string)),
                       qsizetype(JSStringGetLength(m_string)))
        .toUtf8();
}

// The engine counts protections, so each copy adds its own and the value can be collected only
// after the last one is undone.
JsValue::JsValue(JSContextRef context, JSValueRef value) : m_context(context), m_value(value)
{
    if (m_value)
        JSValueProtect(m_context, m_value);
}

JsValue::JsValue(const JsValue &other) : JsValue(other.m_context, other.m_value)
{}

JsValue::JsValue(JsValue &&other) noexcept
    : m_context(other.m_context), m_value(std::exchange(other.m_value, nullptr))
{}

// `other` is already a copy or a moved value, so swapping is enough. Its destructor then
// unprotects the old value in the context it was protected in, and self-assignment needs no
// special case.
JsValue &JsValue::operator=(JsValue other) noexcept
{
    std::swap(m_context, other.m_context);
    std::swap(m_value, other.m_value);
    return *this;
}

JsValue::~JsValue()
{
    if (m_value)
        JSValueUnprotect(m_context, m_value);
}

bool JsValue::isUndefined() const
{
    // The null test comes first so that an invalid value, whose context may be null too, never
    // reaches the engine.
    return !m_value || JSValueIsUndefined(m_context, m_value);
}

bool JsValue::isNull() const
{
    return m_value && JSValueIsNull(m_context, m_value);
}

bool JsValue::isBool() const
{
    return m_value && JSValueIsBoolean(m_context, m_value);
}

bool JsValue::isNumber() const
{
    return m_value && JSValueIsNumber(m_context, m_value);
}

bool JsValue::isString() const
{
    return m_value && JSValueIsString(m_context, m_value);
}

bool JsValue::isObject() const
{
    return m_value && JSValueIsObject(m_context, m_value);
}

bool JsValue::isArray() const
{
    return m_value && JSValueIsArray(m_context, m_value);
}

bool JsValue::isFunction() const
{
    JSObjectRef obj = object();
    return obj && JSObjectIsFunction(m_context, obj);
}

QString JsValue::toString() const
{
    return toJsString().toQString();
}

JsString JsValue::toJsString() const
{
    if (!m_value)
        return JsString::adopt(nullptr);
    JSValueRef exception = nullptr;
    // Converting an object can run script and throw. The engine then returns null, which adopt()
    // keeps and toQString() reads as empty. Otherwise the returned string already carries a
    // reference for the caller, so adopt() adds none.
    return JsString::adopt(JSValueToStringCopy(m_context, m_value, &exception));
}

double JsValue::toNumber() const
{
    if (!m_value)
        return std::nan("");
    JSValueRef exception = nullptr;
    double number = JSValueToNumber(m_context, m_value, &exception);
    return exception ? std::nan("") : number;
}

bool JsValue::toBool() const
{
    return m_value && JSValueToBoolean(m_context, m_value);
}

JsResult<QString> JsValue::toJson(unsigned indent) const
{
    if (!m_value)
        return JsError{QStringLiteral("No value to convert to JSON")};
    JSValueRef exception = nullptr;
    JSStringRef json = JSValueCreateJSONString(m_context, m_value, indent, &exception);
    // A null string accompanies both outcomes, so the exception is tested first: a cyclic object
    // throws, while undefined gives null without an exception.
    if (exception)
        return jsErrorFrom(m_context, exception);
    if (!json) // undefined and functions have no JSON form
        return JsError{QStringLiteral("The value has no JSON form")};
    return JsString::adopt(json).toQString();
}

JSObjectRef JsValue::object() const
{
    if (!isObject())
        return nullptr;
    // No exception slot is needed, since the value is known to be an object and converts to
    // itself.
    return JSValueToObject(m_context, m_value, nullptr);
}

JsValue JsValue::property(const QString &name) const
{
    JSObjectRef obj = object();
    if (!obj)
        return {};
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(m_context, obj, JsString(name).get(), &exception);
    if (exception)
        return {};
    // A missing property arrives here as a valid JsValue holding undefined, whereas a non-object
    // or a throwing getter gives an invalid one. isUndefined() is true for both; isValid() tells
    // them apart.
    return JsValue(m_context, value);
}

JsValue JsValue::at(unsigned index) const
{
    JSObjectRef obj = object();
    if (!obj)
        return {};
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetPropertyAtIndex(m_context, obj, index, &exception);
    if (exception)
        return {};
    return JsValue(m_context, value);
}

bool JsValue::setProperty(const QString &name, const JsValue &value) const
{
    JSObjectRef obj = object();
    if (!obj)
        return false;
    JSValueRef exception = nullptr;
    JSObjectSetProperty(m_context, obj, JsString(name).get(),
                        value.get() ? value.get() : JSValueMakeUndefined(m_context),
                        kJSPropertyAttributeNone, &exception);
    return !exception;
}

unsigned JsValue::arrayLength() const
{
    if (!isArray())
        return 0;
    double length = property(QStringLiteral("length")).toNumber();
    // A failed length read arrives as NaN, which must be ruled out before the cast because
    // converting it to unsigned is undefined behaviour.
    return std::isfinite(length) && length > 0 ? unsigned(length) : 0;
}

JsResult<JsValue> JsValue::call(const std::vector<JsValue> &arguments) const
{
    return call(arguments, JsValue());
}

JsResult<JsValue> JsValue::call(const std::vector<JsValue> &arguments,
                                const JsValue &thisObject) const
{
    JSObjectRef function = object();
    if (!function || !JSObjectIsFunction(m_context, function))
        return JsError{QStringLiteral("The value is not a function")};
    // These are bare handles in heap memory, which the collector does not scan; the JsValues in
    // `arguments` keep them alive during the call.
    std::vector<JSValueRef> args;
    args.reserve(arguments.size());
    for (const JsValue &argument : arguments)
        args.push_back(argument.get() ? argument.get() : JSValueMakeUndefined(m_context));
    JSValueRef exception = nullptr;
    // object() is null for an invalid or primitive `thisObject`, and the engine then uses the
    // global object as `this`.
    JSValueRef result = JSObjectCallAsFunction(m_context, function, thisObject.object(),
                                               args.size(), args.data(), &exception);
    // A null result without an exception also counts as failure, and jsErrorFrom() reports it as a
    // stopped script.
    if (exception || !result)
        return jsErrorFrom(m_context, exception);
    return JsValue(m_context, result);
}

JsError jsErrorFrom(JSContextRef context, JSValueRef exception)
{
    JsError error;
    if (!exception) {
        error.message = QStringLiteral("The script was stopped");
        return error;
    }
    JsValue thrown(context, exception);
    error.message = thrown.toString();
    if (thrown.isObject()) {
        double line = thrown.property(QStringLiteral("line")).toNumber();
        if (std::isfinite(line))
            error.line = int(line);
        JsValue url = thrown.property(QStringLiteral("sourceURL"));
        // Without this test a missing sourceURL would be stored as the text "undefined".
        if (url.isString())
            error.sourceUrl = url.toString();
    }
    return error;
}

} // namespace ulvo
