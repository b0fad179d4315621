/*
 * Times generateShortId() alone; DoNotOptimize keeps the compiler from dropping the unused result.
 */
#include "base/NanoID.h"

#include <benchmark/benchmark.h>

static void BM_GenerateShortId(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ulvo::generateShortId());
}
BENCHMARK(BM_GenerateShortId);
