/*
 * Runs a completer script in a JavaScript context of its own and turns its JSON replies into
 * completion results. create() loads the script, makes the completer object and gives it the
 * schema, in that order, and returns a source only when all of it succeeded. Queries then convert
 * the caret offset to line and column, call the completer with a callback and read what that
 * callback stored. Loading, reading the schema, querying and printing each run under a CPU-time
 * limit. Once a source exists, a failed query shows up as an empty list, not as an error.
 */
#include "editor/GraphQLAutoCompleteDataSource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ulvo {

namespace {

const QString scriptUrl = QStringLiteral("qrc:/editor/gql-lsp.js");

// A null string means the key is missing or holds no text, while an empty text stays empty.
// resultsFromReply needs the difference to fall back from "type" to "detail".
QString optionalText(const QJsonObject &item, const char *key)
{
    const QJsonValue value = item.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Runs `call` with the context's CPU-time limit set, and reports a stop by the limit.
template <typename Call>
JsResult<JsValue> limited(JsContext &context, std::chrono::milliseconds budget, Call call)
{
    // Clears the mark of an earlier stop, so that wasTerminated() below speaks of this call alone.
    context.group().resetTerminated();
    context.group().limitCpuTime(budget);
    JsResult<JsValue> result = call();
    // The limit is lifted before the result is looked at, on success and failure alike, so it does
    // not carry over to later work in the context.
    context.group().clearExecutionTimeLimit();
    if (!result.ok() && context.group().wasTerminated()) {
        JsError error = result.error();
        context.group().explainStop(error);
        // A stop for lack of memory keeps its own message; any other stop is reported as running
        // out of time.
        if (!context.group().ranOutOfMemory())
            error.message = QStringLiteral("The GraphQL completer took too long");
        return error;
    }
    return result;
}

} // namespace

GraphQLAutoCompleteDataSource::GraphQLAutoCompleteDataSource(QString schema, bool isSDL)
    : m_schema(std::move(schema)), m_isSDL(isSDL), m_jsContext(std::make_unique<JsContext>())
{
    // Schemas come from servers and files the user opens.
    m_jsContext->group().limitMemory(JsContextGroup::userScriptMemoryLimit);
}

JsResult<std::shared_ptr<GraphQLAutoCompleteDataSource>>
GraphQLAutoCompleteDataSource::create(const QString &schema, bool isSDL)
{
    QFile file(QStringLiteral(":/editor/gql-lsp.js"));
    if (!file.open(QIODevice::ReadOnly))
        return JsError(QStringLiteral("The GraphQL completer is missing from this build"));
    return create(schema, isSDL, QString::fromUtf8(file.readAll()));
}

JsResult<std::shared_ptr<GraphQLAutoCompleteDataSource>>
GraphQLAutoCompleteDataSource::create(const QString &schema, bool isSDL, const QString &script,
                                      std::chrono::milliseconds timeLimit)
{
    // The constructor is private, so std::make_shared could not call it; the shared pointer takes
    // over a plain new.
    std::shared_ptr<GraphQLAutoCompleteDataSource> source(
        new GraphQLAutoCompleteDataSource(schema, isSDL));
    JsContext &js = *source->m_jsContext;
    if (auto loaded = limited(js, timeLimit, [&] { return js.evaluate(script, scriptUrl); });
        !loaded)
        return loaded.error();
    // The completer may call it; it does nothing.
    js.setGlobal(QStringLiteral("ulvoGqlComplete"),
                 js.makeFunction(QStringLiteral("ulvoGqlComplete"),
                                 [](JsContext &context, const std::vector<JsValue> &) {
                                     return JsResult<JsValue>(context.makeUndefined());
                                 }));
    // A top-level var becomes a property of the global object, which is where the completer is
    // fetched from afterwards.
    if (auto made = js.evaluate(QStringLiteral("var completor = module.UlvoGQLCompleter.new();"));
        !made)
        return made.error();
    source->m_completor = js.global(QStringLiteral("completor"));
    const JsValue init = source->m_completor.property(QStringLiteral("initWithSchemaString"));
    if (auto read = limited(
            js, timeLimit,
            [&] {
                // The method was read out of the object as a plain value, so the completer is
                // passed along with the arguments as the object to call it on. The other method
                // calls do the same.
                return init.call({js.makeString(schema), js.makeBool(isSDL)}, source->m_completor);
            });
        !read)
        return read.error();
    return source;
}

std::pair<int, int> GraphQLAutoCompleteDataSource::lineAndColumn(const QString &text,
                                                                 qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    const QStringView before = QStringView(text).left(location);
    const int line = int(before.count(u'\n'));
    // Without a line feed lastIndexOf gives -1, so the line starts at 0.
    const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
    return {line, int(location - lineStart)};
}

QList<AutoCompleteFilterResult>
GraphQLAutoCompleteDataSource::resultsFromReply(const QByteArray &json)
{
    // Text that is not valid JSON gives a null document, which is no array either and ends in the
    // empty list.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return {};
    QList<AutoCompleteFilterResult> results;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject item = value.toObject();
        if (!value.isObject() || !item.value(QLatin1String("label")).isString())
            return {};
        AutoCompleteEntry entry;
        entry.value = item.value(QLatin1String("label")).toString();
        // An item with label "user", detail "User" and nothing else is described as "**User**: No
        // description". An empty "type" is still a text and stops the fallback, whereas an empty
        // "documentation" is replaced.
        QString kind = optionalText(item, "type");
        if (kind.isNull())
            kind = optionalText(item, "detail");
        if (kind.isNull())
            kind = QStringLiteral("Unknown type");
        QString documentation = optionalText(item, "documentation");
        if (documentation.isEmpty())
            documentation = QStringLiteral("No description");
        entry.description = QStringLiteral("**") + kind + QStringLiteral("**: ") + documentation;
        entry.type = AutoCompleteEntryType::graphQL;
        entry.pairAction = AutoPairAction::noMove();
        // Every result has the same score of 1.0, so only the position in the list carries the
        // completer's ranking.
        results.append({entry, QString(), 1.0, {}});
    }
    return results;
}

QList<AutoCompleteFilterResult>
GraphQLAutoCompleteDataSource::allEntries(const QList<AutoCompleteEntryType> &types,
                                          const std::optional<QString> &string,
                                          const std::optional<CursorRange> &cursorRange)
{
    // Without a text, a caret or an interest in GraphQL entries the script is not called at all.
    if (!string || !cursorRange || !types.contains(AutoCompleteEntryType::graphQL))
        return {};
    JsContext &js = *m_jsContext;
    const std::pair<int, int> caret = lineAndColumn(*string, cursorRange->location);
    // The completer answers through the callback, during the call; a reply that comes later is
    // not waited for, so a completer that misbehaves never holds the editor up.
    // The completer may keep the callback and call it after this query: it writes only into a
    // reply that it shares.
    struct Reply
    {
        QByteArray json;
        bool answered = false;
    };
    const auto reply = std::make_shared<Reply>();
    const JsValue callback = js.makeFunction(
        QString(), [reply](JsContext &context, const std::vector<JsValue> &arguments) {
            // Only the first text reply counts; repeated calls, or calls with no text as first
            // argument, change nothing.
            if (!reply->answered && !arguments.empty() && arguments[0].isString()) {
                reply->json = arguments[0].toString().toUtf8();
                reply->answered = true;
            }
            return JsResult<JsValue>(context.makeUndefined());
        });
    const JsValue complete = m_completor.property(QStringLiteral("completeAtLineAndColumn"));
    const QString text = string->isEmpty() ? QStringLiteral(" ") : *string;
    const auto called = limited(js, queryTimeLimit, [&] {
        return complete.call({js.makeString(text), js.makeNumber(caret.first),
                              js.makeNumber(caret.second), callback},
                             m_completor);
    });
    // A call that failed or was stopped counts as no suggestions, even if a reply had already
    // arrived.
    if (!called || !reply->answered)
        return {};
    return resultsFromReply(reply->json);
}

QList<AutoCompleteFilterResult> GraphQLAutoCompleteDataSource::filter(
    const QString &word, const QList<AutoCompleteEntryType> &types,
    const std::optional<QString> &string, const std::optional<CursorRange> &cursorRange)
{
    if (!string || !cursorRange || !types.contains(AutoCompleteEntryType::graphQL))
        return {};
    // The completer is asked again at every call, and its whole answer is then matched against the
    // word; nothing is kept between keystrokes.
    QList<AutoCompleteFilterResult> results =
        fuzzyFilterResults(word, allEntries(types, string, cursorRange));
    results.removeIf([&types](const auto &result) { return !types.contains(result.entry.type); });
    return results;
}

std::optional<QString> GraphQLAutoCompleteDataSource::schemaSDLString()
{
    JsContext &js = *m_jsContext;
    const JsValue print = m_completor.property(QStringLiteral("getSchemaSDLString"));
    // Printing covers the whole schema, so it gets the longer limit that reading has. A failure, a
    // stop or a result that is no text all end as nothing.
    const auto printed = limited(js, schemaTimeLimit, [&] { return print.call({}, m_completor); });
    if (!printed || !printed->isString())
        return std::nullopt;
    return printed->toString();
}

} // namespace ulvo
