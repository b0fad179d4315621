#include "nodes/data/CollectionNode.h"

#include <benchmark/benchmark.h>

// Rows that all share one key, the worst case of alias numbering: the time per row stays flat as
// the row count grows (each key resumes its search where the last one ended).
static void BM_OutputCollectionRepeatedKeys(benchmark::State &state)
{
    QList<ulvo::QvCollectionElementPtr> rows;
    for (int i = 0; i < state.range(0); ++i) {
        rows.append(std::make_shared<ulvo::QvCollectionElement>(QStringLiteral("key"),
                                                                QStringLiteral("v"), QString()));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ulvo::makeOutputCollection(nullptr, rows));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutputCollectionRepeatedKeys)->Arg(1000)->Arg(10000)->Arg(100000);
