#include "nodes/data/UlvoJsonPath.h"

#include "base/JsonText.h"
#include "helpers/HelperBudget.h"
#include "nodes/data/JsonParsePlan.h"
#include "nodes/data/JsonValueBuilder.h"
#include "platform/js/JsContext.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace ulvo {

namespace {

using Kind = JsonPathFailure::Kind;

const QString libraryResource = QStringLiteral(":/jsonpath/jsonpath.js");
const QString adapterResource = QStringLiteral(":/jsonpath/jsonpath-adapter.js");

std::optional<QString> readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

JsonPathFailure failure(Kind kind, QString detail = {})
{
    JsonPathFailure failed;
    failed.kind = kind;
    failed.detail = std::move(detail);
    return failed;
}

JsonPathFailure outOfMemory(std::size_t limit)
{
    JsonPathFailure failed = failure(Kind::OutOfMemory);
    failed.memoryLimit = limit;
    return failed;
}

// A call into the context that failed: Stop or the memory limit when the engine ended it,
// otherwise what our script threw.
JsonPathFailure callFailure(const JsContext &context, const JsError &error, std::size_t limit)
{
    if (context.group().ranOutOfMemory())
        return outOfMemory(limit);
    if (context.group().wasTerminated())
        return failure(Kind::Stopped);
    return failure(Kind::ScriptFailed, error.message);
}

// A failure the adapter returned in place of a value ({failure, message}): `tooDeep` when the
// engine's stack ran out, `thrown` with the message for anything else that was thrown.
JsonPathFailure adapterFailure(const JsValue &value, Kind thrown, Kind tooDeep)
{
    const QString kind = value.property(QStringLiteral("failure")).toString();
    if (kind == QLatin1String("depth"))
        return failure(tooDeep);
    if (kind == QLatin1String("memory"))
        return outOfMemory(0);
    return failure(thrown, value.property(QStringLiteral("message")).toString());
}

// The compact JSON text of what `query` selects, in consecutive parts, from the script context
// alone: the context and everything it holds are gone when this returns, before the caller writes
// the text out again.
Result<std::vector<JsString>, JsonPathFailure>
selectionText(const QString &query, const QString &json, const std::function<bool()> &shouldStop,
              const JsonPathLimits &limits)
{
    const auto library = readResource(libraryResource);
    const auto adapter = readResource(adapterResource);
    if (!library || !adapter)
        return failure(Kind::LibraryMissing);

    // The text is read before the engine sees any of it: what its parse would take is known,
    // and refused past the limit, before the engine spends it.
    const std::size_t memoryLimit = limits.memoryFor(json.size());
    const JsonParsePlan plan = JsonParsePlan::read(json, memoryLimit, shouldStop);
    switch (plan.outcome) {
    case JsonParsePlan::Outcome::Read:
        break;
    case JsonParsePlan::Outcome::Invalid:
        return failure(Kind::InvalidJson, plan.error);
    case JsonParsePlan::Outcome::OverLimit:
        return outOfMemory(memoryLimit);
    case JsonParsePlan::Outcome::Stopped:
        return failure(Kind::Stopped);
    }
    if (query.contains(QLatin1String("..")) && plan.depth > kMaximumJsonDepth)
        return failure(Kind::NestedTooDeeply);
    // What the parse takes is held in the budget the helpers share, so that two windows
    // querying large documents at once, or one beside a large XPath, wait their turn rather than
    // take more together.
    const auto turn = HelperBudget::shared().reserve(qint64(plan.memory), shouldStop);
    if (!turn)
        return failure(Kind::Stopped);

    JsContext context;
    if (shouldStop)
        context.group().setExecutionTimeLimit(std::chrono::milliseconds(50), shouldStop);
    // The memory counted is the process's growth from here on: the parse, then the query.
    context.group().limitMemory(memoryLimit);
    for (const auto &[source, url] :
         {std::pair(&*library, QStringLiteral("jsonpath.js")),
          std::pair(&*adapter, QStringLiteral("jsonpath-adapter.js"))}) {
        const auto evaluated = context.evaluate(*source, url);
        if (!evaluated && evaluated.error().terminated)
            return callFailure(context, evaluated.error(), memoryLimit);
        if (!evaluated)
            return failure(Kind::LibraryMissing);
    }

    bool stopped = false;
    bool overLimit = false;
    const auto parsed = JsonValueBuilder::build(context, json, plan, [&] {
        stopped = shouldStop && shouldStop();
        // The engine parses natively, where it never asks about the limit: it is asked here
        // after each piece.
        overLimit = !stopped && context.group().overMemoryLimit();
        return !stopped && !overLimit;
    });
    if (stopped)
        return failure(Kind::Stopped);
    if (overLimit || context.group().overMemoryLimit())
        return outOfMemory(memoryLimit);
    if (!parsed && parsed.error().kind == JsonBuildFailure::Kind::Refused)
        return failure(Kind::InvalidJson, QStringLiteral("the script engine refused a part of it"));
    // A call of the adapter's that the context's limits stopped (Stop, memory), or that failed.
    if (!parsed)
        return callFailure(context, parsed.error().error, memoryLimit);

    const auto selected = context.global(QStringLiteral("jsonPath"))
                              .call({parsed.value(), context.makeString(query),
                                     context.makeString(QStringLiteral("VALUE")),
                                     context.makeNumber(kMaximumJsonDepth)});
    if (!selected)
        return callFailure(context, selected.error(), memoryLimit);
    if (!selected->isArray())
        return adapterFailure(selected.value(), Kind::QueryRefused, Kind::NestedTooDeeply);

    // The selection holds references into the parsed value, so a subtree selected once per
    // level it is nested in costs nothing until it is written out: measure it first.
    const qsizetype limit = limits.selection.limit(json.size());
    const auto measured = context.global(QStringLiteral("jsonSelectionLength"))
                              .call({selected.value(), context.makeNumber(double(limit))});
    if (!measured)
        return callFailure(context, measured.error(), memoryLimit);
    const double length = measured->toNumber();
    if (length > double(limit))
        return JsonPathFailure{Kind::SelectionTooLarge, {qsizetype(length), json.size()}};

    const auto text = context.global(QStringLiteral("jsonSelectionText"))
                          .call({selected.value(), context.makeNumber(length)});
    // JSON.stringify writes each part natively, where Stop is not heard until it returns.
    if (shouldStop && shouldStop())
        return failure(Kind::Stopped);
    if (!text)
        return callFailure(context, text.error(), memoryLimit);
    // The text as the engine holds it, copied out once the context has gone with the parsed
    // document, which takes as much again.
    std::vector<JsString> parts;
    if (text->isString()) {
        parts.push_back(text->toJsString());
    } else if (text->isArray()) {
        for (unsigned part = 0, count = text->arrayLength(); part < count; ++part)
            parts.push_back(text->at(part).toJsString());
    } else {
        return adapterFailure(text.value(), Kind::ScriptFailed, Kind::SelectionTooDeep);
    }
    return parts;
}

} // namespace

QString JsonPathFailure::reason() const
{
    switch (kind) {
    case Kind::SelectionTooLarge:
        return selection.reason();
    case Kind::Stopped:
        return QStringLiteral("it was stopped");
    case Kind::LibraryMissing:
        return QStringLiteral("the JSONPath library is missing");
    case Kind::InvalidJson:
        if (detail.isEmpty())
            return QStringLiteral("the input is not valid JSON");
        return QStringLiteral("the input is not valid JSON (%1)").arg(detail);
    case Kind::QueryRefused:
        return QStringLiteral("the JSONPath library refused the query (%1)").arg(detail);
    case Kind::NestedTooDeeply:
        return QStringLiteral("the input is %1 for a query with \"..\"")
            .arg(nestedTooDeeplyReason());
    case Kind::OutOfMemory:
        if (memoryLimit == 0)
            return QStringLiteral("the script engine ran out of memory");
        return QStringLiteral("the query needed more than %1 MB of memory, the limit for an input "
                              "of this size")
            .arg(qulonglong(memoryLimit >> 20));
    case Kind::SelectionTooDeep:
        return QStringLiteral("the selection is %1 to be shown").arg(nestedTooDeeplyReason());
    case Kind::ScriptFailed:
        return QStringLiteral("the JSONPath script failed (%1)").arg(detail);
    case Kind::SelectionUnwritable:
        return QStringLiteral("the selection holds text that is not valid Unicode (a lone "
                              "surrogate) and cannot be shown");
    }
    return {};
}

std::size_t JsonPathLimits::memoryFor(qsizetype jsonLength) const
{
    const std::size_t grown = memoryPerUnit * std::size_t(std::max<qsizetype>(jsonLength, 0));
    return std::min(std::max(memoryFloor, grown), memoryCeiling);
}

Result<QString, JsonPathFailure> UlvoJsonPath::evaluateJSONPath(const QString &query,
                                                                const QString &json,
                                                                std::function<bool()> shouldStop,
                                                                const JsonPathLimits &limits)
{
    // The selection may be as large as the document: each copy of its text goes as soon as the
    // next one is made, and the script context before the first.
    // Stop is heard between the steps, and within reading and writing the selection again, which
    // take seconds for hundreds of megabytes.
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };
    QByteArray compact;
    {
        auto text = selectionText(query, json, shouldStop, limits);
        if (!text)
            return text.error();
        for (JsString &part : text.value()) {
            if (stopped())
                return failure(Kind::Stopped);
            // Each part goes as soon as it is written out.
            const JsString written = std::move(part);
            compact += written.toUtf8();
        }
    }
    // Our writer escapes "/" as well and writes UTF-8, at most three bytes per UTF-16 unit, so the
    // compact text fits three times the measure; were the two ever to disagree, the selection is
    // refused rather than shown larger.
    const qsizetype limit = limits.selection.limit(json.size());
    const auto pretty = boundedPrettyJsonText(std::exchange(compact, {}), limit * 3, shouldStop);
    if (!pretty) {
        switch (pretty.error()) {
        case JsonParseError::stopped:
            return failure(Kind::Stopped);
        case JsonParseError::nestedTooDeeply:
            return failure(Kind::SelectionTooDeep);
        case JsonParseError::invalid:
            return failure(Kind::SelectionUnwritable);
        }
    }
    if (stopped())
        return failure(Kind::Stopped);
    if (!pretty.value())
        return JsonPathFailure{Kind::SelectionTooLarge, {limit + 1, json.size()}};
    // Hundreds of megabytes take a second to convert: in pieces, with Stop heard between them.
    const QByteArray &text = *pretty.value();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result(decoder.requiredSpace(text.size()), Qt::Uninitialized);
    QChar *end = result.data();
    constexpr qsizetype piece = qsizetype(16) << 20;
    for (qsizetype at = 0; at < text.size(); at += piece) {
        if (stopped())
            return failure(Kind::Stopped);
        end = decoder.appendToBuffer(
            end, QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
    }
    result.truncate(end - result.constData());
    return result;
}

} // namespace ulvo
