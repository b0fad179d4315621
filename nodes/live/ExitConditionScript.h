#pragma once

#include "platform/js/JsContext.h"
#include "records/ManifestEntry.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ulvo {

// The JavaScript context an exit condition runs in: a virtual machine of its own with the run's
// variables as globals (one per top-level entry of the variable context: a linked node's data
// under its id, the configuration under "env"; entries without a JSON form are skipped).
//
// Every evaluation and every call of the script's `exit` runs under a CPU budget and a memory
// bound, so an endless loop in a user's condition ends with an error instead of freezing the
// thread that runs it (the runner's for the check, the main thread during a session).
//
//     ExitConditionScript script(&variables);
//     script.evaluate(source);
//     auto done = script.callExit(text, false); // false also when `exit` is missing
//
// Made, used and dropped on one thread.
class ExitConditionScript
{
public:
    static constexpr std::chrono::milliseconds cpuBudget{2000};

    explicit ExitConditionScript(const UlvoCtx::ManifestEntry *variables);
    ExitConditionScript(const ExitConditionScript &) = delete;
    ExitConditionScript &operator=(const ExitConditionScript &) = delete;

    JsContext &context() { return *m_context; }
    // Makes `log` the script's console.log, making `console` when the context has none.
    void setConsoleLog(const JsValue &log);

    JsResult<JsValue> evaluate(const QString &source);
    // Calls `exit(text, final)` and tells whether it returned a true value. A script without
    // an `exit` function answers false.
    JsResult<bool> callExit(const QString &text, bool final);
    // Calls `exit` with any arguments, made in context().
    JsResult<bool> callExit(const std::vector<JsValue> &arguments);

    // The check a run makes before it opens a session: the script evaluated once in a fresh
    // context holding only the variables. The error's text when it throws or runs too long.
    static std::optional<QString> check(const QString &source,
                                        const UlvoCtx::ManifestEntry *variables);
    // "Error in exit condition at line #<line>:\n<description>" ("undefined" for a thrown value
    // without a line), or what stopped a script that ran out of time or memory.
    static QString errorText(const JsError &error);

private:
    void arm();
    void explain(JsError &error) const;

    std::unique_ptr<JsContext> m_context;
};

} // namespace ulvo
