/*
 * Runs scripts through JsContext and checks the values, errors and forced stops that come back.
 * Calls that can fail return a JsResult, whose ok() is tested before value() or error() is read.
 * Time, CPU and memory limits are set on the context's group, and a script they stop reports an
 * error marked as terminated. Contexts can also share one group, and then exchange values while
 * keeping separate globals.
 */
#include "platform/js/JsContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>

using namespace ulvo;

namespace {

struct EvaluateCase
{
    const char *name;
    const char *source;
    const char *expectedJson; // nullptr: the evaluation must fail
    // Lines count from 1, and 0 means the error carries no line. Cases that succeed do not use it.
    int errorLine = 0;
};

class JsEvaluate : public testing::TestWithParam<EvaluateCase>
{
};

// A result is compared as JSON text, so one string covers numbers as well as nested objects. A
// null expectation takes the error branch, which returns before value() is touched.
TEST_P(JsEvaluate, GivesValueOrErrorWithLine)
{
    const EvaluateCase &c = GetParam();
    JsContext js;
    auto result = js.evaluate(QString::fromUtf8(c.source), QStringLiteral("case.js"));
    if (!c.expectedJson) {
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error().message.isEmpty());
        EXPECT_EQ(result.error().line, c.errorLine);
        EXPECT_EQ(result.error().sourceUrl, QStringLiteral("case.js"));
        // Tells an error of the script itself from a stop by one of the group's limits.
        EXPECT_FALSE(result.error().terminated);
        return;
    }
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    auto json = result.value().toJson();
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json.value().toStdString(), c.expectedJson);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsEvaluate,
    testing::Values(EvaluateCase{"Arithmetic", "1 + 2", "3"},
                    EvaluateCase{"ObjectLiteral", "({a: [1, 'x', null]})", R"({"a":[1,"x",null]})"},
                    EvaluateCase{"GlobalsPersistBetweenStatements", "var g = 4; g * g", "16"},
                    EvaluateCase{"ThrowOnThirdLine",
                                 "var a = 1;\nvar b = 2;\nthrow new Error('boom');", nullptr, 3},
                    EvaluateCase{"ThrowNonErrorHasNoLine", "\nthrow 'plain';", nullptr, 0},
                    EvaluateCase{"SyntaxError", "var = ;", nullptr, 1},
                    EvaluateCase{"ReferenceError", "1;\nundefinedName.x", nullptr, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JsContext, StringsKeepUtf16CodeUnitsIncludingLoneSurrogates)
{
    JsContext js;
    // The text has 5 UTF-16 units: "a", the lone surrogate, "b" and the two halves of U+1F600. A
    // detour through UTF-8 could not carry the lone surrogate.
    const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b\U0001F600");
    js.setGlobal(QStringLiteral("t"), js.makeString(text));
    auto length = js.evaluate(QStringLiteral("t.length"));
    ASSERT_TRUE(length.ok());
    EXPECT_EQ(length.value().toNumber(), text.size());
    auto back = js.evaluate(QStringLiteral("t"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().toString(), text);
}

// A literal's text is static data; reading it must never make one thread's copy write to it
// while another reads it.
TEST(JsContext, OneSharedLiteralBecomesStringsOnManyThreadsAtOnce)
{
    constexpr int threads = 8;
    constexpr int rounds = 200;
    // Every round starts on a new string, made while all threads wait, and still unread.
    const QString *shared = nullptr;
    // The barrier runs this once per round, after the last thread arrives and before any is
    // released, so it can swap the string without a lock. The first round deletes a null pointer,
    // which does nothing. The barrier requires the function to be noexcept.
    std::barrier sync(threads, [&]() noexcept {
        delete shared;
        shared = new QString(QStringLiteral("qrc:/a/literal/shared/by/every/thread.js"));
    });
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // With a context for each thread, the string is the only text the threads share.
            JsContext js;
            for (int r = 0; r < rounds; ++r) {
                sync.arrive_and_wait();
                if (js.makeString(*shared).toString() != *shared)
                    ++mismatches;
            }
        });
    }
    for (std::thread &t : pool)
        t.join();
    // Each round frees the string of the round before, so the last one is left to free once the
    // threads have ended.
    delete shared;
    EXPECT_EQ(mismatches, 0);
}

TEST(JsContext, NativeFunctionsReceiveArgumentsAndThrowErrors)
{
    JsContext js;
    js.setGlobal(
        QStringLiteral("add"),
        js.makeFunction(QStringLiteral("add"),
                        [](JsContext &ctx, const std::vector<JsValue> &args) -> JsResult<JsValue> {
                            // The count is tested first, so args[0] is not read when the script
                            // passes no arguments.
                            if (args.size() != 2 || !args[0].isNumber())
                                return JsError{QStringLiteral("add needs two numbers")};
                            return ctx.makeNumber(args[0].toNumber() + args[1].toNumber());
                        }));
    auto sum = js.evaluate(QStringLiteral("add(2, 3)"));
    ASSERT_TRUE(sum.ok());
    EXPECT_EQ(sum.value().toNumber(), 5);

    // The returned JsError arrives in the script as an exception with a message, and the value of
    // the catch block becomes the result.
    auto caught = js.evaluate(QStringLiteral("try { add('x') } catch (e) { e.message }"));
    ASSERT_TRUE(caught.ok());
    EXPECT_EQ(caught.value().toString(), QStringLiteral("add needs two numbers"));

    auto uncaught = js.evaluate(QStringLiteral("\nadd()"), QStringLiteral("n.js"));
    ASSERT_FALSE(uncaught.ok());
    EXPECT_TRUE(uncaught.error().message.contains(QStringLiteral("add needs two numbers")));
}

TEST(JsContext, JsonConversionBothWaysAndFunctionCalls)
{
    JsContext js;
    auto parsed = js.parseJson(QStringLiteral(R"({"k":[1,2,{"x":"\u00e9"}]})"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().property(QStringLiteral("k")).arrayLength(), 3u);
    EXPECT_EQ(
        parsed.value().property(QStringLiteral("k")).at(2).property(QStringLiteral("x")).toString(),
        QStringLiteral("\u00e9"));
    EXPECT_FALSE(js.parseJson(QStringLiteral("{not json")).ok());

    ASSERT_TRUE(
        js.evaluate(QStringLiteral("function keys(o) { return Object.keys(o).join(); }")).ok());
    // A function declared in a script is a global, and can be fetched and called from C++ with
    // values the context already holds.
    auto keys = js.global(QStringLiteral("keys")).call({parsed.value()});
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(keys.value().toString(), QStringLiteral("k"));
    // Calling something that is no function, or asking for the JSON of undefined, which has none,
    // gives a failed result.
    EXPECT_FALSE(js.makeNumber(1).call({}).ok());
    EXPECT_FALSE(js.makeUndefined().toJson().ok());
}

// parseJson lends its text to the engine, which parses a copy: what it made stays as it was when
// the text is overwritten or gone. A string taken out with toJsString outlives its context.
TEST(JsContext, ParsedValuesAndTakenStringsOutliveWhatTheyCameFrom)
{
    // 4099 UTF-16 units: 4096 letters, one for "é" and two for the emoji. It serves as a
    // property's value and as a property's name, so both are checked for copying.
    const QString value = QString(4096, QLatin1Char('v')) + QStringLiteral("\u00e9\U0001F600");
    // Declared outside the block so that it still exists when the context is gone; the null is
    // only a placeholder until then.
    JsString taken = JsString::adopt(nullptr);
    {
        JsContext js;
        auto text = std::make_unique<QString>(QStringLiteral("{\"key\": \"") + value +
                                              QStringLiteral("\", \"") + value +
                                              QStringLiteral("\": [1]}"));
        const QChar *characters = text->constData();
        const auto parsed = js.parseJson(*text);
        ASSERT_TRUE(parsed.ok());
        text->fill(QLatin1Char('#'));
        // QString copies its buffer before writing if another string shares it. The same address
        // shows that fill overwrote the very characters that were parsed; otherwise the checks
        // below would prove nothing.
        ASSERT_EQ(text->constData(), characters);
        text.reset();
        EXPECT_EQ(parsed.value().property(QStringLiteral("key")).toString(), value);
        EXPECT_EQ(parsed.value().property(value).arrayLength(), 1u);
        taken = parsed.value().property(QStringLiteral("key")).toJsString();
    }
    EXPECT_EQ(taken.toQString(), value);
    EXPECT_EQ(taken.toUtf8(), value.toUtf8());
}

TEST(JsContext, TimeLimitStopsEndlessScriptWhenCancelFlagIsSet)
{
    JsContext js;
    std::atomic<bool> cancel = false;
    // The limit is 20 ms but the flag is set only after 150 ms, so the callback can answer false
    // at first and must be asked again for the script to end.
    js.group().setExecutionTimeLimit(std::chrono::milliseconds(20), [&] { return cancel.load(); });
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        cancel = true;
    });
    auto result = js.evaluate(QStringLiteral("for (;;) {}"));
    // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the program.
    canceller.join();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().terminated);

    // The context stays usable once the flag is cleared.
    cancel = false;
    auto after = js.evaluate(QStringLiteral("6 * 7"));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value().toNumber(), 42);
}

TEST(JsContext, CpuTimeLimitStopsAScriptAndTheNextOneRuns)
{
    JsContext js;
    js.group().limitCpuTime(std::chrono::milliseconds(30));
    auto endless = js.evaluate(QStringLiteral("for (;;) {}"));
    ASSERT_FALSE(endless.ok());
    EXPECT_TRUE(endless.error().terminated);
    // Lifts the limit, so the next script runs without a CPU bound.
    js.group().clearExecutionTimeLimit();
    auto after = js.evaluate(QStringLiteral("6 * 7"));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value().toNumber(), 42);
}

TEST(JsContext, MemoryLimitEndsAScriptThatAllocatesWithoutEnd)
{
    JsContext js;
    js.group().limitMemory(std::size_t(48) * 1024 * 1024);
    // Also with a time limit that never fires: the memory bound is asked between its polls.
    js.group().setExecutionTimeLimit(std::chrono::seconds(30), [] { return false; });
    // An array of 100000 fractions takes about 800 KB at 8 bytes each, so some 63 of them reach
    // the 48 MB bound. The global keeps them reachable, so garbage collection cannot help.
    auto endless = js.evaluate(
        QStringLiteral("var kept = []; for (;;) kept.push(new Array(100000).fill(1.5));"));
    ASSERT_FALSE(endless.ok());
    EXPECT_TRUE(endless.error().terminated);
    EXPECT_TRUE(js.group().ranOutOfMemory());
    EXPECT_EQ(endless.error().message, QStringLiteral("Script ran out of memory (limit 48 MB)"));

    // Once what it kept is dropped, the next script runs; a script within the bound never stops.
    ASSERT_TRUE(js.evaluate(QStringLiteral("kept = null")).ok());
    // Setting the variable to null only makes the arrays unreachable; collecting now frees them
    // before the next script is measured.
    js.collectGarbage();
    // 200 arrays of 10000 entries come to about 16 MB at 8 bytes each, below the bound even if
    // none is collected on the way.
    auto after = js.evaluate(QStringLiteral(
        "var s = 0; for (var i = 0; i < 200; ++i) s += new Array(10000).fill(1)[0]; s"));
    ASSERT_TRUE(after.ok()) << after.error().message.toStdString();
    EXPECT_EQ(after.value().toNumber(), 200);
    // The flag speaks of the latest script, and does not stay set after an earlier one ran out.
    EXPECT_FALSE(js.group().ranOutOfMemory());
}

TEST(JsContext, ContextsOfOneGroupShareValuesButNotGlobals)
{
    auto group = std::make_shared<JsContextGroup>();
    JsContext first(group);
    JsContext second(group);
    ASSERT_TRUE(first.evaluate(QStringLiteral("var onlyHere = {n: 5}")).ok());
    // Reading a global that does not exist gives undefined and no error.
    EXPECT_TRUE(second.global(QStringLiteral("onlyHere")).isUndefined());
    // Values of one virtual machine may be handed to another context of it.
    second.setGlobal(QStringLiteral("borrowed"), first.global(QStringLiteral("onlyHere")));
    auto n = second.evaluate(QStringLiteral("borrowed.n + 1"));
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n.value().toNumber(), 6);
}

} // namespace
