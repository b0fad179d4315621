#pragma once

#include "editor/EditorTheme.h"
#include "highlighter-service/shared/LHighlightToken.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ulvo {

class OutputTextStorage;

// Colours the printed blocks of the output. A sweep sends every block that has a highlight
// language and no tokens yet to the highlighter service, one worker task per block, and applies
// each reply on the main thread in bounded slices, as layout formats of the block's paragraphs
// (the text itself is never edited). Tokens are kept, so a theme change re-colours without
// asking the service again.
//
// A reply counts only while its block's tag is pending in the same generation: clear() and
// dropPending() (a new run) start a new generation, so a reply for text that is gone or for an
// older run is dropped. Token ranges are clipped to the block. Main thread only, except the
// highlight function, which runs on worker threads.
class OutputHighlighter : public QObject
{
    Q_OBJECT

public:
    // Highlights a text in a language: the tokens, or nothing when the service failed.
    using HighlightFunction =
        std::function<std::optional<HighlightTokens>(const QString &text, const QString &language)>;

    // Blocks longer than this are shown uncoloured (with a notice from the viewer): the reply of
    // a longer one could exceed what the service sends back in one frame.
    static constexpr qsizetype maxHighlightUnits = 2 * 1024 * 1024;

    OutputHighlighter(OutputTextStorage *storage, QObject *parent = nullptr);

    void setHighlightFunction(HighlightFunction function);

    // The first and last document positions the view shows. Without it every paragraph laid out
    // already counts as shown.
    using ShownRange = std::function<std::pair<int, int>()>;
    void setShownRange(ShownRange shownRange);

    // Requests every block that has a language and no tokens (unless pending), and re-colours
    // every block that has tokens with `theme`.
    void sweep(const EditorTheme &theme);
    // Replies still outstanding are dropped; kept tokens stay.
    void dropPending();
    // The output was emptied: pending replies, kept tokens and slices in progress all go.
    void clear();

    bool isPending(const QString &tag) const { return m_pending.contains(tag); }
    bool hasTokens(const QString &tag) const { return m_tokens.contains(tag); }
    // True while replies are awaited or slices are being applied.
    bool isBusy() const { return !m_pending.isEmpty() || !m_applying.empty(); }

signals:
    // Every pending block has been answered and applied.
    void idle();

private:
    struct Application
    {
        QString tag;
        int next = 0; // the next paragraph position to colour
        // The first token that begins at or after `next`, and those begun before it that go on
        // past it, in their order.
        size_t token = 0;
        std::vector<size_t> open = {};
    };

    void receive(quint64 generation, const QString &tag,
                 std::shared_ptr<const HighlightTokens> tokens);
    void schedule(const QString &tag);
    void applySlices();
    QTextCharFormat formatFor(const QString &type, const QString &language);

    OutputTextStorage *m_storage;
    HighlightFunction m_highlight;
    ShownRange m_shownRange;
    EditorTheme m_theme = EditorTheme::lightEditorTheme();
    quint64 m_generation = 0;
    QSet<QString> m_pending;
    QHash<QString, std::shared_ptr<const HighlightTokens>> m_tokens;
    std::deque<Application> m_applying;
    bool m_applyScheduled = false;
    // The last slice asked the view to paint again.
    bool m_paintAsked = false;
    // Theme formats by language and token type, for the current theme.
    QHash<QString, QTextCharFormat> m_formats;
};

} // namespace ulvo
