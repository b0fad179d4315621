#pragma once

#include "nodes/data/JsonParsePlan.h"
#include "platform/js/JsContext.h"

#include <QStringView>

#include <functional>

namespace ulvo {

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

    // The value, or why there is none: the error of the engine or of the adapter, with
    // `terminated` set when `goOn` answered false or the context's limit stopped a script.
    static JsResult<JsValue> build(JsContext &context, QStringView text, const JsonParsePlan &plan,
                                   const std::function<bool()> &goOn);
};

} // namespace ulvo
