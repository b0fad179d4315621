#pragma once

#include "platform/js/JsContext.h"
#include "records/AutoCompleteEntry.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace ulvo {

// Completes GraphQL queries against a schema. It does not read GraphQL itself: it loads the
// bundled completer script (resource ":/editor/gql-lsp.js") into a JavaScript context of its own,
// hands it the schema once, and asks it for suggestions at the caret's line and column at every
// query. Suggestions come back as JSON in the shape of language-server completion items and
// become `graphQL` results in the completer's order (or, matched against a word, by score).
//
// Loading the script and reading a big schema take a while: make the source off the main thread
// with create() and hand it over; each query afterwards is one short call into the context,
// bounded like loading by a CPU-time limit, and never waits for a reply that does not come
// during the call. One thread at a time.
class GraphQLAutoCompleteDataSource : public AutoCompleteDataSource
{
public:
    // How long the completer may read the schema, and answer one query.
    static constexpr std::chrono::milliseconds schemaTimeLimit{10000};
    static constexpr std::chrono::milliseconds queryTimeLimit{1000};

    // Loads the completer and reads `schema` (SDL text when `isSDL`, else an introspection
    // result). The error says why no source could be made: the script is missing or fails, or
    // the schema cannot be read or took too long.
    static JsResult<std::shared_ptr<GraphQLAutoCompleteDataSource>> create(const QString &schema,
                                                                           bool isSDL);
    // The same with another completer script and time limit, for tests of how failures are
    // reported.
    static JsResult<std::shared_ptr<GraphQLAutoCompleteDataSource>>
    create(const QString &schema, bool isSDL, const QString &script,
           std::chrono::milliseconds timeLimit = schemaTimeLimit);

    const QString &schema() const { return m_schema; }
    bool isSDL() const { return m_isSDL; }

    QList<AutoCompleteFilterResult>
    allEntries(const QList<AutoCompleteEntryType> &types, const std::optional<QString> &string,
               const std::optional<CursorRange> &cursorRange) override;
    QList<AutoCompleteFilterResult> filter(const QString &word,
                                           const QList<AutoCompleteEntryType> &types,
                                           const std::optional<QString> &string,
                                           const std::optional<CursorRange> &cursorRange) override;
    // The schema printed as SDL text; nothing when the completer gives none.
    std::optional<QString> schemaSDLString();

    // The completer's reply as results; an empty list for anything but a JSON array of objects
    // that all carry a text "label".
    static QList<AutoCompleteFilterResult> resultsFromReply(const QByteArray &json);
    // The 0-based line and UTF-16 column of `location` in `text`.
    static std::pair<int, int> lineAndColumn(const QString &text, qsizetype location);

private:
    GraphQLAutoCompleteDataSource(QString schema, bool isSDL);

    QString m_schema;
    bool m_isSDL = true;
    // The context goes after every value taken from it.
    std::unique_ptr<JsContext> m_jsContext;
    JsValue m_completor;
};

} // namespace ulvo
