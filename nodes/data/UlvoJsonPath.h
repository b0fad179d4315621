#pragma once

#include "base/Result.h"
#include "nodes/data/SelectionTooLarge.h"

#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

// JSONPath through the bundled JSONPath library, evaluated in a fresh JavaScript context for
// every call (nothing survives from one query to the next). Filter expressions run through the
// library's safe evaluator: they see the value under test, never the context's globals.
class UlvoJsonPath
{
public:
    UlvoJsonPath() = delete;

    // Whether the library was built into the application. Without it no query can run.
    static bool isAvailable();

    // The pretty-printed JSON array of the values `query` selects in the JSON text (compact when
    // pretty-printing would multiply its size, see boundedPrettyJson); nothing when the text is
    // not JSON, the query selects nothing usable, the library is missing, or `shouldStop` ended
    // the evaluation (polled on the calling thread). SelectionTooLarge when the selection's JSON
    // text would pass `bound` next to the JSON text (both in UTF-16 units): it is measured inside
    // the script context, counting a value each time it is selected, and never written out.
    static Result<std::optional<QString>, SelectionTooLarge>
    evaluateJSONPath(const QString &query, const QString &json,
                     std::function<bool()> shouldStop = {},
                     const GrowthBound &bound = kSelectionGrowth);
};

} // namespace ulvo
