#pragma once

#include "editor/EditorTheme.h"
#include "editor/LongLinePieces.h"
#include "highlighter-service/shared/HighlightServiceProtocol.h"
#include "records/DocumentLang.h"

#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTextBlock;
class QTextDocument;

namespace ulvo {

struct HighlightJob;
struct HighlightPiece;

// The highlighting client of one text document. Every edit tags the lines it touched (or the
// whole block comment it falls in) with a new request, sends their text to the highlighter
// service from a worker thread, and applies the reply as formats of the lines' layouts: a side
// model of UTF-16 runs that is never an edit of the document, so typing, undo and redo never see
// highlighting. A reply colours only the lines that still carry its request: lines edited since
// were sent again and wait for their own reply, while the untouched lines of the same request
// take theirs, so typing never starves a long highlight.
//
// Formats shift with edits until the next reply replaces them, and new text takes the colour of
// the character before it. Big texts go out in pieces of whole lines; lines longer than
// `maxHighlightLineLength` stay uncoloured. When the service fails or times out, the lines of
// that request show uncoloured.
//
// Main thread only; replies reach it through queued calls that are dropped once it is gone.
class EditorHighlighter : public QObject
{
    Q_OBJECT

public:
    using ServiceProvider = std::function<std::shared_ptr<HighlightServiceProtocol>()>;

    static constexpr int maxHighlightLineLength = LongLinePieces::splitLength;
    static constexpr qsizetype defaultPieceUnits = 128 * 1024;
    // How far from an edit a block comment's delimiters are looked for.
    static constexpr int commentSearchBlocks = 2000;
    static constexpr int commentSearchUnits = 256 * 1024;

    explicit EditorHighlighter(QTextDocument *document, QObject *parent = nullptr);
    ~EditorHighlighter() override;

    QTextDocument *document() const { return m_document; }

    DocumentLang language() const { return m_language; }
    // Takes effect with the next request; callers ask for a full highlight.
    void setLanguage(DocumentLang language) { m_language = language; }
    const EditorTheme &theme() const { return m_theme; }
    void setTheme(const EditorTheme &theme) { m_theme = theme; }
    // The format of template variables (the theme's "mustache" entry at the editor's size).
    void setMustacheFormat(const QTextCharFormat &format) { m_mustacheFormat = format; }
    bool autoCompleteEnabled() const { return m_autoCompleteEnabled; }
    // Template variables are coloured only while this is on.
    void setAutoCompleteEnabled(bool enabled) { m_autoCompleteEnabled = enabled; }
    // Where requests go; the shared highlighter service unless a test sets its own.
    void setServiceProvider(ServiceProvider provider) { m_serviceProvider = std::move(provider); }
    // Requests go out in pieces of whole lines of about this many UTF-16 units, well inside the
    // service's frame limits and small enough to come back quickly.
    qsizetype pieceUnits() const { return m_pieceUnits; }
    void setPieceUnits(qsizetype units) { m_pieceUnits = std::max<qsizetype>(1, units); }

    // Tags and sends the whole text.
    void requestFullHighlight();
    // Drops every request not yet answered; workers skip those they have not sent yet.
    void cancelPendingRequests();
    bool hasPendingRequests() const { return !m_pending.empty(); }
    // Removes every colour at once (a language without highlighting).
    void clearFormats();

    // The block comment around `position`, as [start, end), looked for within a bounded
    // distance: nothing when the language has none or the delimiters are out of reach.
    std::optional<std::pair<int, int>> commentRangeAt(int position) const;

signals:
    // The document changed and the changed lines went out for highlighting.
    void edited();
    // A reply was applied over [from, from + length).
    void highlightApplied(int from, int length);
    // The last pending request was answered or dropped.
    void requestsFinished();

private:
    struct Pending
    {
        std::shared_ptr<HighlightJob> job;
        QTextCursor start;
        QTextCursor end;
        // Where the next piece probably starts: pieces arrive in order.
        QTextCursor resume;
    };
    struct Alive;

    void contentsChanged(int from, int removed, int added);
    void shiftFormats(const QTextBlock &first, const QTextBlock &last, int from, int removed,
                      int added);
    void request(const QTextBlock &first, const QTextBlock &last);
    void apply(const HighlightPiece &piece);
    void finish(quint64 jobId);

    QPointer<QTextDocument> m_document;
    DocumentLang m_language = DocumentLang::Text;
    EditorTheme m_theme;
    QTextCharFormat m_mustacheFormat;
    bool m_autoCompleteEnabled = true;
    qsizetype m_pieceUnits = defaultPieceUnits;
    ServiceProvider m_serviceProvider;
    QTimer m_debounceTimer;
    quint64 m_nextJobId = 0;
    std::map<quint64, Pending> m_pending;
    std::shared_ptr<Alive> m_alive;
};

} // namespace ulvo
