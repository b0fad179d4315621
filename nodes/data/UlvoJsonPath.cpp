#include "nodes/data/UlvoJsonPath.h"

#include "base/JsonText.h"
#include "platform/js/JsContext.h"

#include <QFile>

#include <chrono>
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

std::optional<QString> UlvoJsonPath::evaluateJSONPath(const QString &query, const QString &json,
                                                      std::function<bool()> shouldStop)
{
    const auto library = readResource(libraryResource);
    const auto adapter = readResource(adapterResource);
    if (!library || !adapter)
        return std::nullopt;

    JsContext context;
    if (shouldStop)
        context.group().setExecutionTimeLimit(std::chrono::milliseconds(50), std::move(shouldStop));
    context.group().limitMemory(JsContextGroup::userScriptMemoryLimit);
    if (!context.evaluate(*library, QStringLiteral("jsonpath.js")) ||
        !context.evaluate(*adapter, QStringLiteral("jsonpath-adapter.js")))
        return std::nullopt;

    // Text that is not JSON reaches the library as undefined, which selects nothing.
    auto parsed = context.parseJson(json);
    const JsValue value = parsed ? parsed.value() : context.makeUndefined();
    auto selected =
        context.global(QStringLiteral("jsonPath"))
            .call({value, context.makeString(query), context.makeString(QStringLiteral("VALUE"))});
    if (!selected || !selected->isArray())
        return std::nullopt;
    auto text = selected->toJson();
    if (!text)
        return std::nullopt;
    const auto array = parseJson(text.value().toUtf8());
    if (!array || !array->is_array())
        return std::nullopt;
    return QString::fromUtf8(
        boundedPrettyJson(*array, std::numeric_limits<qsizetype>::max()).value());
}

} // namespace ulvo
