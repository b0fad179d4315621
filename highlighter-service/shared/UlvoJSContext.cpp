#include "highlighter-service/shared/UlvoJSContext.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace ulvo {

namespace {

const QString kLibraryUrl = QStringLiteral("qrc:/highlighter/prism.js");

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The scripts are immutable resources; reading and decoding them once per process spares every
// request a copy of the library's text. Contexts are still made afresh for each request.
const QString &libraryScript()
{
    static const QString text = readResource(QStringLiteral(":/highlighter/prism.js"));
    return text;
}

const QString &glueScript()
{
    static const QString text = readResource(QStringLiteral(":/highlighter/highlight-glue.js"));
    return text;
}

qint64 toInteger(JSContextRef ctx, JSValueRef value)
{
    double number = JSValueToNumber(ctx, value, nullptr);
    if (!std::isfinite(number))
        return 0;
    constexpr double limit = double(std::numeric_limits<qint64>::max() / 2);
    return qint64(std::clamp(std::trunc(number), -limit, limit));
}

JSValueRef tokenRange(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef *)
{
    auto *token = static_cast<LHighlightToken *>(JSObjectGetPrivate(object));
    if (!token)
        return JSValueMakeUndefined(ctx);
    JSObjectRef range = JSObjectMake(ctx, nullptr, nullptr);
    JSObjectSetProperty(ctx, range, JsString(QStringLiteral("location")).get(),
                        JSValueMakeNumber(ctx, double(token->range.location)),
                        kJSPropertyAttributeNone, nullptr);
    JSObjectSetProperty(ctx, range, JsString(QStringLiteral("length")).get(),
                        JSValueMakeNumber(ctx, double(token->range.length)),
                        kJSPropertyAttributeNone, nullptr);
    return range;
}

JSValueRef tokenType(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef *)
{
    auto *token = static_cast<LHighlightToken *>(JSObjectGetPrivate(object));
    if (!token)
        return JSValueMakeUndefined(ctx);
    return JSValueMakeString(ctx, JsString(token->type).get());
}

bool setTokenType(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value,
                  JSValueRef *exception)
{
    auto *token = static_cast<LHighlightToken *>(JSObjectGetPrivate(object));
    JSStringRef text = JSValueToStringCopy(ctx, value, exception);
    if (!token || !text)
        return true;
    token->type = JsString::adopt(text).toQString();
    return true;
}

void finalizeToken(JSObjectRef object)
{
    delete static_cast<LHighlightToken *>(JSObjectGetPrivate(object));
}

JSClassRef tokenClass()
{
    static const JSStaticValue values[] = {
        {"range", tokenRange, nullptr,
         kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete},
        {"type", tokenType, setTokenType, kJSPropertyAttributeDontDelete},
        {nullptr, nullptr, nullptr, 0},
    };
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "LHighlightToken";
        definition.staticValues = values;
        definition.finalize = finalizeToken;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// HighlightToken.tokenWithLocationLengthType(location, length, type): the one way scripts make
// tokens. Called once per token, so it stays on the raw API.
JSValueRef makeToken(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                     const JSValueRef arguments[], JSValueRef *exception)
{
    if (argumentCount < 3) {
        JSValueRef message = JSValueMakeString(
            ctx,
            JsString(QStringLiteral("tokenWithLocationLengthType needs three arguments")).get());
        *exception = JSObjectMakeError(ctx, 1, &message, nullptr);
        return nullptr;
    }
    JSStringRef type = JSValueToStringCopy(ctx, arguments[2], exception);
    if (!type)
        return nullptr;
    auto *token = new LHighlightToken(toInteger(ctx, arguments[0]), toInteger(ctx, arguments[1]),
                                      JsString::adopt(type).toQString());
    return JSObjectMake(ctx, tokenClass(), token);
}

} // namespace

UlvoJSContext::UlvoJSContext() : m_js(std::make_unique<JsContext>())
{
    JSContextRef ctx = m_js->get();
    JSObjectRef constructor = JSObjectMake(ctx, nullptr, nullptr);
    JsString name(QStringLiteral("tokenWithLocationLengthType"));
    JSObjectSetProperty(ctx, constructor, name.get(),
                        JSObjectMakeFunctionWithCallback(ctx, name.get(), makeToken),
                        kJSPropertyAttributeReadOnly, nullptr);
    m_js->setGlobal(QStringLiteral("HighlightToken"), m_js->wrap(constructor));

    const QString &library = libraryScript();
    if (library.isEmpty())
        return;
    m_ready =
        m_js->evaluate(library, kLibraryUrl).ok() && m_js->evaluate(glueScript(), kLibraryUrl).ok();
}

HighlightTokens UlvoJSContext::highlightTokens(const QString &text, const QString &language)
{
    JsValue function = m_js->global(QStringLiteral("highlight"));
    if (!function.isFunction())
        return {};
    auto result = function.call({m_js->makeString(text), m_js->makeString(language)});
    if (!result || !result.value().isArray())
        return {};
    const JsValue &array = result.value();
    JSContextRef ctx = m_js->get();
    JSObjectRef object = JSValueToObject(ctx, array.get(), nullptr);
    const unsigned count = array.arrayLength();
    HighlightTokens tokens;
    tokens.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        JSValueRef element = JSObjectGetPropertyAtIndex(ctx, object, i, nullptr);
        if (!element || !JSValueIsObjectOfClass(ctx, element, tokenClass()))
            return {};
        auto *token = static_cast<LHighlightToken *>(
            JSObjectGetPrivate(JSValueToObject(ctx, element, nullptr)));
        if (!token)
            return {};
        tokens.push_back(*token);
    }
    return tokens;
}

QStringList UlvoJSContext::languages()
{
    // The editors' language names, "html" (the range operation's fallback) and "text".
    return {QStringLiteral("javascript"), QStringLiteral("json"),       QStringLiteral("markup"),
            QStringLiteral("html"),       QStringLiteral("xml"),        QStringLiteral("regex"),
            QStringLiteral("http"),       QStringLiteral("graphql"),    QStringLiteral("markdown"),
            QStringLiteral("bash"),       QStringLiteral("c"),          QStringLiteral("cpp"),
            QStringLiteral("csharp"),     QStringLiteral("css"),        QStringLiteral("elixir"),
            QStringLiteral("go"),         QStringLiteral("groovy"),     QStringLiteral("java"),
            QStringLiteral("objectivec"), QStringLiteral("perl"),       QStringLiteral("php"),
            QStringLiteral("python"),     QStringLiteral("racket"),     QStringLiteral("ruby"),
            QStringLiteral("rust"),       QStringLiteral("scala"),      QStringLiteral("sql"),
            QStringLiteral("swift"),      QStringLiteral("typescript"), QStringLiteral("text")};
}

} // namespace ulvo
