#pragma once

#include "platform/js/JsResult.h"
#include "platform/js/JsValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <QString>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ulvo {

class JsContext;

// A function of ours callable from scripts. Returning an error throws it as a JavaScript Error.
using JsNativeFunction =
    std::function<JsResult<JsValue>(JsContext &context, const std::vector<JsValue> &arguments)>;

// RAII over JSContextGroupRef: one virtual machine that any number of contexts share. Contexts of
// one group may pass values to each other; contexts of different groups run independently.
class JsContextGroup
{
public:
    JsContextGroup();
    ~JsContextGroup();
    JsContextGroup(const JsContextGroup &) = delete;
    JsContextGroup &operator=(const JsContextGroup &) = delete;

    JSContextGroupRef get() const { return m_group; }

    // Scripts of this group stop when `shouldTerminate` returns true. The engine asks it after
    // every `pollInterval` of script execution, so a cancel flag or a deadline checked there stops
    // even a script that never returns. The function runs on the thread that runs the script.
    // Each time it asks, the engine throws away the compiled code that is running: keep the
    // interval long next to the scripts.
    void setExecutionTimeLimit(std::chrono::milliseconds pollInterval,
                               std::function<bool()> shouldTerminate);
    // Stops scripts of this group once the calling thread, which must be the one that runs them,
    // has spent `budget` of CPU time from now. The engine checks between statements and between
    // regular expression matches, never inside one: a single match that runs long is stopped
    // only when it returns (see README.md).
    void limitCpuTime(std::chrono::milliseconds budget);
    void clearExecutionTimeLimit();

    // Stops scripts of this group once the process holds more than `bytes` of resident memory
    // over what it held when the current evaluation began (or when a time limit was last set),
    // and makes that stop's error say so. The engine has no heap limit of its own, so a script
    // that allocates without end would otherwise grow the whole application until the system
    // kills it. It is asked at least every `memoryPollInterval` of script execution, which
    // throws away the compiled code that is running each time: leave it off where scripts are
    // hot and trusted (the highlighter, in its own process).
    void limitMemory(std::size_t bytes);
    static constexpr std::chrono::milliseconds memoryPollInterval{100};
    // The bound for scripts that users write or that read documents users open.
    static constexpr std::size_t userScriptMemoryLimit = std::size_t(512) * 1024 * 1024;

    // Whether the process holds more than the memory limit over what it held when the current
    // evaluation began. Work that runs natively (parsing JSON text, writing it) is never asked
    // about: a caller checks it when that work returns.
    bool overMemoryLimit() const;
    // Whether the limit stopped a script since the last reset (JsContext resets it per evaluation).
    bool wasTerminated() const { return m_terminated.load(); }
    // Whether the memory limit, not the time limit or its function, stopped that script.
    bool ranOutOfMemory() const { return m_outOfMemory.load(); }
    void resetTerminated();
    // Fills in why the limit stopped the script that failed with `error`, if it did.
    void explainStop(JsError &error) const;

private:
    static bool shouldTerminateCallback(JSContextRef, void *self);
    double nextPollSeconds() const;
    void armLimit();

    JSContextGroupRef m_group = nullptr;
    std::function<bool()> m_shouldTerminate;
    double m_pollSeconds = 0;
    // The thread CPU time at which a budget given to limitCpuTime runs out.
    std::optional<std::chrono::nanoseconds> m_cpuDeadline;
    std::optional<std::size_t> m_memoryLimit;
    // Resident bytes when the current evaluation began.
    std::size_t m_memoryBase = 0;
    std::atomic<bool> m_terminated = false;
    std::atomic<bool> m_outOfMemory = false;
};

// A JavaScript global context over JavaScriptCore. Make one per job (it is cheap next to the
// scripts it evaluates), use it from one thread at a time, and drop every JsValue taken from it
// before it goes. It is neither copied nor moved: native functions refer back to it.
//
//     JsContext js;
//     auto result = js.evaluate(source, QStringLiteral("script.js"));
//     if (!result) report(result.error().message, result.error().line);
class JsContext
{
public:
    JsContext();
    explicit JsContext(std::shared_ptr<JsContextGroup> group);
    ~JsContext();
    JsContext(const JsContext &) = delete;
    JsContext &operator=(const JsContext &) = delete;

    JSGlobalContextRef get() const { return m_context; }
    JsContextGroup &group() const { return *m_group; }

    JsResult<JsValue> evaluate(const QString &source, const QString &sourceUrl = {},
                               int startingLine = 1);

    JsValue globalObject() const;
    JsValue global(const QString &name) const { return globalObject().property(name); }
    bool setGlobal(const QString &name, const JsValue &value) const
    {
        return globalObject().setProperty(name, value);
    }

    JsValue wrap(JSValueRef value) const { return JsValue(m_context, value); }
    JsValue makeUndefined() const;
    JsValue makeNull() const;
    JsValue makeBool(bool value) const;
    JsValue makeNumber(double value) const;
    JsValue makeString(const QString &value) const;
    JsValue makeObject() const;
    JsValue makeArray(const std::vector<JsValue> &elements) const;
    JsResult<JsValue> parseJson(QStringView json) const;
    JsValue makeFunction(const QString &name, JsNativeFunction function);

    // Collects, before returning, every value of this context's group that nothing reaches, and
    // sizes the heap's next growth by what is left.
    void collectGarbage() const;

    // The collector of every context made from now on marks with at most `threads` threads. A
    // process sets it once, before its first context; a count given in the environment
    // (JSC_numberOfGCMarkers) stands instead.
    static void limitMarkingThreads(unsigned threads);

    // The engine's allocator returns memory to the system once it has been free for a few
    // milliseconds, and a process that serves one request after another then takes a page fault
    // for every page its next request writes again. From keepFreedMemory on, for the whole
    // process, it keeps what is freed until releaseFreedMemory gives it back.
    static void keepFreedMemory();
    static void releaseFreedMemory();

private:
    static JSClassRef nativeFunctionClass();

    std::shared_ptr<JsContextGroup> m_group;
    JSGlobalContextRef m_context = nullptr;
};

} // namespace ulvo
