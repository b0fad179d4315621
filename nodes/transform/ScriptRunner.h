#pragma once

#include "platform/js/JsContext.h"
#include "records/ManifestEntry.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ulvo {

// The JavaScript environment of one Script node run: a context on a virtual machine of its own,
// with the run's variables as globals (one per child of the context root: a linked node's data
// under its id, the configuration under "env"), the user's library (every "*.js" directly in the
// `javascript` folder of the application data, in listing order), and `out`, `console.log` and
// `assert`. Scripts get nothing else: no file, network or process access.
//
//     ScriptRunner runner(&context, [&] { return stopRequested; });
//     runner.evaluate(script);
//     if (runner.assertionFailed()) ...
//     else if (runner.pendingException()) report(runner.scriptExceptionText());
//     else post(runner.output());
//
// Made, used and dropped on one thread (the runner's). `shouldStop` is polled while scripts run;
// when it answers true the running script is ended.
// What a script may write with `out` in one run; a script that keeps writing fails there.
inline constexpr qsizetype maxScriptOutputCharacters = 64 * 1000 * 1000;

// The body of a script's `out(value)`: appends a string as it is, anything else as JSON and a
// missing or undefined value as "undefined" to `output`, or fails once `output` would pass
// `maxScriptOutputCharacters`.
JsResult<JsValue> appendScriptOutput(JsContext &context, const std::vector<JsValue> &arguments,
                                     QString &output);

class ScriptRunner
{
public:
    explicit ScriptRunner(const UlvoCtx::ManifestEntry *root,
                          std::function<bool()> shouldStop = {});
    ScriptRunner(const ScriptRunner &) = delete;
    ScriptRunner &operator=(const ScriptRunner &) = delete;

    // Evaluates a script; an uncaught exception becomes the pending one (the last one wins).
    void evaluate(const QString &script, const QString &sourceUrl = {});

    const QString &output() const { return m_output; }
    bool assertionFailed() const { return m_assertionFailed; }
    const std::optional<QString> &failedAssertionMessage() const
    {
        return m_failedAssertionMessage;
    }
    // The last exception no script caught: one thrown while the library loaded stays pending
    // through the evaluations that follow.
    const std::optional<JsError> &pendingException() const { return m_pendingException; }
    // Whether `shouldStop` ended a script.
    bool wasStopped() const { return m_stopped; }

    // "Error at line #<line>:\n<the exception's text>"; the line reads "undefined" for a thrown
    // value that has none (a string).
    static QString scriptExceptionText(const JsError &exception);

    JsContext &context() { return *m_context; }

private:
    void installGlobals(const UlvoCtx::ManifestEntry &root);
    void loadLibrary();
    void installFunctions();

    std::unique_ptr<JsContext> m_context;
    QString m_output;
    bool m_assertionFailed = false;
    std::optional<QString> m_failedAssertionMessage;
    std::optional<JsError> m_pendingException;
    bool m_stopped = false;
};

} // namespace ulvo
