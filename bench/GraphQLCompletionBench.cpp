/*
 * Measures GraphQL completion against a generated schema of 2000 object types, in two separate
 * costs. The first benchmark builds the data source from the schema text in every iteration, while
 * the second builds it once and times only the lookup of entries. Both create the schema text
 * before their timed loops, so generating it is not counted.
 */
#include "editor/GraphQLAutoCompleteDataSource.h"

#include <benchmark/benchmark.h>

namespace {

// A schema of `count` object types, each with a few fields pointing at its neighbours, under one
// query type that reaches them all.
QString largeSchema(int count)
{
    QString sdl = QStringLiteral("type Query {\n");
    for (int i = 0; i < count; ++i)
        sdl += QStringLiteral("  item%1(id: ID!, first: Int): Type%1\n").arg(i);
    sdl += QStringLiteral("}\n");
    // The types form a ring through their next field: Type0 points at Type1, and the remainder
    // sends Type1999 back to Type0 instead of to an undefined Type2000.
    for (int i = 0; i < count; ++i)
        sdl += QStringLiteral("\"Type number %1\"\ntype Type%1 { id: ID!, name: String, "
                              "next: Type%2, tags: [String!] }\n")
                   .arg(i)
                   .arg((i + 1) % count);
    return sdl;
}

} // namespace

static void BM_GraphQLLoadBundleAnd2000Types(benchmark::State &state)
{
    const QString schema = largeSchema(2000);
    for (auto _ : state) {
        auto source = ulvo::GraphQLAutoCompleteDataSource::create(schema, true);
        if (!source)
            state.SkipWithError(qPrintable(source.error().message));
        benchmark::DoNotOptimize(source);
    }
}
BENCHMARK(BM_GraphQLLoadBundleAnd2000Types)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_GraphQLCompletionIn2000Types(benchmark::State &state)
{
    auto source = ulvo::GraphQLAutoCompleteDataSource::create(largeSchema(2000), true);
    // Without a source there is nothing to query, so the benchmark ends before value() is read.
    if (!source) {
        state.SkipWithError(qPrintable(source.error().message));
        return;
    }
    const QString query = QStringLiteral("{ item1500(id: 1) { next { na } } }");
    const QList<ulvo::AutoCompleteEntryType> types = {ulvo::AutoCompleteEntryType::graphQL};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            source.value()->allEntries(types, query, ulvo::CursorRange{31, 0}));
}
BENCHMARK(BM_GraphQLCompletionIn2000Types)->Unit(benchmark::kMillisecond);
