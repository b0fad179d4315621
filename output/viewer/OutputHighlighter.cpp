#include "output/viewer/OutputHighlighter.h"

#include "editor/HighlightServiceManager.h"
#include "output/viewer/OutputLayoutManager.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/OutputWorkers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace ulvo {

namespace {
// One slice of colouring stays well inside a frame at 60 Hz, and so does painting what it
// coloured: Qt lays out and draws each span of a paragraph on its own, some microseconds each,
// and a line of minified markup has a span every two or three characters. What the view lays out
// again when it paints next is bounded apart: the spans of paragraphs that were laid out already
// (those shown), about one piece of such a line.
constexpr qint64 sliceMilliseconds = 8;
constexpr int maxSpansPerSlice = 16 * 1024;
constexpr int maxLaidOutSpansPerSlice = 2 * 1024;

// Tokens are ranges of the block's text; the document also has a position for every soft break
// between the pieces of a long line (`softBreaks`, relative to the block's start, ascending).
// Moves each token onto the positions of the characters it covers.
void toDocumentRanges(HighlightTokens &tokens, const std::vector<int> &softBreaks)
{
    if (softBreaks.empty())
        return;
    // The k-th break has k text characters fewer before it than its position says.
    std::vector<qint64> breaksInText(softBreaks.size());
    for (size_t k = 0; k < softBreaks.size(); ++k)
        breaksInText[k] = qint64(softBreaks[k]) - qint64(k);
    const auto toDocument = [&](qint64 offset) {
        return offset + (std::upper_bound(breaksInText.begin(), breaksInText.end(), offset) -
                         breaksInText.begin());
    };
    for (LHighlightToken &token : tokens) {
        const qint64 start = toDocument(token.range.location);
        const qint64 end = toDocument(token.range.location + token.range.length);
        token.range.location = start;
        token.range.length = end - start;
    }
}
} // namespace

OutputHighlighter::OutputHighlighter(OutputTextStorage *storage, QObject *parent)
    : QObject(parent), m_storage(storage),
      m_highlight([](const QString &text, const QString &language) {
          return HighlightServiceManager::shared().highlight(text, language);
      })
{}

void OutputHighlighter::setHighlightFunction(HighlightFunction function)
{
    m_highlight = std::move(function);
}

void OutputHighlighter::sweep(const EditorTheme &theme)
{
    m_theme = theme;
    m_formats.clear();
    for (const auto &printed : m_storage->printedBlocks()) {
        const ContentBlock &block = printed.block;
        if (!block.highlightLanguage)
            continue;
        if (m_tokens.contains(block.tag)) {
            schedule(block.tag);
            continue;
        }
        if (m_pending.contains(block.tag))
            continue;
        // The tag is recorded here, on the main thread, before the request leaves.
        m_pending.insert(block.tag);
        QString text = m_storage->text(printed.start, printed.length);
        std::vector<int> softBreaks = m_storage->softBreaks(printed.start, printed.length);
        outputWorkers().start([self = QPointer<OutputHighlighter>(this), highlight = m_highlight,
                               generation = m_generation, tag = block.tag,
                               language = *block.highlightLanguage, text = std::move(text),
                               softBreaks = std::move(softBreaks)] {
            std::optional<HighlightTokens> tokens = highlight(text, language);
            auto kept = std::make_shared<HighlightTokens>(
                clipTokens(tokens ? std::move(*tokens) : HighlightTokens{}, text.size()));
            toDocumentRanges(*kept, softBreaks);
            std::stable_sort(kept->begin(), kept->end(), [](const auto &a, const auto &b) {
                return a.range.location < b.range.location;
            });
            // The application object outlives the viewer; the viewer is checked there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, tag, kept = std::shared_ptr<const HighlightTokens>(kept)] {
                    if (self)
                        self->receive(generation, tag, kept);
                },
                Qt::QueuedConnection);
        });
    }
}

void OutputHighlighter::dropPending()
{
    ++m_generation;
    m_pending.clear();
    if (!isBusy())
        emit idle();
}

void OutputHighlighter::clear()
{
    ++m_generation;
    m_pending.clear();
    m_tokens.clear();
    m_applying.clear();
}

void OutputHighlighter::receive(quint64 generation, const QString &tag,
                                std::shared_ptr<const HighlightTokens> tokens)
{
    if (generation != m_generation || !m_pending.remove(tag))
        return;
    if (m_storage->printedBlock(tag)) {
        m_tokens.insert(tag, std::move(tokens));
        schedule(tag);
    }
    if (!isBusy())
        emit idle();
}

void OutputHighlighter::schedule(const QString &tag)
{
    const auto *printed = m_storage->printedBlock(tag);
    if (!printed)
        return;
    // A block queued already starts again with the current theme.
    std::erase_if(m_applying, [&](const Application &a) { return a.tag == tag; });
    m_applying.push_back(Application{tag, printed->start, 0});
    if (!m_applyScheduled) {
        m_applyScheduled = true;
        QTimer::singleShot(0, this, &OutputHighlighter::applySlices);
    }
}

QTextCharFormat OutputHighlighter::formatFor(const QString &type, const QString &language)
{
    const QString key = language + QLatin1Char('\n') + type;
    auto cached = m_formats.constFind(key);
    if (cached != m_formats.constEnd())
        return *cached;
    const HighlightAttributeTag tag = language == QLatin1String("regex")
                                          ? HighlightAttributeTag::regex
                                          : HighlightAttributeTag::defaultTag;
    QTextCharFormat format;
    for (const EditorThemeAttribute &attribute : m_theme.attributes(type, tag)) {
        for (const EditorThemeProperty &property : attribute.properties)
            property.forLanguage(language).applyTo(format);
    }
    // The token colour wins over whatever colour the rendering gave the text.
    const QVariant token = format.property(EditorTheme::TokenForegroundColorProperty);
    if (token.canConvert<QColor>())
        format.setForeground(token.value<QColor>());
    return *m_formats.insert(key, format);
}

void OutputHighlighter::applySlices()
{
    m_applyScheduled = false;
    QElapsedTimer timer;
    timer.start();
    QTextDocument *document = m_storage->document();
    int spans = 0;
    // Qt lays a paragraph out again once its formats change; one it has laid out already may be
    // on screen, and the view is asked to paint it anew. The others are coloured when shown.
    bool laidOutChanged = false;
    int laidOutSpans = 0;
    const auto sliceIsFull = [&] {
        return spans >= maxSpansPerSlice || laidOutSpans >= maxLaidOutSpansPerSlice ||
               timer.elapsed() >= sliceMilliseconds;
    };
    while (!m_applying.empty() && !sliceIsFull()) {
        Application &application = m_applying.front();
        const auto *printed = m_storage->printedBlock(application.tag);
        const auto tokens = m_tokens.value(application.tag);
        if (!printed || !tokens || !printed->block.highlightLanguage) {
            m_applying.pop_front();
            continue;
        }
        const QString &language = *printed->block.highlightLanguage;
        QHash<QString, QTextCharFormat> formats;
        const auto formatOf = [&](const QString &type) -> const QTextCharFormat & {
            auto found = formats.constFind(type);
            if (found == formats.constEnd())
                found = formats.insert(type, formatFor(type, language));
            return *found;
        };
        const auto startOf = [&](size_t i) { return printed->start + (*tokens)[i].range.location; };
        const auto endOf = [&](size_t i) { return startOf(i) + (*tokens)[i].range.length; };
        const int end = printed->start + printed->length;
        QTextBlock paragraph = document->findBlock(application.next);
        while (paragraph.isValid() && paragraph.position() < end && !sliceIsFull()) {
            const int from = std::max(paragraph.position(), printed->start);
            const int to = std::min(paragraph.position() + paragraph.length(), end);
            QList<QTextLayout::FormatRange> ranges;
            const auto add = [&](size_t i) {
                const qint64 a = std::max<qint64>(startOf(i), from);
                const qint64 b = std::min<qint64>(endOf(i), to);
                const QTextCharFormat &format = formatOf((*tokens)[i].type);
                if (b > a && format.propertyCount() > 0)
                    ranges.append({int(a - paragraph.position()), int(b - a), format});
            };
            // The tokens begun before this paragraph that reach into it, then those that begin
            // in it, in their order (an inner token after the one around it, so its colour
            // wins); a token that goes on past the paragraph is kept for the next one. Each
            // token is looked at once per paragraph it covers, however long the one around it.
            std::vector<size_t> open;
            for (const size_t i : application.open) {
                add(i);
                if (endOf(i) > to)
                    open.push_back(i);
            }
            for (; application.token < tokens->size() && startOf(application.token) < to;
                 ++application.token) {
                add(application.token);
                if (endOf(application.token) > to)
                    open.push_back(application.token);
            }
            application.open = std::move(open);
            if (paragraph.layout()->lineCount() > 0) {
                laidOutChanged = true;
                laidOutSpans += int(ranges.size());
            }
            paragraph.layout()->setFormats(ranges);
            spans += int(ranges.size());
            paragraph = paragraph.next();
        }
        if (paragraph.isValid() && paragraph.position() < end) {
            application.next = paragraph.position();
            break;
        }
        m_applying.pop_front();
    }
    if (laidOutChanged)
        m_storage->layoutManager()->requestUpdate();
    if (!m_applying.empty()) {
        m_applyScheduled = true;
        QTimer::singleShot(0, this, &OutputHighlighter::applySlices);
        return;
    }
    if (!isBusy())
        emit idle();
}

} // namespace ulvo
