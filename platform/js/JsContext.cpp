#include "platform/js/JsContext.h"

#include <jsc/jsc.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include <unistd.h>

// The engine exports these but leaves them out of its public headers. Their shape has been stable
// for many releases; a library without them fails at link time, not at run time.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback,
                                                   void *context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
JS_EXPORT JSStringRef JSStringCreateWithCharactersNoCopy(const JSChar *chars, size_t numChars);
JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
}

// The same holds for these of its allocator and its threading.
namespace WTF {
void fastDisableScavenger();
void releaseFastMallocFreeMemory();
void initializeMainThread();
} // namespace WTF

namespace ulvo {

namespace {

// What the process holds in memory now, from the kernel's count of its resident pages; 0 when
// that cannot be read, which never stops a script.
std::size_t residentBytes()
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> statm(std::fopen("/proc/self/statm", "re"),
                                                             &std::fclose);
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    if (!statm || std::fscanf(statm.get(), "%llu %llu", &sizePages, &residentPages) != 2)
        return 0;
    static const long pageBytes = ::sysconf(_SC_PAGESIZE);
    return std::size_t(residentPages) * std::size_t(pageBytes > 0 ? pageBytes : 4096);
}

std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct NativeFunctionData
{
    JsContext *context;
    JsNativeFunction function;
};

JSValueRef callNativeFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef,
                              size_t argumentCount, const JSValueRef arguments[],
                              JSValueRef *exception)
{
    auto *data = static_cast<NativeFunctionData *>(JSObjectGetPrivate(function));
    if (!data)
        return JSValueMakeUndefined(ctx);
    std::vector<JsValue> args;
    args.reserve(argumentCount);
    for (size_t i = 0; i < argumentCount; ++i)
        args.emplace_back(ctx, arguments[i]);
    JsResult<JsValue> result = data->function(*data->context, args);
    if (!result) {
        JSValueRef message = JSValueMakeString(ctx, JsString(result.error().message).get());
        *exception = JSObjectMakeError(ctx, 1, &message, nullptr);
        return nullptr;
    }
    return result.value().get() ? result.value().get() : JSValueMakeUndefined(ctx);
}

void finalizeNativeFunction(JSObjectRef object)
{
    delete static_cast<NativeFunctionData *>(JSObjectGetPrivate(object));
}

// The engine's threading library, which the web engine shares, ties each thread to a GLib main
// context when the first virtual machine is made on it: GLib's default context for the main
// thread, a new one of the thread's own for any other. Until the web engine starts it does not
// know which thread is the main one, and takes the main thread for another. A machine made there
// before the first web page (a WebSocket session's exit condition, say) so gave the main thread a
// context that no loop runs; the web engine then took that thread's loop for its main loop and
// every page it was asked to load waited on it for ever, with no request sent. Naming the main
// thread before its first machine keeps it on the default context, which Qt's event loop runs.
void nameMainThread()
{
    static bool named = false;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || named)
        return;
    WTF::initializeMainThread();
    named = true;
}

} // namespace

JsContextGroup::JsContextGroup() : m_group((nameMainThread(), JSContextGroupCreate()))
{}

JsContextGroup::~JsContextGroup()
{
    JSContextGroupRelease(m_group);
}

void JsContextGroup::setExecutionTimeLimit(std::chrono::milliseconds pollInterval,
                                           std::function<bool()> shouldTerminate)
{
    m_shouldTerminate = std::move(shouldTerminate);
    m_pollSeconds = double(pollInterval.count()) / 1000.0;
    m_cpuDeadline.reset();
    armLimit();
}

void JsContextGroup::limitCpuTime(std::chrono::milliseconds budget)
{
    using namespace std::chrono_literals;
    // Each time the engine's limit fires, it interrupts the compiled code that is running, throws
    // it away and compiles it again later, and it never cancels the timer: a limit armed by one
    // script fires in whichever script runs then. Asked every tenth of the budget (at most 50 ms),
    // a service answering requests of a few milliseconds recompiled its hottest functions every
    // 50 ms, three times the compiler's work and requests running slower code meanwhile. The
    // engine measures the limit in the running thread's CPU time itself, so it is asked once the
    // whole budget is spent.
    const auto deadline = threadCpuTime() + budget;
    m_shouldTerminate = [deadline] { return threadCpuTime() >= deadline; };
    m_pollSeconds = std::chrono::duration<double>(std::max(budget, 1ms)).count();
    m_cpuDeadline = deadline;
    armLimit();
}

void JsContextGroup::clearExecutionTimeLimit()
{
    m_shouldTerminate = nullptr;
    m_cpuDeadline.reset();
    armLimit();
}

void JsContextGroup::limitMemory(std::size_t bytes)
{
    m_memoryLimit = bytes;
    m_memoryBase = residentBytes();
    armLimit();
}

void JsContextGroup::resetTerminated()
{
    m_terminated = false;
    m_outOfMemory = false;
    if (m_memoryLimit)
        m_memoryBase = residentBytes();
}

void JsContextGroup::explainStop(JsError &error) const
{
    if (!m_terminated)
        return;
    error.terminated = true;
    if (m_outOfMemory && m_memoryLimit)
        error.message = QStringLiteral("Script ran out of memory (limit %1 MB)")
                            .arg(qulonglong(*m_memoryLimit / (1024 * 1024)));
}

bool JsContextGroup::overMemoryLimit() const
{
    return m_memoryLimit && residentBytes() > m_memoryBase + *m_memoryLimit;
}

double JsContextGroup::nextPollSeconds() const
{
    double seconds = m_pollSeconds;
    if (m_cpuDeadline) {
        const std::chrono::duration<double> left = *m_cpuDeadline - threadCpuTime();
        seconds = std::max(left.count(), 0.001);
    }
    if (m_memoryLimit) {
        const double memorySeconds = std::chrono::duration<double>(memoryPollInterval).count();
        seconds = m_shouldTerminate ? std::min(seconds, memorySeconds) : memorySeconds;
    }
    return seconds;
}

void JsContextGroup::armLimit()
{
    if (!m_shouldTerminate && !m_memoryLimit) {
        JSContextGroupClearExecutionTimeLimit(m_group);
        return;
    }
    JSContextGroupSetExecutionTimeLimit(m_group, nextPollSeconds(),
                                        &JsContextGroup::shouldTerminateCallback, this);
}

bool JsContextGroup::shouldTerminateCallback(JSContextRef, void *self)
{
    auto *group = static_cast<JsContextGroup *>(self);
    if (group->m_shouldTerminate && group->m_shouldTerminate()) {
        group->m_terminated = true;
        return true;
    }
    if (group->overMemoryLimit()) {
        group->m_outOfMemory = true;
        group->m_terminated = true;
        return true;
    }
    // The engine's watchdog fires once per limit: without setting the limit again here, a script
    // that keeps running after a "carry on" answer would never be asked about again. A CPU budget
    // is asked again when what is left of it is spent.
    group->armLimit();
    return false;
}

JsContext::JsContext() : JsContext(std::make_shared<JsContextGroup>())
{}

JsContext::JsContext(std::shared_ptr<JsContextGroup> group)
    : m_group(std::move(group)), m_context(JSGlobalContextCreateInGroup(m_group->get(), nullptr))
{}

JsContext::~JsContext()
{
    JSGlobalContextRelease(m_context);
}

JsResult<JsValue> JsContext::evaluate(const QString &source, const QString &sourceUrl,
                                      int startingLine)
{
    m_group->resetTerminated();
    JsString script(source);
    std::optional<JsString> url;
    if (!sourceUrl.isEmpty())
        url.emplace(sourceUrl);
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(m_context, script.get(), nullptr,
                                         url ? url->get() : nullptr, startingLine, &exception);
    if (exception || !result) {
        JsError error = jsErrorFrom(m_context, exception);
        m_group->explainStop(error);
        if (error.sourceUrl.isEmpty())
            error.sourceUrl = sourceUrl;
        return error;
    }
    return JsValue(m_context, result);
}

JsValue JsContext::globalObject() const
{
    return JsValue(m_context, JSContextGetGlobalObject(m_context));
}

JsValue JsContext::makeUndefined() const
{
    return JsValue(m_context, JSValueMakeUndefined(m_context));
}

JsValue JsContext::makeNull() const
{
    return JsValue(m_context, JSValueMakeNull(m_context));
}

JsValue JsContext::makeBool(bool value) const
{
    return JsValue(m_context, JSValueMakeBoolean(m_context, value));
}

JsValue JsContext::makeNumber(double value) const
{
    return JsValue(m_context, JSValueMakeNumber(m_context, value));
}

JsValue JsContext::makeString(const QString &value) const
{
    // The engine makes its own copy of the characters. A string made over `value` without one
    // would be cheaper for long texts, but its substrings, names made from it and the last match
    // that regular expressions keep can outlive `value`.
    return JsValue(m_context, JSValueMakeString(m_context, JsString(value).get()));
}

JsValue JsContext::makeObject() const
{
    return JsValue(m_context, JSObjectMake(m_context, nullptr, nullptr));
}

JsValue JsContext::makeArray(const std::vector<JsValue> &elements) const
{
    std::vector<JSValueRef> values;
    values.reserve(elements.size());
    for (const JsValue &element : elements)
        values.push_back(element.get() ? element.get() : JSValueMakeUndefined(m_context));
    return JsValue(m_context, JSObjectMakeArray(m_context, values.size(), values.data(), nullptr));
}

void JsContext::collectGarbage() const
{
    // JSGarbageCollect only asks for a collection on a timer, which needs a run loop that our
    // threads do not have.
    JSSynchronousGarbageCollectForDebugging(m_context);
}

void JsContext::limitMarkingThreads(unsigned threads)
{
    if (qEnvironmentVariableIsSet("JSC_numberOfGCMarkers"))
        return;
    guint current = 0;
    if (jsc_options_get_uint("numberOfGCMarkers", &current) && current > threads)
        jsc_options_set_uint("numberOfGCMarkers", threads);
}

void JsContext::keepFreedMemory()
{
    WTF::fastDisableScavenger();
}

void JsContext::releaseFreedMemory()
{
    WTF::releaseFastMallocFreeMemory();
}

JsResult<JsValue> JsContext::parseJson(QStringView json) const
{
    // The engine parses its own copy of whatever text it is handed (a JSStringRef gives out
    // copies), so ours is lent to it for the call rather than copied once more: for a 100 MB
    // body that is 200 MB less at the peak.
    const JsString text = JsString::adopt(JSStringCreateWithCharactersNoCopy(
        reinterpret_cast<const JSChar *>(json.utf16()), size_t(json.size())));
    JSValueRef value = JSValueMakeFromJSONString(m_context, text.get());
    if (!value)
        return JsError{QStringLiteral("The text is not valid JSON")};
    return JsValue(m_context, value);
}

JSClassRef JsContext::nativeFunctionClass()
{
    // One class for all native functions of the process, created once; classes are not tied to
    // a context or a group.
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "NativeFunction";
        definition.callAsFunction = callNativeFunction;
        definition.finalize = finalizeNativeFunction;
        return JSClassCreate(&definition);
    }();
    return cls;
}

JsValue JsContext::makeFunction(const QString &name, JsNativeFunction function)
{
    auto *data = new NativeFunctionData{this, std::move(function)};
    JSObjectRef object = JSObjectMake(m_context, nativeFunctionClass(), data);
    JsValue value(m_context, object);
    if (!name.isEmpty()) {
        JSObjectSetProperty(m_context, object, JsString(QStringLiteral("name")).get(),
                            JSValueMakeString(m_context, JsString(name).get()),
                            kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    }
    return value;
}

} // namespace ulvo
