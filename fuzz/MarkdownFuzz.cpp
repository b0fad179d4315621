// libFuzzer entry point over the whole markdown pipeline: line processor, tokeniser, scanner,
// renderer, the standard preset and the conversion into a QTextDocument. Besides the sanitizers'
// reports it checks that the styled text it gets back is well formed.
#include "output/markdown/MarkdownPresets.h"
#include "output/markdown/MarkdownRenderer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

// Long inputs only slow the fuzzer down: every rule is per line, so a few kilobytes reach every
// path.
constexpr size_t maximumInput = 8192;

void check(const ulvo::AttributedText &text)
{
    qsizetype next = 0;
    for (const auto &run : text.runs()) {
        if (run.start != next || run.length <= 0)
            std::abort();
        if (run.attachment &&
            (run.length != 1 || text.text()[run.start] != QChar::ObjectReplacementCharacter))
            std::abort();
        next = run.start + run.length;
    }
    if (next != text.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One application object for the whole run, as fonts need it. It is never destroyed:
    // destroying it from a static destructor at exit would run after Qt's own teardown.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > maximumInput)
        return 0;
    const QString markdown =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const ulvo::AttributedText standard = ulvo::markdownAttributedString(markdown, std::nullopt);
    check(standard);

    ulvo::MarkdownRenderer renderer(markdown);
    renderer.underlineLinks = true;
    check(renderer.makeAttributedText());
    // Rendering again continues the list counters and reuses the processor's state.
    check(renderer.makeAttributedText());

    const auto document = standard.toDocument();
    if (document->characterCount() - 1 != standard.size())
        std::abort();
    return 0;
}
