// The depth check in front of libtidy (MarkupNesting) on realistic pages of 1, 4 and 16 MB: its
// throughput, which stays the same as the page grows (one pass), and what libtidy itself takes
// for the same page. Goals: at least 100 MB/s at every size, and under 2 % of libtidy's time.
#include "nodes/transform/MarkupNesting.h"
#include "nodes/transform/TidyUtil.h"
#include "tests/support/RealisticMarkup.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <chrono>

namespace {

void BM_TidyDepthCheck(benchmark::State &state)
{
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    const QString page = ulvo::test::realisticPage(bytes, 300);
    const QByteArray utf8 = page.toUtf8();
    double seconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const auto nesting = ulvo::MarkupNesting::measure(
            utf8, ulvo::MarkupNesting::Syntax::Html,
            {ulvo::TidyUtil::kMaximumDepth, ulvo::TidyUtil::kMaximumCopies});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!nesting || nesting->depth > ulvo::TidyUtil::kMaximumDepth ||
            nesting->copies > ulvo::TidyUtil::kMaximumCopies)
            state.SkipWithError("the page was refused");
        benchmark::DoNotOptimize(nesting);
    }
    const double check = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8.size());
    state.counters["check_ms"] = check * 1e3;
    if (state.range(0) > 4)
        return;
    const auto begin = std::chrono::steady_clock::now();
    const auto cleaned = ulvo::TidyUtil::tidyString(page, ulvo::TidyUtil::OutputType::HTML);
    const double tidy =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!cleaned)
        state.SkipWithError("libtidy did not clean the page");
    state.counters["tidy_ms"] = tidy * 1e3;
    state.counters["check_share_pct"] = 100.0 * check / tidy;
}
BENCHMARK(BM_TidyDepthCheck)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
