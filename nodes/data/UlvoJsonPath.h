#pragma once

#include "base/Result.h"
#include "helpers/HelperBudget.h"
#include "nodes/data/SelectionTooLarge.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace ulvo {

// Why a JSONPath query gave no values. A query that selects nothing is not a failure: it gives
// the empty array.
struct JsonPathFailure
{
    enum class Kind {
        // The selection would be too large to show (`selection`).
        SelectionTooLarge,
        // `shouldStop` answered true.
        Stopped,
        // The library is not built into the application.
        LibraryMissing,
        // The text is not JSON (`detail`: where, and what was expected there).
        InvalidJson,
        // The library threw for the query: an expression it cannot read, a filter that fails
        // (`detail`: its message).
        QueryRefused,
        // The query descends ("..") through values nested more than kMaximumJsonDepth levels.
        NestedTooDeeply,
        // The evaluation took more than `memoryLimit` from the start of the document's parse, or
        // the script engine could not allocate (`memoryLimit` 0).
        OutOfMemory,
        // The selected values nest too deeply to be written out.
        SelectionTooDeep,
        // The selected values hold a string that JSON text cannot carry (a lone surrogate).
        SelectionUnwritable,
        // Our script around the library failed otherwise (`detail`: what it threw).
        ScriptFailed,
    };
    Kind kind = Kind::QueryRefused;
    SelectionTooLarge selection = {};
    QString detail = QString();
    std::size_t memoryLimit = 0;

    // Why there are no values, as a clause for a warning: "the input is not valid JSON (Expected
    // ',' or ']' at line 1, column 6, found the end of the text)", "the JSONPath library refused
    // the query (Unclosed [ at character 4)".
    QString reason() const;
};

// How large a query's work may grow next to its document.
struct JsonPathLimits
{
    // The selection's JSON text next to the document's (both in UTF-16 units).
    GrowthBound selection = kSelectionGrowth;
    // The memory the evaluation may take from the start of the document's parse: the floor (what
    // a user's script may take), or `memoryPerUnit` bytes for each UTF-16 unit of the document
    // when that is more, four times the document's own text, and never more than the ceiling,
    // the most a helper process may take. Parsing alone takes 2 bytes a character for one long
    // string, 3 for a typical reply, 7 to 10 for arrays of small numbers, so a fixed limit
    // refuses documents for their size, however simple the query. What the parse would take is
    // estimated before it begins (JsonParsePlan) and refused past the limit; the process's
    // growth is checked against it between the pieces of a large document and while the query
    // runs.
    std::size_t memoryFloor = std::size_t(512) * 1024 * 1024;
    std::size_t memoryPerUnit = 8;
    std::size_t memoryCeiling = std::size_t(HelperBudget::kSharedBytes);

    std::size_t memoryFor(qsizetype jsonLength) const;
};

// JSONPath through the bundled JSONPath library, evaluated in a fresh JavaScript context for
// every call (nothing survives from one query to the next). Filter expressions run through the
// library's safe evaluator: they see the value under test, never the context's globals.
class UlvoJsonPath
{
public:
    UlvoJsonPath() = delete;

    // The pretty-printed JSON array of the values `query` selects in the JSON text (compact when
    // pretty-printing would multiply its size, see boundedPrettyJson), "[]" when it selects
    // nothing. JsonPathFailure when it cannot give them: among others SelectionTooLarge when the
    // selection's JSON text would pass `limits.selection` next to the JSON text,
    // measured inside the script context, counting a value each time it is selected, and never
    // written out; Stopped when `shouldStop` (polled on the calling thread, every few tens of
    // milliseconds also while the document is read and parsed) ended the evaluation;
    // OutOfMemory past `limits`' memory, before the engine parses anything when the estimate of
    // its parse passes it. What the parse takes is held in the helpers' shared budget
    // (HelperBudget) while the query runs, waiting for its turn when others hold it.
    static Result<QString, JsonPathFailure> evaluateJSONPath(const QString &query,
                                                             const QString &json,
                                                             std::function<bool()> shouldStop = {},
                                                             const JsonPathLimits &limits = {});
};

} // namespace ulvo
