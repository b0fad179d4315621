#include "platform/markdown/MarkdownRenderer.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <malloc.h>

namespace {

// About 1 MB of documentation-like markdown: headings, paragraphs with emphasis, code spans
// and links, nested lists, quotes, code blocks and reference definitions.
const QByteArray &document()
{
    static const QByteArray text = [] {
        QByteArray out;
        int section = 0;
        while (out.size() < 1024 * 1024) {
            ++section;
            out += "# Section " + QByteArray::number(section) + "\n\n";
            out += "Some *emphasis*, some **strong text**, a `code span` and a "
                   "[link](https://example.com/page/" +
                   QByteArray::number(section) +
                   ") in a paragraph that goes on for a while so that lines are realistic.\n";
            out += "A second line with ~~struck~~ words, an escaped \\*star\\* and "
                   "[a reference][ref" +
                   QByteArray::number(section % 50) + "].\n\n";
            out += "## Options\n\n";
            out += "1. first item with **bold**\n1. second item\n\t1. nested item\n\t\t- deep "
                   "bullet\n";
            out += "- bullet with `code`\n* another bullet\n\n";
            out += "> A quoted remark with _italic_ text.\n\n";
            out += "    let x = **not bold in code blocks?**;\n\tindented code\n\n";
            out += "Setext heading\n---\n\n";
            out += "[ref" + QByteArray::number(section % 50) + "]: ulvo://docs/ref\n\n";
        }
        return out;
    }();
    return text;
}

// Lines a server could send to be previewed, each of about `size` bytes: unclosed brackets,
// links nested in links, and emphasis runs of growing length ("a*b**c***", restarting at 16).
enum class Hostile { openBrackets, nestedLinks, growingEmphasis };

QString hostileLine(Hostile kind, qsizetype size)
{
    QString line;
    switch (kind) {
    case Hostile::openBrackets:
        line.fill(u'[', size);
        break;
    case Hostile::nestedLinks: {
        const qsizetype depth = size / 5;
        line = QString(depth, u'[') + u'x' + QStringLiteral("](u)").repeated(depth);
        break;
    }
    case Hostile::growingEmphasis:
        for (int run = 0; line.size() < size; ++run)
            line += QChar(u'a' + run % 26) + QString(run % 16 + 1, u'*');
        break;
    }
    return line;
}

double renderSeconds(const QString &markdown)
{
    // A preview renders once, into memory the process has yet to touch. Giving freed memory back
    // first measures every size that way; otherwise the smaller text would reuse the heap while
    // the larger one, past the allocator's mmap threshold, faults in fresh pages every time.
    malloc_trim(0);
    const auto begin = std::chrono::steady_clock::now();
    ulvo::MarkdownRenderer renderer(markdown);
    benchmark::DoNotOptimize(renderer.makeAttributedText());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double cmarkSeconds()
{
    const QByteArray &text = document();
    const auto begin = std::chrono::steady_clock::now();
    char *html = cmark_markdown_to_html(text.constData(), size_t(text.size()), CMARK_OPT_DEFAULT);
    const auto end = std::chrono::steady_clock::now();
    std::free(html);
    return std::chrono::duration<double>(end - begin).count();
}

} // namespace

static void BM_MarkdownRender1MB(benchmark::State &state)
{
    const QString markdown = QString::fromUtf8(document());
    double ours = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        ulvo::MarkdownRenderer renderer(markdown);
        benchmark::DoNotOptimize(renderer.makeAttributedText());
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * document().size());
    // A yardstick only: cmark builds HTML, we build styled runs with fonts.
    state.counters["ratio_vs_cmark"] = ours / double(state.iterations()) / cmarkSeconds();
}
BENCHMARK(BM_MarkdownRender1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_CmarkToHtml1MB(benchmark::State &state)
{
    const QByteArray &text = document();
    for (auto _ : state) {
        char *html =
            cmark_markdown_to_html(text.constData(), size_t(text.size()), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(html);
        std::free(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_CmarkToHtml1MB)->Unit(benchmark::kMillisecond);

// Rendering must stay linear on any input: the 400 KB line may take at most five times as long
// as the 100 KB one (ratio_400_100).
static void BM_MarkdownHostile(benchmark::State &state)
{
    const auto kind = Hostile(state.range(0));
    const QString small = hostileLine(kind, 100 * 1024);
    const QString large = hostileLine(kind, 400 * 1024);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds += renderSeconds(small);
        largeSeconds += renderSeconds(large);
    }
    const double n = double(state.iterations());
    state.counters["ms_100KB"] = smallSeconds / n * 1000;
    state.counters["ms_400KB"] = largeSeconds / n * 1000;
    state.counters["ratio_400_100"] = largeSeconds / smallSeconds;
}
BENCHMARK(BM_MarkdownHostile)
    ->ArgName("kind")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
