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
#include <limits>
#include <utility>

namespace ulvo {

namespace {
// One slice of colouring stays well inside a frame at 60 Hz, and so does painting what it
// coloured: Qt lays out and draws each span of a paragraph on its own, some microseconds each,
// and a line of minified markup has a span every two or three characters. Shown paragraphs are
// bounded apart, since the slice lays each out again: about one piece of such a line a slice.
constexpr qint64 sliceMilliseconds = 8;
constexpr int maxSpansPerSlice = 16 * 1024;
constexpr int maxShownSpansPerSlice = 2 * 1024;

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

void OutputHighlighter::setShownRange(ShownRange shownRange)
{
    m_shownRange = std::move(shownRange);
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
    // Setting a paragraph's formats drops its layout; Qt lays it out again when it is shown. A
    // shown one is laid out again here, in this turn: left to the paint, it would be laid out in
    // the next turn together with what the next slice colours, and drawn there too. Then the view
    // is asked to paint anew. Paragraphs laid out once but not shown now wait until they are.
    const auto [shownFrom, shownTo] =
        m_shownRange ? m_shownRange() : std::pair{0, std::numeric_limits<int>::max()};
    // The paint the slice before asked for comes right after this slice, in the same turn: a
    // shown paragraph waits for the next slice, so that the turn does not lay one out as well.
    const bool paintFollows = std::exchange(m_paintAsked, false);
    bool shownChanged = false;
    int shownSpans = 0;
    // The paragraphs coloured, [first, last).
    int colouredFrom = std::numeric_limits<int>::max();
    int colouredTo = 0;
    const auto sliceIsFull = [&] {
        return spans >= maxSpansPerSlice || shownSpans >= maxShownSpansPerSlice ||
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
        // The token colour is the foreground by now (formatFor()); as a property of its own it
        // would only add to what Qt compares and merges for every span it lays out and draws.
        QHash<QString, QTextCharFormat> formats;
        const auto formatOf = [&](const QString &type) -> const QTextCharFormat & {
            auto found = formats.constFind(type);
            if (found == formats.constEnd()) {
                QTextCharFormat format = formatFor(type, language);
                format.clearProperty(EditorTheme::TokenForegroundColorProperty);
                found = formats.insert(type, format);
            }
            return *found;
        };
        const auto startOf = [&](size_t i) { return printed->start + (*tokens)[i].range.location; };
        const auto endOf = [&](size_t i) { return startOf(i) + (*tokens)[i].range.length; };
        const int end = printed->start + printed->length;
        QTextBlock paragraph = document->findBlock(application.next);
        while (paragraph.isValid() && paragraph.position() < end && !sliceIsFull()) {
            const bool shown = paragraph.layout()->lineCount() > 0 &&
                               paragraph.position() <= shownTo &&
                               paragraph.position() + paragraph.length() > shownFrom;
            if (shown && paintFollows)
                break;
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
            paragraph.layout()->setFormats(ranges);
            colouredFrom = std::min(colouredFrom, paragraph.position());
            colouredTo = paragraph.position() + paragraph.length();
            if (shown) {
                m_storage->layoutManager()->blockBoundingRect(paragraph);
                shownChanged = true;
                shownSpans += int(ranges.size());
            }
            spans += int(ranges.size());
            paragraph = paragraph.next();
        }
        if (paragraph.isValid() && paragraph.position() < end) {
            application.next = paragraph.position();
            break;
        }
        m_applying.pop_front();
    }
    if (colouredTo > colouredFrom)
        m_storage->layoutManager()->formatsChanged(colouredFrom, colouredTo - colouredFrom);
    if (shownChanged) {
        m_storage->layoutManager()->requestUpdate();
        m_paintAsked = true;
    }
    if (!m_applying.empty()) {
        m_applyScheduled = true;
        QTimer::singleShot(0, this, &OutputHighlighter::applySlices);
        return;
    }
    if (!isBusy())
        emit idle();
}

} // namespace ulvo
