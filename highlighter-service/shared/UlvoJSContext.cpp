#include "highlighter-service/shared/UlvoJSContext.h"

#include <QFile>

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

const QString &tokenScript()
{
    static const QString text = readResource(QStringLiteral(":/highlighter/highlight-token.js"));
    return text;
}

const QString &glueScript()
{
    static const QString text = readResource(QStringLiteral(":/highlighter/highlight-glue.js"));
    return text;
}

} // namespace

UlvoJSContext::UlvoJSContext() : m_js(std::make_unique<JsContext>())
{
    const QString &library = libraryScript();
    if (library.isEmpty())
        return;
    auto collector = m_js->evaluate(tokenScript(), kLibraryUrl);
    if (!collector || !collector.value().isFunction())
        return;
    m_collect = collector.value();
    m_ready =
        m_js->evaluate(library, kLibraryUrl).ok() && m_js->evaluate(glueScript(), kLibraryUrl).ok();
}

UlvoJSContext::~UlvoJSContext()
{
    // Values go before the context they belong to.
    m_collect = JsValue();
}

HighlightTokens UlvoJSContext::highlightTokens(const QString &text, const QString &language)
{
    JsValue function = m_js->global(QStringLiteral("highlight"));
    if (!m_collect.isValid() || !function.isFunction())
        return {};
    auto result = function.call({m_js->makeString(text), m_js->makeString(language)});
    if (!result)
        return {};
    // One call reads the whole result, instead of several engine calls per token.
    auto collected = m_collect.call({result.value()});
    if (!collected || !collected.value().isObject())
        return {};
    const JsValue numbers = collected.value().property(QStringLiteral("numbers"));
    const JsValue typeList = collected.value().property(QStringLiteral("types"));
    JSContextRef ctx = m_js->get();
    JSObjectRef array = JSValueToObject(ctx, numbers.get(), nullptr);
    if (!array ||
        JSValueGetTypedArrayType(ctx, numbers.get(), nullptr) != kJSTypedArrayTypeFloat64Array)
        return {};
    const size_t values = JSObjectGetTypedArrayLength(ctx, array, nullptr);
    const auto *data =
        static_cast<const double *>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
    QStringList types;
    for (unsigned i = 0, n = typeList.arrayLength(); i < n; ++i)
        types << typeList.at(i).toString();
    HighlightTokens tokens;
    tokens.reserve(values / 3);
    for (size_t i = 0; data && i + 2 < values; i += 3) {
        const qsizetype type = qsizetype(data[i + 2]);
        if (type < 0 || type >= types.size())
            return {};
        tokens.emplace_back(qint64(data[i]), qint64(data[i + 1]), types[type]);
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
