#include "records/ContextVariableProcessor.h"

#include <benchmark/benchmark.h>

using namespace ulvo;

// A document with n tokens, half of them resolvable, substituted against a small context:
// substitution should grow linearly with the number of tokens.
static void BM_SubstituteTokens(benchmark::State &state)
{
    UlvoCtx::ManifestEntry context;
    UlvoCtx::ManifestEntry env;
    env.type = UlvoCtx::LeafType::object;
    env.key = QStringLiteral("env");
    env.children.push_back(UlvoCtx::ManifestEntry::stringLeaf(
        QStringLiteral("a value longer than its token"), QStringLiteral("host")));
    context.children.push_back(env);

    QString text;
    for (qsizetype i = 0; i < state.range(0); ++i)
        text += i % 2 ? QStringLiteral("line {{env.host}} and more text\n")
                      : QStringLiteral("line {{env.missing}} and more text\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(ContextVariableProcessor::substitute(text, context));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SubstituteTokens)->RangeMultiplier(8)->Range(8, 32768)->Complexity(benchmark::oN);
