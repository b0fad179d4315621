#include "nodes/data/UlvoJsonPath.h"

#include "base/JsonText.h"
#include "platform/js/JsContext.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <limits>

namespace ulvo {

namespace {

const QString libraryResource = QStringLiteral(":/jsonpath/jsonpath.js");
const QString adapterResource = QStringLiteral(":/jsonpath/jsonpath-adapter.js");

std::optional<QString> readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

} // namespace

bool UlvoJsonPath::isAvailable()
{
    return QFile::exists(libraryResource) && QFile::exists(adapterResource);
}

Result<std::optional<QString>, SelectionTooLarge>
UlvoJsonPath::evaluateJSONPath(const QString &query, const QString &json,
                               std::function<bool()> shouldStop, const GrowthBound &bound)
{
    const auto library = readResource(libraryResource);
    const auto adapter = readResource(adapterResource);
    if (!library || !adapter)
        return std::optional<QString>();

    JsContext context;
    if (shouldStop)
        context.group().setExecutionTimeLimit(std::chrono::milliseconds(50), std::move(shouldStop));
    context.group().limitMemory(JsContextGroup::userScriptMemoryLimit);
    if (!context.evaluate(*library, QStringLiteral("jsonpath.js")) ||
        !context.evaluate(*adapter, QStringLiteral("jsonpath-adapter.js")))
        return std::optional<QString>();

    // Text that is not JSON reaches the library as undefined, which selects nothing.
    auto parsed = context.parseJson(json);
    const JsValue value = parsed ? parsed.value() : context.makeUndefined();
    auto selected =
        context.global(QStringLiteral("jsonPath"))
            .call({value, context.makeString(query), context.makeString(QStringLiteral("VALUE"))});
    if (!selected || !selected->isArray())
        return std::optional<QString>();

    // The selection holds references into the parsed value, so a subtree selected once per
    // level it is nested in costs nothing until it is written out: measure it first.
    const qsizetype limit = bound.limit(json.size());
    const auto measured = context.global(QStringLiteral("jsonSelectionLength"))
                              .call({selected.value(), context.makeNumber(double(limit))});
    const double length =
        measured ? measured->toNumber() : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(length))
        return std::optional<QString>();
    if (length > double(limit))
        return SelectionTooLarge{qsizetype(length), json.size()};

    auto text = selected->toJson();
    if (!text)
        return std::optional<QString>();
    const auto array = parseJson(text.value().toUtf8());
    if (!array || !array->is_array())
        return std::optional<QString>();
    // Our writer escapes "/" as well and writes UTF-8, at most three bytes per UTF-16 unit, so
    // the compact text fits three times the measure; were the two ever to disagree, nothing is
    // shown rather than more.
    const auto pretty = boundedPrettyJson(*array, limit * 3);
    if (!pretty)
        return std::optional<QString>();
    return std::optional<QString>(QString::fromUtf8(*pretty));
}

} // namespace ulvo
