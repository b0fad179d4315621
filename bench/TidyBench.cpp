// What cleaning through the ulvo-tidy helper costs over running libtidy in this process: a small
// page (half a kilobyte), where starting the helper and passing the page over its socket is most
// of the time, and a realistic page of 2 MB (records with scripts and styles holding markup, loose
// ends, tables, lists, forms, inline SVG and a widget 300 levels deep), where libtidy's own work
// is. Both sides clean the same UTF-8 with the same pinned options and turn the answer into text.
// Wall-clock time: the helper's work is another process's. Goals: the helper adds at most 5 ms to
// a run, and at most 10 % to the large page.
#include "nodes/transform/TidyUtil.h"
#include "tests/support/RealisticMarkup.h"

#include "MarkupNesting.h"
#include "TidyCleaner.h"
#include "helpers/HelperProtocol.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

namespace {

QString benchmarkPage(int64_t kind)
{
    if (kind == 0) {
        return QStringLiteral("<html><head><title>Caf\u00e9</title></head><body><p>one<p>two "
                              "<b>bold <i>both</b> italic</i><br><img src=x.png><ul><li>a<li>b"
                              "</ul>")
                   .repeated(4) +
               QStringLiteral("</body></html>");
    }
    return ulvo::test::realisticPage(2'000'000, 300);
}

void BM_TidyThroughHelper(benchmark::State &state)
{
    ulvo::HelperRun::setProgramPath(ulvo::TidyUtil::kHelperProgram,
                                    QStringLiteral(ULVO_HELPER_DIR "/") +
                                        ulvo::TidyUtil::kHelperProgram);
    const QString page = benchmarkPage(state.range(0));
    for (auto _ : state) {
        auto cleaned = ulvo::TidyUtil::tidyString(page, ulvo::TidyUtil::OutputType::HTML);
        if (!cleaned) {
            state.SkipWithError("the helper did not clean the page");
            break;
        }
        benchmark::DoNotOptimize(cleaned.value().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.toUtf8().size());
}
BENCHMARK(BM_TidyThroughHelper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TidyInProcess(benchmark::State &state)
{
    using ulvo::tidyhelper::TidyCleaner;
    const QString page = benchmarkPage(state.range(0));
    for (auto _ : state) {
        const QByteArray utf8 = page.toUtf8();
        std::string bytes;
        TidyCleaner::Answer answer;
        answer.limit = std::size_t(ulvo::TidyUtil::kMaximumOutputSize);
        answer.write = [&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        };
        const auto status = TidyCleaner::clean(std::string_view(utf8.data(), utf8.size()),
                                               ulvo::TidyUtil::OutputType::HTML, answer);
        if (status != ulvo::helper::status::done) {
            state.SkipWithError("libtidy did not clean the page");
            break;
        }
        const QString cleaned = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        benchmark::DoNotOptimize(cleaned.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.toUtf8().size());
}
BENCHMARK(BM_TidyInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain count of a page's nesting that the helper makes before libtidy runs, so that it can
// say a page is too deep when libtidy fails on it: the realistic page, and 1000 unclosed inline
// elements (as deep as the count goes on) before a million end tags that name none of them.
// Goal: a few percent of what libtidy takes for the page.
void BM_TidyNestingCount(benchmark::State &state)
{
    using ulvo::tidyhelper::MarkupNesting;
    const QByteArray page = state.range(0) == 1 ? benchmarkPage(1).toUtf8()
                                                : (QByteArrayLiteral("<span>").repeated(1000) +
                                                   QByteArrayLiteral("</b>").repeated(1'000'000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkupNesting::depth(std::string_view(page.data(), page.size()),
                                                      MarkupNesting::Syntax::Html,
                                                      ulvo::TidyUtil::kMaximumDepth));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_TidyNestingCount)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
