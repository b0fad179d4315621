// libFuzzer entry point over the whole markdown pipeline: line processor, tokeniser, scanner,
// renderer, the standard preset and the conversion into a QTextDocument. Besides the sanitizers'
// reports it checks that the styled text it gets back is well formed and that documents made
// from styled text keep its positions. Inputs may be long: costs that grow faster than the input
// show up as libFuzzer timeouts and memory limits (scripts/fuzz sets both).
#include "platform/markdown/MarkdownPresets.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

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

    // Raw text with every kind of line break keeps one document position per character.
    const ulvo::AttributedText raw(markdown);
    const auto rawDocument = raw.toDocument();
    if (rawDocument->characterCount() - 1 != raw.size())
        std::abort();
    const QString &text = raw.text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        QChar expected = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            expected = ulvo::AttributedText::carriageReturnStandIn;
        else if (c == u'\r' || c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
            expected = QChar::ParagraphSeparator;
        if (rawDocument->characterAt(int(i)) != expected)
            std::abort();
    }
    return 0;
}
