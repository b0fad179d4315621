/*
 * Times one search for "doc" over 10,000 generated titles, with the list built before the clock
 * runs and the searcher constructed anew in each iteration, so its setup counts too.
 */
#include "search/Fuse.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// Titles like the node picker's and the completion list's: a few words, some capitalised.
QList<QString> titles(int count)
{
    static const QStringList words = {"Request", "json",   "Document",   "env",
                                      "token",   "Auth",   "collection", "GraphQL",
                                      "query",   "Header", "sign",       "Ünïcode"};
    QList<QString> list;
    list.reserve(count);
    // The second word changes every seven titles, which varies the pairs, and the number keeps
    // titles unique: 30 gives "collection token.30".
    for (int i = 0; i < count; ++i)
        list.append(words[i % words.size()] + QLatin1Char(' ') + words[(i / 7) % words.size()] +
                    QLatin1Char('.') + QString::number(i));
    return list;
}

} // namespace

static void BM_FuseSearchListOf10000Titles(benchmark::State &state)
{
    const QList<QString> list = titles(10000);
    for (auto _ : state) {
        const ulvo::Fuse fuse(0, 200, 0.2, 32, false, false);
        benchmark::DoNotOptimize(fuse.searchList(QStringLiteral("doc"), list));
    }
}
BENCHMARK(BM_FuseSearchListOf10000Titles)->Unit(benchmark::kMillisecond);
