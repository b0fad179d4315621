#include "editor/EditorHighlighter.h"

#include "editor/HighlightJob.h"
#include "editor/HighlightServiceManager.h"
#include "editor/LongLinePieces.h"
#include "editor/PrismLanguageName.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>

namespace ulvo {

namespace {

// Which request last covered a line, and the line's place in that request's text.
struct EditorBlockData : QTextBlockUserData
{
    quint64 job = 0;
    int line = 0;
};

EditorBlockData *blockData(const QTextBlock &block)
{
    return static_cast<EditorBlockData *>(block.userData());
}

int contentLength(const QTextBlock &block)
{
    return block.length() - 1;
}

// Lines too long to colour stay plain; a line held in pieces is one of them.
bool isColoured(const QTextBlock &block)
{
    return contentLength(block) <= EditorHighlighter::maxHighlightLineLength &&
           !LongLinePieces::isPiece(block);
}

// The workers that talk to the service and the queue their replies come back through. It lives
// on the main thread for as long as the application; its destructor waits for the workers, so
// a worker may always post through it.
class HighlightDispatcher : public QObject
{
public:
    static HighlightDispatcher &shared()
    {
        static HighlightDispatcher *instance = new HighlightDispatcher;
        return *instance;
    }

    ~HighlightDispatcher() override { m_pool.waitForDone(); }

    QThreadPool &pool() { return m_pool; }

private:
    HighlightDispatcher()
    {
        setParent(QCoreApplication::instance());
        // Enough for a long highlight and typing at once; every request blocks its thread for
        // the duration of its service call.
        m_pool.setMaxThreadCount(3);
    }

    QThreadPool m_pool;
};

} // namespace

// What a reply reaches the highlighter through: gone once the highlighter is. Only the main
// thread locks it, so the highlighter cannot go away while a reply is applied.
struct EditorHighlighter::Alive
{
    std::function<void(const HighlightPiece &)> apply;
};

namespace {

// Sends one job piece by piece and posts each reply to the main thread.
class HighlightRunnable : public QRunnable
{
public:
    HighlightRunnable(std::shared_ptr<HighlightJob> job, std::weak_ptr<void> alive,
                      std::function<void(const std::weak_ptr<void> &, HighlightPiece)> post,
                      EditorHighlighter::ServiceProvider provider,
                      std::optional<CommentDelimiters> comments, qsizetype pieceUnits)
        : m_job(std::move(job)), m_alive(std::move(alive)), m_post(std::move(post)),
          m_provider(std::move(provider)), m_comments(std::move(comments)), m_pieceUnits(pieceUnits)
    {}

    void run() override
    {
        const std::vector<qsizetype> starts = HighlightPieces::lineStarts(m_job->text);
        const auto pieces = HighlightPieces::split(m_job->text, starts, m_pieceUnits, m_comments);
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (m_job->cancelled.load() || m_alive.expired())
                return;
            const auto [first, end] = pieces[i];
            const qsizetype from = starts[size_t(first)];
            const qsizetype to =
                end < int(starts.size()) ? starts[size_t(end)] : m_job->text.size();
            std::optional<HighlightTokens> tokens;
            if (std::shared_ptr<HighlightServiceProtocol> service =
                    m_provider ? m_provider() : nullptr) {
                service->highlight(m_job->text.mid(from, to - from), m_job->languageName,
                                   [&tokens](HighlightTokens reply) { tokens = std::move(reply); });
            }
            HighlightPiece piece = HighlightPieces::build(*m_job, starts, first, end, tokens);
            piece.last = i + 1 == pieces.size();
            m_post(m_alive, std::move(piece));
        }
    }

private:
    std::shared_ptr<HighlightJob> m_job;
    std::weak_ptr<void> m_alive;
    std::function<void(const std::weak_ptr<void> &, HighlightPiece)> m_post;
    EditorHighlighter::ServiceProvider m_provider;
    std::optional<CommentDelimiters> m_comments;
    qsizetype m_pieceUnits;
};

} // namespace

EditorHighlighter::EditorHighlighter(QTextDocument *document, QObject *parent)
    : QObject(parent), m_document(document), m_theme(EditorTheme::darkEditorTheme()),
      m_serviceProvider([] { return HighlightServiceManager::shared().service(); }),
      m_alive(std::make_shared<Alive>())
{
    // Made here, on the main thread, before any worker posts through it.
    HighlightDispatcher::shared();
    m_alive->apply = [this](const HighlightPiece &piece) { apply(piece); };
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(2000);
    connect(&m_debounceTimer, &QTimer::timeout, this, &EditorHighlighter::requestFullHighlight);
    connect(document, &QTextDocument::contentsChange, this, &EditorHighlighter::contentsChanged);
}

EditorHighlighter::~EditorHighlighter()
{
    cancelPendingRequests();
}

void EditorHighlighter::requestFullHighlight()
{
    if (!m_document)
        return;
    request(m_document->firstBlock(), m_document->lastBlock());
}

void EditorHighlighter::cancelPendingRequests()
{
    for (auto &[id, pending] : m_pending)
        pending.job->cancelled.store(true);
    const bool had = !m_pending.empty();
    m_pending.clear();
    if (had)
        emit requestsFinished();
}

void EditorHighlighter::clearFormats()
{
    if (!m_document)
        return;
    cancelPendingRequests();
    for (QTextBlock block = m_document->firstBlock(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            block.layout()->setFormats({});
    }
    m_document->markContentsDirty(0, m_document->characterCount());
}

void EditorHighlighter::contentsChanged(int from, int removed, int added)
{
    if (!m_document || (removed == 0 && added == 0))
        return;
    QTextBlock first = m_document->findBlock(from);
    QTextBlock last = m_document->findBlock(from + added);
    if (!first.isValid())
        first = m_document->lastBlock();
    if (!last.isValid())
        last = m_document->lastBlock();
    shiftFormats(first, last, from, removed, added);

    // An edit inside a block comment highlights the whole comment, and the whole text once the
    // comment edits pause: what it opened or closed may change everything after it.
    if (const auto comment = commentRangeAt(from)) {
        const QTextBlock commentFirst = m_document->findBlock(comment->first);
        const QTextBlock commentLast = m_document->findBlock(comment->second - 1);
        if (commentFirst.isValid() && commentFirst.blockNumber() < first.blockNumber())
            first = commentFirst;
        if (commentLast.isValid() && commentLast.blockNumber() > last.blockNumber())
            last = commentLast;
        m_debounceTimer.start();
    }
    request(first, last);
    emit edited();
}

// The edited lines keep their colours, moved with the text, until their reply comes: what was
// removed loses its formats, and text typed into a line takes the formats of the character
// before it. Only the first edited block still holds its formats (Qt keeps the layout of the
// block an edit starts in and gives split-off blocks new ones), so they are spread from there.
void EditorHighlighter::shiftFormats(const QTextBlock &first, const QTextBlock &last, int from,
                                     int removed, int added)
{
    const int base = first.position();
    const QList<QTextLayout::FormatRange> old = first.layout()->formats();
    const bool spreadsOver = first != last;
    const int delta = added - removed;
    // Typed text joins the run before it, unless it breaks the line.
    const bool extend = added > 0 && !spreadsOver;

    QList<QTextLayout::FormatRange> moved; // absolute positions
    for (const QTextLayout::FormatRange &range : old) {
        const int s = base + range.start;
        const int e = s + range.length;
        const int leftEnd = std::min(e, from);
        const int rightStart = std::max(s, from + removed);
        if (leftEnd > s) {
            int end = leftEnd;
            if (extend && leftEnd == from)
                end = rightStart < e ? e + delta : from + added;
            moved.append({s, end - s, range.format});
            if (end > leftEnd)
                continue; // the run goes on past the insertion as one
        }
        if (e > rightStart)
            moved.append({rightStart + delta, e - rightStart, range.format});
    }

    // The runs land in the first and the last block: what lies between is text the edit
    // inserted, in new blocks without formats. Touching only these two spares a layout object
    // per line when a whole text is set.
    auto place = [&moved](const QTextBlock &block) {
        const int start = block.position();
        const int end = start + contentLength(block);
        QList<QTextLayout::FormatRange> formats;
        for (const QTextLayout::FormatRange &range : std::as_const(moved)) {
            const int s = std::max(range.start, start);
            const int e = std::min(range.start + range.length, end);
            if (e > s)
                formats.append({s - start, e - s, range.format});
        }
        if (formats != block.layout()->formats())
            block.layout()->setFormats(formats);
    };
    place(first);
    if (last != first && last.isValid())
        place(last);
}

void EditorHighlighter::request(const QTextBlock &first, const QTextBlock &last)
{
    auto job = std::make_shared<HighlightJob>();
    job->id = ++m_nextJobId;
    job->language = m_language;
    job->languageName =
        prismLanguageName(m_language).value_or(QString::fromLatin1(plainTextHighlighterName));
    job->theme = m_theme;
    job->mustache = m_autoCompleteEnabled;
    job->mustacheFormat = m_mustacheFormat;

    const QTextBlock documentLast = m_document->lastBlock();
    job->text.reserve(last.position() + last.length() - first.position());
    int line = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        EditorBlockData *data = blockData(block);
        if (!data) {
            data = new EditorBlockData;
            block.setUserData(data);
        }
        data->job = job->id;
        data->line = line++;
        if (isColoured(block))
            job->text += block.text();
        else if (!block.layout()->formats().isEmpty())
            block.layout()->setFormats({});
        if (block != documentLast)
            job->text += u'\n';
        if (block == last)
            break;
    }
    job->lineCount = line;

    // Requests whose every line this one covers again will never apply: drop them, and spare
    // the service those not sent yet.
    const int start = first.position();
    const int end = last.position() + last.length();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second.start.position() >= start && it->second.end.position() <= end) {
            it->second.job->cancelled.store(true);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }

    if (job->text.isEmpty())
        return; // nothing to colour: the lines are empty or too long

    Pending pending{job, QTextCursor(m_document), QTextCursor(m_document), QTextCursor(m_document)};
    pending.start.setPosition(start);
    pending.end.setPosition(std::min(end, m_document->characterCount() - 1));
    pending.resume.setPosition(start);
    m_pending.emplace(job->id, std::move(pending));

    auto post = [](const std::weak_ptr<void> &alive, HighlightPiece piece) {
        auto shared = std::make_shared<HighlightPiece>(std::move(piece));
        QMetaObject::invokeMethod(
            &HighlightDispatcher::shared(),
            [alive, shared] {
                if (auto target = std::static_pointer_cast<Alive>(alive.lock()))
                    target->apply(*shared);
            },
            Qt::QueuedConnection);
    };
    HighlightDispatcher::shared().pool().start(new HighlightRunnable(
        job, m_alive, post, m_serviceProvider, commentDelimiters(m_language), m_pieceUnits));
}

void EditorHighlighter::apply(const HighlightPiece &piece)
{
    const auto found = m_pending.find(piece.jobId);
    if (found == m_pending.end() || !m_document)
        return;
    Pending &pending = found->second;
    const int firstLine = piece.firstLine;
    const int endLine = firstLine + int(piece.lines.size());

    // Lines of the job keep their order; start where the last piece stopped unless that is
    // already past this piece's first line.
    QTextBlock block = m_document->findBlock(pending.resume.position());
    if (const EditorBlockData *data = block.isValid() ? blockData(block) : nullptr;
        !block.isValid() || (data && data->job == piece.jobId && data->line > firstLine))
        block = m_document->findBlock(pending.start.position());

    int dirtyFrom = -1;
    int dirtyTo = -1;
    for (; block.isValid(); block = block.next()) {
        const EditorBlockData *data = blockData(block);
        if (!data || data->job != piece.jobId || data->line < firstLine)
            continue;
        if (data->line >= endLine)
            break;
        QList<QTextLayout::FormatRange> formats;
        if (isColoured(block)) {
            for (const HighlightRun &run : piece.lines[size_t(data->line - firstLine)])
                formats.append({run.start, run.length, piece.formats[size_t(run.format)]});
        }
        if (formats != block.layout()->formats()) {
            block.layout()->setFormats(formats);
            if (dirtyFrom < 0)
                dirtyFrom = block.position();
            dirtyTo = block.position() + block.length();
        }
    }
    if (block.isValid())
        pending.resume.setPosition(block.position());

    if (dirtyFrom >= 0) {
        dirtyTo = std::min(dirtyTo, m_document->characterCount());
        m_document->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
        emit highlightApplied(dirtyFrom, dirtyTo - dirtyFrom);
    }
    if (piece.last)
        finish(piece.jobId);
}

void EditorHighlighter::finish(quint64 jobId)
{
    m_pending.erase(jobId);
    if (m_pending.empty())
        emit requestsFinished();
}

std::optional<std::pair<int, int>> EditorHighlighter::commentRangeAt(int position) const
{
    const auto delimiters = commentDelimiters(m_language);
    if (!delimiters || !m_document)
        return std::nullopt;
    const QString &open = delimiters->open;
    const QString &close = delimiters->close;
    const QTextBlock at = m_document->findBlock(position);
    if (!at.isValid())
        return std::nullopt;

    // Back to the nearest opening delimiter at or before the position; a closing delimiter that
    // ends before the position and after that opening one means no comment holds it. Delimiters
    // never span lines, so each line is searched on its own.
    int openAt = -1;
    int units = 0;
    int blocks = 0;
    for (QTextBlock block = at;
         block.isValid() && blocks < commentSearchBlocks && units < commentSearchUnits;
         block = block.previous(), ++blocks) {
        if (!isColoured(block))
            return std::nullopt;
        const QString text = block.text();
        units += int(text.size());
        qsizetype openLimit = text.size();
        qsizetype closeLimit = text.size() - close.size();
        if (block == at) {
            openLimit = position - block.position();
            closeLimit = openLimit - close.size();
        }
        const qsizetype lastOpen = openLimit >= 0 ? text.lastIndexOf(open, openLimit) : -1;
        const qsizetype lastClose = closeLimit >= 0 ? text.lastIndexOf(close, closeLimit) : -1;
        if (lastClose >= 0 && lastClose > lastOpen)
            return std::nullopt;
        if (lastOpen >= 0) {
            openAt = block.position() + int(lastOpen);
            break;
        }
    }
    if (openAt < 0)
        return std::nullopt;

    // On to the closing delimiter after the opening one; an unclosed comment is none.
    units = 0;
    blocks = 0;
    for (QTextBlock block = m_document->findBlock(openAt);
         block.isValid() && blocks < commentSearchBlocks && units < commentSearchUnits;
         block = block.next(), ++blocks) {
        if (!isColoured(block))
            return std::nullopt;
        const QString text = block.text();
        units += int(text.size());
        const qsizetype from =
            block.position() <= openAt ? openAt - block.position() + open.size() : 0;
        const qsizetype found = text.indexOf(close, from);
        if (found >= 0) {
            const int end = block.position() + int(found + close.size());
            if (end <= position)
                return std::nullopt;
            return std::make_pair(openAt, end);
        }
    }
    return std::nullopt;
}

} // namespace ulvo
