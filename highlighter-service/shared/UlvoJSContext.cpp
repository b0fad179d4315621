#include "highlighter-service/shared/UlvoJSContext.h"

#include "highlighter-service/shared/HighlightFrame.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ulvo {

namespace {

// The library as bundled at build time (bundle-prism.js) and our two scripts: immutable
// resources, read and decoded once per process. Contexts are still made afresh.
struct Scripts
{
    QString token;
    QString glue;
    QString core;
    QHash<QString, QString> components;
    QHash<QString, QStringList> languages;
    QStringList all;
    QString patterns; // JSON: "flags/source" to the equivalent source
    int patternCount = 0;
    QString needs; // JSON: "flags/source" to the units every match holds one of
};

QByteArray readResource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

Scripts loadScripts()
{
    Scripts scripts;
    scripts.token =
        QString::fromUtf8(readResource(QStringLiteral(":/highlighter/highlight-token.js")));
    scripts.glue =
        QString::fromUtf8(readResource(QStringLiteral(":/highlighter/highlight-glue.js")));
    const QJsonObject bundle =
        QJsonDocument::fromJson(readResource(QStringLiteral(":/highlighter/prism-bundle.json")))
            .object();
    scripts.core = bundle.value(QLatin1String("core")).toString();
    const QJsonObject components = bundle.value(QLatin1String("components")).toObject();
    for (auto it = components.begin(); it != components.end(); ++it)
        scripts.components.insert(it.key(), it.value().toString());
    const QJsonObject languages = bundle.value(QLatin1String("languages")).toObject();
    for (auto it = languages.begin(); it != languages.end(); ++it)
        scripts.languages.insert(it.key(), stringList(it.value()));
    scripts.all = stringList(bundle.value(QLatin1String("all")));
    const QJsonObject patterns = bundle.value(QLatin1String("patterns")).toObject();
    scripts.patterns = QString::fromUtf8(QJsonDocument(patterns).toJson(QJsonDocument::Compact));
    scripts.patternCount = int(patterns.size());
    scripts.needs = QString::fromUtf8(QJsonDocument(bundle.value(QLatin1String("needs")).toObject())
                                          .toJson(QJsonDocument::Compact));
    return scripts;
}

const Scripts &scripts()
{
    static const Scripts loaded = loadScripts();
    return loaded;
}

QString sourceUrl(const QString &name)
{
    return QStringLiteral("qrc:/highlighter/") + name;
}

} // namespace

UlvoJSContext::UlvoJSContext() : UlvoJSContext(Grammars{scripts().all})
{}

UlvoJSContext::UlvoJSContext(const QString &language)
    : UlvoJSContext(Grammars{scripts().languages.value(language)})
{}

UlvoJSContext::UlvoJSContext(const Grammars &grammars) : m_js(std::make_unique<JsContext>())
{
    const Scripts &s = scripts();
    if (s.core.isEmpty())
        return;
    auto collector = m_js->evaluate(s.token, sourceUrl(QStringLiteral("highlight-token.js")));
    if (!collector || !collector.value().isFunction())
        return;
    m_collect = collector.value();
    if (!m_js->evaluate(s.core, sourceUrl(QStringLiteral("prism/core.js"))))
        return;
    for (const QString &id : grammars.ids) {
        const auto source = s.components.constFind(id);
        if (source == s.components.constEnd() ||
            !m_js->evaluate(*source, sourceUrl(QStringLiteral("prism/%1.js").arg(id))))
            return;
    }
    auto glue = m_js->evaluate(s.glue, sourceUrl(QStringLiteral("highlight-glue.js")));
    if (!glue || !glue.value().isObject())
        return;
    auto table = m_js->parseJson(s.patterns);
    auto needs = m_js->parseJson(s.needs);
    if (!table || !needs)
        return;
    auto adopted =
        glue.value().property(QStringLiteral("adoptPatterns")).call({table.value(), needs.value()});
    if (!adopted)
        return;
    m_adoptedPatterns = int(adopted.value().toNumber());
    m_glueHighlight = glue.value().property(QStringLiteral("highlight"));
    m_highlightNumbers = glue.value().property(QStringLiteral("highlightNumbers"));
    m_ready = m_glueHighlight.isFunction() && m_highlightNumbers.isFunction();
}

UlvoJSContext::~UlvoJSContext()
{
    // Values go before the context they belong to.
    m_collect = JsValue();
    m_glueHighlight = JsValue();
    m_highlightNumbers = JsValue();
}

HighlightTokens UlvoJSContext::highlightTokens(const QString &text, const QString &language)
{
    auto tokens = highlight(text, language);
    return tokens ? std::move(tokens).value() : HighlightTokens();
}

std::chrono::milliseconds UlvoJSContext::timeLimitFor(qsizetype textUnits)
{
    return std::chrono::milliseconds(3000 + 8 * textUnits / 1000);
}

JsResult<HighlightTokens> UlvoJSContext::highlight(const QString &text, const QString &language)
{
    return highlight(text, language, timeLimitFor(text.size()));
}

JsResult<HighlightTokens> UlvoJSContext::highlight(const QString &text, const QString &language,
                                                   std::chrono::milliseconds limit)
{
    auto run = runHighlight(text, language, limit);
    if (!run)
        return run.error();
    HighlightTokens tokens = tokensOf(run.value(), text.size());
    collectAfterLongTexts(text.size());
    return tokens;
}

HighlightTokens UlvoJSContext::tokensOf(const Run &run, qint64 textLength)
{
    if (!run.result.isObject())
        return HighlightTokens();
    if (!run.numbers)
        return tokensFromScript(run.result, textLength);
    const NumbersView numbers = numbersView(run.result);
    HighlightTokens tokens;
    tokens.reserve(numbers.count);
    for (size_t i = 0; numbers.triples && i < numbers.count; ++i) {
        const qint32 *token = numbers.triples + 3 * i;
        if (token[2] < 0 || token[2] >= numbers.types.size())
            return HighlightTokens();
        if (const auto range = clippedRange({token[0], token[1]}, textLength))
            tokens.emplace_back(range->location, range->length, numbers.types[token[2]]);
    }
    return tokens;
}

JsResult<QByteArray> UlvoJSContext::highlightReplyFrame(quint64 id, const QString &text,
                                                        const QString &language,
                                                        std::chrono::milliseconds limit)
{
    auto run = runHighlight(text, language, limit);
    if (!run)
        return run.error();
    QString error;
    std::optional<QByteArray> frame;
    if (run.value().numbers && run.value().result.isObject()) {
        const NumbersView numbers = numbersView(run.value().result);
        frame = HighlightReplyFrame::encodeNumbers(id, numbers.types, numbers.triples,
                                                   numbers.triples ? numbers.count : 0, text.size(),
                                                   &error);
    } else {
        frame = HighlightReplyFrame{id, tokensOf(run.value(), text.size())}.encode();
        error = QStringLiteral("the reply is too large to send");
    }
    if (!frame)
        frame = HighlightErrorFrame{id, error}.encode();
    collectAfterLongTexts(text.size());
    return std::move(*frame);
}

void UlvoJSContext::collectAfterLongTexts(qsizetype textUnits)
{
    // The engine collects once the heap has grown by a share of what it held at its last
    // collection, and a long text's request holds hundreds of megabytes while it runs: the
    // shorter texts after an 8 MB HTML page then ran with no collection for up to hundreds of
    // requests, each writing its new objects to pages never used before (a page fault each, about
    // 10 µs on the machine measured: 354 a request for a 117 KB Python module, 3.5 of its 7.8 ms),
    // and the process kept growing past a gigabyte. One full collection once the texts are short
    // again (about 11 ms) sizes the heap by what they need; the glue has dropped the long text's
    // buffers by then.
    if (m_longestTextSinceCollection >= longTextUnits &&
        textUnits * 4 <= m_longestTextSinceCollection) {
        m_js->collectGarbage();
        m_longestTextSinceCollection = textUnits;
        return;
    }
    m_longestTextSinceCollection = std::max(m_longestTextSinceCollection, textUnits);
}

JsResult<UlvoJSContext::Run> UlvoJSContext::runHighlight(const QString &text,
                                                         const QString &language,
                                                         std::chrono::milliseconds limit)
{
    JsValue function = m_js->global(QStringLiteral("highlight"));
    if (!m_ready || !function.isFunction())
        return Run{};
    const bool ours = JSValueIsStrictEqual(m_js->get(), function.get(), m_glueHighlight.get());
    JsContextGroup &group = m_js->group();
    group.resetTerminated();
    group.limitCpuTime(limit);
    auto result = (ours ? m_highlightNumbers : function)
                      .call({m_js->makeString(text), m_js->makeString(language)});
    // One call reads the whole result, instead of several engine calls per token.
    if (result && !ours)
        result = m_collect.call({result.value()});
    group.clearExecutionTimeLimit();
    if (group.wasTerminated()) {
        JsError error(
            QStringLiteral("highlighting stopped at its time limit of %1 ms").arg(limit.count()));
        error.terminated = true;
        return error;
    }
    if (!result)
        return Run{};
    return Run{std::move(result).value(), ours};
}

// The values of an Int32Array that starts where its buffer starts: valid until the next engine
// call. Empty for anything else.
std::span<const qint32> UlvoJSContext::int32Values(const JsValue &value) const
{
    JSContextRef ctx = m_js->get();
    if (JSValueGetTypedArrayType(ctx, value.get(), nullptr) != kJSTypedArrayTypeInt32Array)
        return {};
    JSObjectRef array = JSValueToObject(ctx, value.get(), nullptr);
    const auto *data =
        static_cast<const qint32 *>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
    if (!data || JSObjectGetTypedArrayByteOffset(ctx, array, nullptr) != 0)
        return {};
    return {data, JSObjectGetTypedArrayLength(ctx, array, nullptr)};
}

// {numbers: Int32Array of (location, length, type index), count, types, typeIds}, from the
// glue; no triples when the result is not of that shape. A type's name is read from the engine
// only the first time its number comes: reading a name cost more than a microsecond, for each
// type of every request.
UlvoJSContext::NumbersView UlvoJSContext::numbersView(const JsValue &result)
{
    NumbersView view;
    const JsValue typeList = result.property(QStringLiteral("types"));
    const std::span<const qint32> ids = int32Values(result.property(QStringLiteral("typeIds")));
    for (unsigned i = 0, n = typeList.arrayLength(); i < n; ++i) {
        const qint32 id = i < ids.size() ? ids[i] : -1;
        if (id < 0 || id >= maxTypeNumber) {
            view.types << typeList.at(i).toString();
            continue;
        }
        if (size_t(id) >= m_typeNames.size())
            m_typeNames.resize(size_t(id) + 1);
        if (m_typeNames[size_t(id)].isNull())
            m_typeNames[size_t(id)] = typeList.at(i).toString();
        view.types << m_typeNames[size_t(id)];
    }
    const std::span<const qint32> numbers = int32Values(result.property(QStringLiteral("numbers")));
    const double count = result.property(QStringLiteral("count")).toNumber();
    if (!(count >= 0 && count * 3 <= double(numbers.size())))
        return view;
    view.triples = numbers.data();
    view.count = size_t(count);
    return view;
}

// {numbers: Float64Array of (location, length, type index), types}, from the token class's
// reader of a script's own result.
HighlightTokens UlvoJSContext::tokensFromScript(const JsValue &result, qint64 textLength) const
{
    JSContextRef ctx = m_js->get();
    const JsValue numbers = result.property(QStringLiteral("numbers"));
    const JsValue typeList = result.property(QStringLiteral("types"));
    QStringList types;
    for (unsigned i = 0, n = typeList.arrayLength(); i < n; ++i)
        types << typeList.at(i).toString();
    if (JSValueGetTypedArrayType(ctx, numbers.get(), nullptr) != kJSTypedArrayTypeFloat64Array)
        return {};
    JSObjectRef array = JSValueToObject(ctx, numbers.get(), nullptr);
    const size_t values = JSObjectGetTypedArrayLength(ctx, array, nullptr);
    if (JSObjectGetTypedArrayByteOffset(ctx, array, nullptr) != 0)
        return {};
    const auto *data =
        static_cast<const double *>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
    HighlightTokens tokens;
    tokens.reserve(values / 3);
    for (size_t i = 0; data && i + 2 < values; i += 3) {
        const qsizetype type = qsizetype(data[i + 2]);
        if (type < 0 || type >= types.size())
            return {};
        if (const auto range = clippedRange({qint64(data[i]), qint64(data[i + 1])}, textLength))
            tokens.emplace_back(range->location, range->length, types[type]);
    }
    return tokens;
}

int UlvoJSContext::patternRewrites()
{
    return scripts().patternCount;
}

bool UlvoJSContext::hasGrammar(const QString &language)
{
    return scripts().languages.contains(language);
}

} // namespace ulvo
