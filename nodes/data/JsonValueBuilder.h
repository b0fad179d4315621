#pragma once

#include "base/Result.h"
#include "nodes/data/JsonParsePlan.h"
#include "platform/js/JsContext.h"

#include <QStringView>

#include <functional>

namespace ulvo {

// Why a value was not built.
struct JsonBuildFailure
{
    enum class Kind {
        // `goOn` answered false.
        Stopped,
        // The engine refused a piece as JSON.
        Refused,
        // A call of the adapter's failed (`error`): the context's limit stopped it, or it threw.
        Script,
    };
    Kind kind = Kind::Script;
    JsError error = JsError();
};

// Builds the value of JSON text in a script context the way JSON.parse would, from pieces that
// the engine parses one at a time: the arrays, objects and strings that JsonParsePlan found too
// large are made empty (or gathered in parts) and filled with what each piece of their contents
// parses to, in order, by the adapter's `jsonPieces` functions. Between pieces `goOn` is asked,
// so Stop and the memory limit are heard every few tens of milliseconds however large the text.
// Text without large values is parsed whole.
//
// The text must be one JsonParsePlan read as JSON; the context must have evaluated the adapter.
class JsonValueBuilder
{
public:
    JsonValueBuilder() = delete;

    // The value, or why there is none.
    static Result<JsValue, JsonBuildFailure> build(JsContext &context, QStringView text,
                                                   const JsonParsePlan &plan,
                                                   const std::function<bool()> &goOn);
};

} // namespace ulvo
